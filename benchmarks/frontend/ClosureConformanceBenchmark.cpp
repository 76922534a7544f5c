// Costs of the memoised parameter rewriters over a deeply shared parameter
// expression (each level holds the one below twice, so the tree has 2^N
// leaves but only N distinct elements: the cost must grow with N), and of
// the conformance queries the front end asks for nearly every copy and move.

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

using namespace V;
using namespace V::ZADO;

namespace {

// Shared state for the benchmarks below: one context, one parser session and one module holding a
// file-level declaration that parents the declarations created later. The expression benchmarks
// use it mainly for its context and for sharedExpression(), while the conformance benchmark also
// adds traits and a struct through the builder and the resolver.
struct Setup {
  Setup() {
    // Comes first because operations, types and attributes of a dialect can only be created once
    // that dialect is loaded in the context.
    loadCompilerDialects(context);
    sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy("pass\n"),
                                 llvm::SMLoc());
    ParserSessionOptions options;
    options.mlirContext = &context;
    session = std::make_unique<ParserSession>(sourceMgr, options);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file =
        createFileModule(builder, builder.getUnknownLoc(), "m");
    // The file declaration has a null parent. The traits and the struct pass this node as their
    // own parent.
    root = resolver().createResolvedDecl(file, {}, {}, llvm::SMLoc(), nullptr);
    // From here on the builder appends inside the file's body, so trait() and the struct creation
    // insert there, not at the top of the module.
    builder.setInsertionPointToEnd(&file->getRegion(0).front());
  }

  DeclResolver &resolver() { return session->getDeclResolver(); }

  /// Level N of the shared expression: a list holding level N-1 twice,
  /// level 0 being a positional reference to parameter 0.
  mlir::Attribute sharedExpression(unsigned levels) {
    mlir::Attribute element =
        ParamIndexRefAttr::get(&context, 0, 0, mlir::IndexType::get(&context));
    // Attributes are uniqued in the context, so both elements are the same object. Three levels
    // make 3 arrays and 1 leaf, 4 distinct attributes, but 8 leaves when walked as a tree; zero
    // levels return the bare reference.
    for (unsigned i = 0; i != levels; ++i)
      element = mlir::ArrayAttr::get(&context, {element, element});
    return element;
  }

  // Each call needs an index not used before, since the name "T" plus index becomes a symbol in
  // the shared file.
  mlir::SymbolRefAttr trait(unsigned index) {
    auto op = LIT::TraitDeclOp::create(
        builder, builder.getUnknownLoc(),
        builder.getStringAttr("T" + std::to_string(index)),
        mlir::TypeAttr::get(LIT::TypeSignatureType::getEmpty(&context)),
        ParamDeclArrayAttr::get(&context, {}),
        mlir::TypeAttr::get(LIT::TraitType::get(&context, {}, {})),
        V::SymbolRefArrayAttr::get(&context, {}),
        LIT::TypeConvention::unspecified, mlir::UnitAttr(), nullptr, nullptr,
        nullptr, mlir::UnitAttr(), nullptr, nullptr, nullptr, nullptr);
    op->getRegion(0).emplaceBlock();
    // The canonical trait names the trait's own symbol, which is read from the created operation.
    // The operation therefore starts with an empty trait type that is replaced afterwards.
    mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(op);
    op.setCanonicalTrait(LIT::TraitType::get(&context, {symbol}, {}));
    resolver().registerSymbol(resolver().createResolvedDecl(
        op, {}, op.getSymNameAttr(), llvm::SMLoc(), root));
    return symbol;
  }

  // Members are destroyed in reverse order, so the module and the session go before the source
  // manager and context they were built on. The builder's initialiser also needs the context to be
  // constructed already.
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<ParserSession> session;
  mlir::OpBuilder builder{&context};
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *root = nullptr;
};

Setup &getSetup() {
  // Built on the first call and kept until exit, so attributes and declarations made in one
  // benchmark run stay valid in later ones.
  static Setup setup;
  return setup;
}

