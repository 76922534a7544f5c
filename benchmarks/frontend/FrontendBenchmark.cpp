//===- FrontendBenchmark.cpp - Lexing and parsing a large source file -----===//
//
// Lexes and parses a generated file of 10,000 lines of typical Zelk:
// statements with calls, operators, literals, strings and comments. Reports
// lines per second, and checks that lexing allocates nothing per token.
// Statements are emitted as they are parsed, so parsing includes emission.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<uint64_t> allocationCount{0};
} // namespace

void *operator new(size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }

using namespace V::ZADO;

namespace {

constexpr unsigned kLines = 10000;

/// kLines lines of statements of a function body, ten-line groups.
std::string generateSource() {
  std::string source;
  unsigned lines = 0, index = 0;
  while (lines + 10 <= kLines) {
    std::string n = std::to_string(index++);
    source += "var total_" + n + " = a[" + n + "] * 2 + 0x1F - (b // 3)\n"
              "for i in range(10):  # a loop\n"
              "    if i % 2 == 0 and not total > 100:\n"
              "        total += i << 1\n"
              "    elif i in [1, 2, 3]:\n"
              "        print(t'value {i} of {total}', 'text\\n')\n"
              "while total > 1.5e3:\n"
              "    total = f(total, key=\"x\")[1:2].value\n"
              "comptime N = 4; break\n"
              "x = {k: v for k, v in items if k}\n";
    lines += 10;
  }
  return source;
}

struct Input {
  Input() : text(generateSource()) {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "generated.zelk"),
        llvm::SMLoc());
    // The names the generated code uses are declared nowhere: what the
    // front end reports about them is not measured.
    sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
    ParserSessionOptions options;
    options.mlirContext = &context;
    session = std::make_unique<ParserSession>(sourceMgr, options);
  }
  std::string text;
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<ParserSession> session;
};

void BM_Lex(benchmark::State &state) {
  Input input;
  const llvm::MemoryBuffer &buffer = *input.sourceMgr.getMemoryBuffer(1);
  uint64_t tokens = 0, allocations = 0;
  for (auto _ : state) {
    Lexer lexer(*input.session, buffer);
    uint64_t before = allocationCount.load();
    while (!lexer.curToken.is(Token::eof)) {
      benchmark::DoNotOptimize(lexer.curToken.kind);
      lexer.lexToken();
      ++tokens;
    }
    allocations += allocationCount.load() - before;
  }
  if (allocations)
    state.SkipWithError("the lexer allocated memory while lexing tokens");
  state.counters["lines/s"] = benchmark::Counter(
      double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["tokens/iteration"] =
      double(tokens) / double(state.iterations());
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state) {
  Input input;
  input.context.allowUnregisteredDialects();
  const llvm::MemoryBuffer &buffer = *input.sourceMgr.getMemoryBuffer(1);
  mlir::OpBuilder builder(&input.context);
  mlir::Location loc = builder.getUnknownLoc();
  for (auto _ : state) {
    // A fresh session per iteration: nodes live in its arena.
    state.PauseTiming();
    ParserSessionOptions options;
    options.mlirContext = &input.context;
    ParserSession session(input.sourceMgr, options);
    mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *function =
        createFunctionPlaceholder(builder, loc, builder.getStringAttr("main"));
    function->getRegion(0).front().clear();
    state.ResumeTiming();

    // The body of one function in a module that is the root scope, as the
    // front end's test driver parses a function body.
    Lexer lexer(session, buffer);
    LexerState end = lexer.getState();
    end.curPtr = buffer.getBufferEnd() + 1;
    DeclResolver &resolver = session.getDeclResolver();
    DeclNode *root = resolver.createResolvedDecl(
        *module, {}, {}, lexer.curToken.getLoc(), nullptr);
    session.initRootModule(root);
    DeclNode *node = resolver.createDecl(function, lexer.curToken.getLoc(), {},
                                         root, -1, lexer.getState(), end);
    node->setLevel(DeclNode::Complete);
    Parser parser(session, lexer);
    benchmark::DoNotOptimize(parseDeclBody(parser, node));
  }
  state.counters["lines/s"] = benchmark::Counter(
      double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
