//===- ParamLoopTest.cpp - Compile-time loops in the frame interpreter ----===//
//
// zado.param.for asks two generators, in runs of their own, whether there
// is a next element and what it is. Here a small frame answers those runs
// itself (elements 0 to limit - 1, then the exhausted iterator `limit`), so
// the tests see the loop's own behaviour: the iterations, the carried
// values, break, the iterator's binding, a fresh start after a break, and
// iteration states kept apart per call frame. As when the loop is unrolled,
// the exhausted iterator gets an iteration of its own, in which the body
// tests it and leaves through the loop's `else` code.
//
//===----------------------------------------------------------------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;

namespace {

/// Answers the loop generators' runs: @hn tells whether its index argument
/// is below the limit, @nx gives the element after the one it points to.
class LoopFrame : public test::TestFrameInterpreter {
public:
  LoopFrame(Operation *module, int64_t limit)
      : TestFrameInterpreter(module, 100, TargetInfoAttr()), limit(limit) {}

  InterpreterErrorOr<TypedAttr> evaluateCall(TypedAttr callee, ArrayRef<Attribute>,
                                             Location, ArrayRef<Attribute> arguments) override {
    EXPECT_EQ(cast<ZADO::SymbolConstantAttr>(callee).getSymbol().getLeafReference(), "hn");
    ++hasNextRuns;
    // The iterator comes as it is: the generator takes it by value.
    int64_t element = cast<IntegerAttr>(arguments.front()).getInt();
    return TypedAttr(ZADO::SIMDAttr::getScalar(callee.getContext(), element < limit));
  }
  InterpreterErrorOr<TypedAttr>
  evaluateCallWithResultSlot(TypedAttr callee, ArrayRef<Attribute>, Location,
                             ArrayRef<Attribute> arguments) override {
    EXPECT_EQ(cast<ZADO::SymbolConstantAttr>(callee).getSymbol().getLeafReference(), "nx");
    // The iterator comes in memory, behind a pointer of its type.
    auto stored = cast<StoreToMemAttr>(arguments.front());
    EXPECT_TRUE(isa<ZADO::PointerType>(stored.getType()));
    int64_t element = cast<IntegerAttr>(stored.getValue()).getInt();
    return TypedAttr(IntegerAttr::get(IndexType::get(callee.getContext()), element + 1));
  }

  int64_t limit;
  unsigned hasNextRuns = 0;
};

class ParamLoopTest : public ::testing::Test {
protected:
  ParamLoopTest() : context(makeRegistry()) { loadCompilerDialects(context); }
  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    test::registerTestInterpreterModels(registry);
    return registry;
  }

  /// Runs the function \p name of \p source on \p arguments with elements 0
  /// to \p limit - 1; the results, or the error's message.
  std::string run(StringRef source, StringRef name, ArrayRef<Attribute> arguments,
                  int64_t limit, unsigned *hasNextRuns = nullptr) {
    module = parseSourceString<ModuleOp>(source, ParserConfig(&context));
    if (!module)
      return "parse error";
    LoopFrame frame(*module, limit);
    Region *body = test::lookupTestFunction(*module, FlatSymbolRefAttr::get(&context, name));
    auto results = frame.callFunction(*body, arguments);
    if (hasNextRuns)
      *hasNextRuns = frame.hasNextRuns;
    if (results.failed()) {
      const InterpreterError *error = &results.getError();
      while (!error->notes.empty())
        error = &error->notes.back();
      return error->getMessageText().str();
    }
    std::string text;
    llvm::raw_string_ostream os(text);
    llvm::interleaveComma(*results, os, [&](Attribute value) { value.print(os); });
    return text;
  }
  Attribute index(int64_t value) { return IntegerAttr::get(IndexType::get(&context), value); }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
};

/// The generators the loops ask, and a loop that sums its elements onto its
/// argument.
constexpr const char *kLoops = R"mlir(
  zado.extern.generator @hn(index) -> !zado.scalar<bool>
  zado.extern.generator @nx(!zado.pointer<index> read_mem) -> index
  zado.generator @sum(%start: index) -> index {
    %r = zado.param.for i in 0
        has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
        get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx
        (%acc = %start : index) -> index {
      %i = zado.param.constant = <i>
      %next = index.add %acc, %i
      zado.param.for.continue %next : index
    } else {
      zado.param.for.break %start : index
    }
    zado.return %r : index
  }
)mlir";

