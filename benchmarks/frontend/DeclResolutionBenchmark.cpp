//===- DeclResolutionBenchmark.cpp - Overload sets and parametric types ---===//
//
// Resolves a generated module of many overloaded functions with parametric
// signatures (registration in overload sets, parameter lists, signatures,
// function types and symbol names, the module worklists), and abstracts parametric signature types over their parameter
// lists, where the memo must rewrite each element once per depth.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace V::ZADO;

namespace {

constexpr unsigned kNames = 200, kOverloads = 10;

/// kNames overload sets of kOverloads parametric functions each; the
/// overloads of one name differ in the types of their arguments, written
/// with the builtin MLIR types so that no library is needed.
std::string generateSource() {
  std::string source;
  for (unsigned name = 0; name < kNames; ++name)
    for (unsigned overload = 0; overload < kOverloads; ++overload) {
      std::string n = std::to_string(name), k = std::to_string(overload);
      source += "def f" + n + "[n: __mlir_type.index = __mlir_attr.`" + k +
                " : index`, //, m: __mlir_type.index](";
      for (unsigned bit = 0; bit < 4; ++bit)
        source += std::string(bit ? ", " : "") + "a" + std::to_string(bit) +
                  ": __mlir_type." + ((overload >> bit) & 1 ? "index" : "i1");
      source += ", mut b: __mlir_type.i64, *, c: __mlir_type.i1) -> "
                "__mlir_type.index:\n    pass\n";
    }
  return source;
}

void BM_ResolveOverloadedModule(benchmark::State &state) {
  std::string text = generateSource();
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(text, "overloads.zelk"),
      llvm::SMLoc());
  // Names of a module without the standard library are not measured.
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  mlir::OpBuilder builder(&context);
  mlir::Location loc = builder.getUnknownLoc();
  for (auto _ : state) {
    state.PauseTiming();
    ParserSessionOptions options;
    options.mlirContext = &context;
    options.preludeEnabled = false;
    ParserSession session(sourceMgr, options);
    mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file = createFileModule(builder, loc, "overloads");
    DeclResolver &resolver = session.getDeclResolver();
    // The root scope brings the builtin names the signatures use.
    DeclNode *root =
        resolver.createResolvedDecl(*module, {}, {}, llvm::SMLoc(), nullptr);
    session.initRootModule(root);
    state.ResumeTiming();

    Lexer lexer(session, buffer);
    LexerState end = lexer.getState();
    end.curPtr = buffer.getBufferEnd() + 1;
    DeclNode *node = resolver.createDecl(file, llvm::SMLoc(), {}, root, -1,
                                         lexer.getState(), end);
    resolver.resolveModule(node, /*dropUnresolved=*/true);
    benchmark::DoNotOptimize(node->getMembers().size());
  }
  state.counters["functions/s"] =
      benchmark::Counter(double(kNames * kOverloads) * state.iterations(),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveOverloadedModule)->Unit(benchmark::kMillisecond);

/// Abstracts kSignatures signature-shaped values over a list of kParams
/// named parameters; each signature nests its references kDepth parameter
/// scopes deep and shares most of its elements with the others.
void BM_SubstituteParametricSignatures(benchmark::State &state) {
  constexpr unsigned kParams = 16, kSignatures = 500, kDepth = 6;
  mlir::MLIRContext context;
  context.loadDialect<ZADODialect>();
  mlir::Type index = mlir::IndexType::get(&context);
  llvm::SmallVector<ParamDeclAttr> decls;
  llvm::SmallVector<mlir::TypedAttr> refs;
  for (unsigned i = 0; i < kParams; ++i) {
    auto name = mlir::StringAttr::get(&context, "p" + std::to_string(i));
    decls.push_back(ParamDeclAttr::get(&context, name, index));
    refs.push_back(ParamDeclRefAttr::get(&context, name, index));
  }
  llvm::SmallVector<mlir::Attribute> signatures;
  for (unsigned s = 0; s < kSignatures; ++s) {
    mlir::TypedAttr body = refs[s % kParams];
    for (unsigned d = 0; d < kDepth; ++d)
      body = GeneratorAttr::get(&context, body, {index}, {});
    // Distinct signatures that share their parameter references.
    llvm::SmallVector<mlir::Attribute> elements(refs.begin(), refs.end());
    elements.push_back(body);
    elements.push_back(mlir::IntegerAttr::get(index, s));
    signatures.push_back(mlir::ArrayAttr::get(&context, elements));
  }
  uint64_t rewritten = 0;
  for (auto _ : state) {
    ParamSubstituter substituter(decls);
    for (mlir::Attribute signature : signatures)
      benchmark::DoNotOptimize(substituter.substituteAttr(signature, 0));
    rewritten += kSignatures;
  }
  state.counters["signatures/s"] =
      benchmark::Counter(double(rewritten), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SubstituteParametricSignatures)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
