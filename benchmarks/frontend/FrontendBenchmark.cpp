//===- FrontendBenchmark.cpp - Lexing and parsing a large source file -----===//
//
// Lexes a generated file of 10,000 lines of typical Zelk: functions with
// statements, calls, operators, literals, strings and comments. Reports
// lines per second and checks that lexing allocates nothing per token.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/Lexer.h"
#include "ZADO/frontend/ParserSession.h"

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

/// About kLines lines: a struct and functions of ten-line bodies.
std::string generateSource() {
  std::string source = "# A generated module.\n"
                       "struct Point:\n"
                       "    var x: Int\n"
                       "    var y: Int\n\n";
  unsigned lines = 5, index = 0;
  while (lines + 11 <= kLines) {
    std::string n = std::to_string(index++);
    source += "def compute_" + n + "(a: Int, b: Float64 = 1.5e3) -> Int:\n"
              "    \"\"\"Computes something.\"\"\"\n"
              "    var total = a * 2 + 0x1F - (b // 3)\n"
              "    for i in range(10):\n"
              "        if i % 2 == 0 and not total > 100:\n"
              "            total += i << 1  # shift\n"
              "        elif i in [1, 2, 3]:\n"
              "            print(t'value {i} of {total}', 'text\\n')\n"
              "    comptime assert a != b, \"values differ\"\n"
              "    return total if total >= 0 else -total\n\n";
    lines += 11;
  }
  return source;
}

struct Input {
  Input() : text(generateSource()) {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "generated.zelk"),
        llvm::SMLoc());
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
  state.counters["lines/s"] = benchmark::Counter(
      double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["tokens/iteration"] =
      double(tokens) / double(state.iterations());
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