/// Naming a fresh expression each time: a cold memo per iteration.
void BM_NamerOverSharedExpression(benchmark::State &state) {
  Setup &setup = getSetup();
  mlir::Attribute expression = setup.sharedExpression(state.range(0));
  mlir::StringAttr names[] = {setup.builder.getStringAttr("T")};
  for (auto _ : state) {
    PositionalParamNamer namer(names);
    benchmark::DoNotOptimize(namer.nameAttr(expression, 0));
  }
  state.SetComplexityN(state.range(0));
}
// Runs with 8, 16, 32, 64, 128 and 256 levels and fits the times to a linear curve, using the
// level count given to SetComplexityN.
BENCHMARK(BM_NamerOverSharedExpression)
    ->RangeMultiplier(2)
    ->Range(8, 256)
    ->Complexity(benchmark::oN);

void BM_BinderOverSharedExpression(benchmark::State &state) {
  Setup &setup = getSetup();
  mlir::Attribute expression = setup.sharedExpression(state.range(0));
  // Has index type, like the reference it replaces.
  mlir::TypedAttr value =
      mlir::IntegerAttr::get(mlir::IndexType::get(&setup.context), 7);
  for (auto _ : state) {
    // Constructed inside the loop so that no iteration starts with what an earlier binder
    // remembered.
    ParamBinder binder = ParamBinder::initPositional({value});
    benchmark::DoNotOptimize(binder.substituteAttr(expression, 0));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BinderOverSharedExpression)
    ->RangeMultiplier(2)
    ->Range(8, 256)
    ->Complexity(benchmark::oN);

void BM_SelfSubstitutionOverSharedExpression(benchmark::State &state) {
  Setup &setup = getSetup();
  mlir::Attribute expression = setup.sharedExpression(state.range(0));
  auto self = ParamDeclRefAttr::get(&setup.context,
                                    setup.builder.getStringAttr("Self"),
                                    mlir::IndexType::get(&setup.context));
  for (auto _ : state) {
    SelfParamSubstituter substituter(self);
    // The reference (0, 0) is Self when the walk starts one scope inside.
    benchmark::DoNotOptimize(substituter.substituteAttr(expression, 1));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelfSubstitutionOverSharedExpression)
    ->RangeMultiplier(2)
    ->Range(8, 256)
    ->Complexity(benchmark::oN);

/// A struct declaring 16 traits, asked about the first `range(0)` of them.
void BM_ConformanceQuery(benchmark::State &state) {
  Setup &setup = getSetup();
  static llvm::SmallVector<mlir::SymbolRefAttr> traits;
  static DeclNode *structNode = nullptr;
  // The library may call this function several times, for each argument and while choosing an
  // iteration count. Without the guard, every call would add T0 to T15 and S to the shared file
  // again.
  if (!structNode) {
    for (unsigned i = 0; i != 16; ++i)
      traits.push_back(setup.trait(i));
    auto op = LIT::StructDeclOp::create(setup.builder,
                                        setup.builder.getUnknownLoc(),
                                        setup.builder.getStringAttr("S"));
    op.setCanonicalTrait(LIT::TraitType::get(&setup.context, traits, {}));
    structNode = setup.resolver().createResolvedDecl(
        op, {}, op.getSymNameAttr(), llvm::SMLoc(), setup.root);
  }
  // Built outside the timed loop, so only the check is measured. An argument of 4 asks about T0 to
  // T3; an argument above 16 would exceed the list.
  auto query = LIT::TraitType::get(
      &setup.context, llvm::ArrayRef(traits).take_front(state.range(0)), {});
  for (auto _ : state)
    benchmark::DoNotOptimize(checkDeclConformsTo(structNode, query, {}, {}));
}
BENCHMARK(BM_ConformanceQuery)->Arg(1)->Arg(4)->Arg(16);

} // namespace

BENCHMARK_MAIN();