TEST_F(ParamLoopTest, IteratesWithCarriedValues) {
  unsigned runs = 0;
  // 10 + 0 + 1 + 2, and + 3 for the exhausted iterator, asking once more to
  // end; a continue from that last iteration ends the loop.
  EXPECT_EQ(run(kLoops, "sum", {index(10)}, 3, &runs), "16 : index");
  EXPECT_EQ(runs, 4u);
  // A loop without elements runs its body once, for the exhausted iterator.
  EXPECT_EQ(run(kLoops, "sum", {index(10)}, 0, &runs), "10 : index");
  EXPECT_EQ(runs, 1u);
}

TEST_F(ParamLoopTest, TheExhaustedIteratorRunsTheElseCode) {
  // The shape the front end gives a loop with an `else` clause: the body
  // tests the element itself, and its exhausted branch holds the `else`
  // code, which leaves the loop with what it computes.
  const char *source = R"mlir(
    zado.extern.generator @hn(index) -> !zado.scalar<bool>
    zado.extern.generator @nx(!zado.pointer<index> read_mem) -> index
    zado.generator @sum_else(%start: index) -> index {
      %hundred = index.constant 100
      %r = zado.param.for i in 0
          has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
          get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx
          (%acc = %start : index) -> index {
        zado.param.if <lt(i, 3)> {
          %i = zado.param.constant = <i>
          %next = index.add %acc, %i
          zado.param.for.continue %next : index
        } else {
          %done = index.add %acc, %hundred
          zado.param.for.break %done : index
        }
        zado.unreachable
      } else {
        zado.unreachable
      }
      zado.return %r : index
    }
  )mlir";
  EXPECT_EQ(run(source, "sum_else", {index(10)}, 3), "113 : index");
}

TEST_F(ParamLoopTest, BreakEndsTheLoopAndTheNextRunStartsAfresh) {
  // The loop breaks in its second iteration with what it carries then; an
  // enclosing loop runs it twice, and the second time it starts again from
  // its initial element rather than where the break left it.
  const char *source = R"mlir(
    zado.extern.generator @hn(index) -> !zado.scalar<bool>
    zado.extern.generator @nx(!zado.pointer<index> read_mem) -> index
    zado.generator @outer(%start: index) -> index {
      %r = zado.param.for j in 0
          has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
          get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx
          (%acc = %start : index) -> index {
        %inner = zado.param.for i in 0
            has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
            get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx
            (%x = %acc : index) -> index {
          %i = zado.param.constant = <i>
          %y = index.add %x, %i
          zado.param.if <eq(i, 1)> {
            zado.param.for.break %y : index
          } else {
            zado.param.yield
          }
          zado.param.for.continue %y : index
        } else {
          zado.param.for.break %acc : index
        }
        zado.param.for.continue %inner : index
      } else {
        zado.param.for.break %start : index
      }
      zado.return %r : index
    }
  )mlir";
  // Each of the three outer iterations (the exhausted iterator's too) adds
  // 0 + 1 before the inner loop breaks.
  EXPECT_EQ(run(source, "outer", {index(5)}, 2), "8 : index");
}

TEST_F(ParamLoopTest, RecursiveCallsKeepTheirOwnIterations) {
  // rec(d) = 1 + 3 rec(d - 1) over two elements and the exhausted iterator,
  // rec(0) = 4: the inner call runs the same loop operation while the outer
  // one is between two iterations.
  const char *source = R"mlir(
    zado.extern.generator @hn(index) -> !zado.scalar<bool>
    zado.extern.generator @nx(!zado.pointer<index> read_mem) -> index
    zado.func @rec(%d: index) -> index {
      %c0 = index.constant 0
      %c1 = index.constant 1
      %r = zado.param.for i in 0
          has_next :!zado.generator<(index) -> !zado.scalar<bool>> @hn
          get_next_iter :!zado.generator<(!zado.pointer<index> read_mem) -> index> @nx
          (%acc = %c1 : index) -> index {
        %deeper = index.cmp sgt(%d, %c0)
        %part = scf.if %deeper -> index {
          %e = index.sub %d, %c1
          %v = zado.call @rec(%e) : (index) -> index
          scf.yield %v : index
        } else {
          scf.yield %c1 : index
        }
        %next = index.add %acc, %part
        zado.param.for.continue %next : index
      } else {
        zado.param.for.break %c1 : index
      }
      zado.return %r : index
    }
  )mlir";
  EXPECT_EQ(run(source, "rec", {index(0)}, 2), "4 : index");
  EXPECT_EQ(run(source, "rec", {index(2)}, 2), "40 : index");
}

} // namespace
