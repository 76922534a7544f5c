//===- IndexFoldTest.cpp - index operations at the target's width ---------===//
//
// The interpretation handlers of the index operations, run directly on
// operand values: with target information they compute at its index width
// and refuse what does not fit it; without, MLIR's folders decide.
//
//===----------------------------------------------------------------------===//

#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;
using V::testing::TestInterpreter;

namespace {

// Each check creates one index operation on placeholder block arguments, then hands the real
// operand values to its handler as attributes and compares the printed result or error text with
// the expected string. The operation supplies its name, predicate and types, while the numbers
// travel separately, so no IR constants are needed. The fixture owns the context and a detached
// block, and every run gets a fresh interpreter that collects the results. A table of cases covers
// the arithmetic, and a separate test covers operands that are no integer constants.
class IndexFoldTest : public ::testing::Test {
protected:
  IndexFoldTest() : context(makeRegistry()), builder(&context) {
    context.loadDialect<index::IndexDialect, VDialect, InterpreterDialect>();
    // The registry only makes dialects available. They have to be loaded before makeOp can create
    // their operations.
    Type index = builder.getIndexType();
    // The arguments exist only to give the operations two operands of index type; no value is ever
    // bound to them.
    block.addArguments({index, index}, {builder.getUnknownLoc(), builder.getUnknownLoc()});
    builder.setInsertionPointToEnd(&block);
  }
  // Static because it runs in the constructor's initializer list, before any member exists.
  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    return registry;
  }

  /// An `index.<name>` of the two block arguments.
  Operation *makeOp(StringRef name) {
    // Comparisons need a predicate attribute, so they cannot take the generic path below.
    // "cmp.slt" loses its four-character prefix and leaves "slt", which must be a predicate MLIR
    // knows because the optional is dereferenced directly.
    if (name.starts_with("cmp.")) {
      auto predicate = index::symbolizeIndexCmpPredicate(name.drop_front(4));
      return index::CmpOp::create(builder, builder.getUnknownLoc(), *predicate,
                                  block.getArgument(0), block.getArgument(1));
    }
    // Building by name serves every operation with two index operands and one index result: "sub"
    // becomes "index.sub".
    OperationState state(builder.getUnknownLoc(), ("index." + name).str());
    state.addOperands(block.getArguments());
    state.addTypes(builder.getIndexType());
    return builder.create(state);
  }

  /// Runs `index.<name>` on \p lhs and \p rhs with an index width of \p width
  /// bits (no target when 0): the result printed, or the error's text.
  std::string run(StringRef name, Attribute lhs, Attribute rhs, int64_t width) {
    // Only 0 means no target. Widths such as -1 or 65 still go into a target, which lets the table
    // test how the handlers reject them.
    TestInterpreter interpreter(
        &context, width ? V::testing::makeTarget(context, 64, width) : TargetInfoAttr());
    Operation *op = makeOp(name);
    // An operation without the interpreter interface yields a text that matches no expectation, so
    // the case fails with a readable message instead of a bad cast.
    auto interpreted = dyn_cast<BytecodeInterpreterOpInterface>(op);
    if (!interpreted)
      return "no model";
    InterpreterOpHandlers handlers = interpreted.getInterpreterHandlers();
    // Both interpreter families must share one handler, so running execute alone covers
    // executeInFrame as well.
    EXPECT_EQ(handlers.execute, handlers.executeInFrame);
    // The attributes stand in for the block arguments in operand order. The null pointer is the
    // extra data, which these handlers are run without.
    InterpretResult result = handlers.execute(op, {lhs, rhs}, nullptr, interpreter);
    if (result.failed())
      return result.getError().getMessageText().str();
    // The interpreter is new for this run, so a single entry means the handler set exactly one
    // result.
    EXPECT_EQ(interpreter.results.size(), 1u);
    std::string text;
    llvm::raw_string_ostream os(text);
    // Printing includes the type, hence "-1 : index", while a comparison prints just "true" or
    // "false".
    os << interpreter.results.front();
    return text;
  }
  // Takes a full 64-bit number, so a case can pass operands that do not fit a 32-bit index, such
  // as 4294967296.
  Attribute value(int64_t number) { return builder.getIndexAttr(number); }

  // Declaration order matters: the builder needs the context, and members are destroyed in
  // reverse, so the block and the operations it owns go before the context does.
  MLIRContext context;
  OpBuilder builder;
  Block block;
};

struct FoldCase {
  const char *op;
  int64_t lhs, rhs;
  /// The index width; 0 for no target information.
  int64_t width;
  // The whole text that run returns, either a printed result or an error message; the comparison
  // is exact.
  const char *expected;
};

// Adds the parameter on top of the plain fixture, so that TEST_F tests can still use IndexFoldTest
// without one.
class IndexFoldCaseTest : public IndexFoldTest,
                          public ::testing::WithParamInterface<FoldCase> {};

TEST_P(IndexFoldCaseTest, Folds) {
  const FoldCase &c = GetParam();
  EXPECT_EQ(run(c.op, value(c.lhs), value(c.rhs), c.width), c.expected)
      << c.op << "(" << c.lhs << ", " << c.rhs << ") at " << c.width;
}

// Named because the literal's magnitude, 9223372036854775808, does not fit int64_t before the
// minus sign is applied.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// At 32 bits, signed operations accept -2147483648 to 2147483647, while unsigned ones also take
// values up to 4294967295 and read -1 as that number, so -1 divu 2 gives 2147483647. Overflow is
// an error for add and sub, but mul wraps: 65536 * 65536 is 2^32, which becomes 0. Shifting by the
// width or more gives 0, or -1 for shrs of a negative value. In cmp.eq, 4294967296 saturates to
// 2147483647 and so equals it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexFoldCaseTest,
    ::testing::Values(
        // Without target information: MLIR's folders.
        FoldCase{"sub", 5, 7, 0, "-2 : index"},
        FoldCase{"mul", 3, 4, 0, "12 : index"},
        FoldCase{"divs", 7, 0, 0, "failed to fold operation index.divs(7 : index, 0 : index)"},
        FoldCase{"divu", 7, 0, 0, "failed to fold operation index.divu(7 : index, 0 : index)"},
        FoldCase{"rems", 7, 0, 0, "failed to fold operation index.rems(7 : index, 0 : index)"},
        FoldCase{"remu", 7, 0, 0, "failed to fold operation index.remu(7 : index, 0 : index)"},
        // 64 bits: nothing is too wide.
        FoldCase{"sub", kMin64, 1, 64, "`index.sub` failed due to overflow"},
        FoldCase{"add", std::numeric_limits<int64_t>::max(), 1, 64,
                 "`index.add` failed due to overflow"},
        FoldCase{"divs", kMin64, -1, 64, "-9223372036854775808 : index"},
        // 32 bits, signed operations.
        FoldCase{"sub", 0, 1, 32, "-1 : index"},
        FoldCase{"sub", -2147483648, 1, 32, "`index.sub` failed due to overflow"},
        FoldCase{"add", 2147483647, 1, 32, "`index.add` failed due to overflow"},
        FoldCase{"sub", 4294967296, 1, 32,
                 "value '4294967296' of the operation `index.sub` is too large for "
                 "32-bit index"},
        FoldCase{"sub", 2147483648, 1, 32,
                 "value '2147483648' of the operation `index.sub` is too large for "
                 "32-bit index"},
        FoldCase{"sub", 4294967295, 1, 32,
                 "value '4294967295' of the operation `index.sub` is too large for "
                 "32-bit index"},
        FoldCase{"mul", 65536, 65536, 32, "0 : index"},
        FoldCase{"divs", 7, 0, 32, "`index.divs` failed due to division by zero"},
        FoldCase{"rems", -7, 2, 32, "-1 : index"},
        FoldCase{"ceildivs", 7, 2, 32, "4 : index"},
        FoldCase{"ceildivs", -7, 2, 32, "-3 : index"},
        FoldCase{"ceildivs", 7, -2, 32, "-3 : index"},
        FoldCase{"ceildivs", -7, -2, 32, "4 : index"},
        FoldCase{"floordivs", -7, 2, 32, "-4 : index"},
        FoldCase{"floordivs", 7, -2, 32, "-4 : index"},
        FoldCase{"floordivs", -8, 2, 32, "-4 : index"},
        FoldCase{"floordivs", 1, 0, 32, "`index.floordivs` failed due to division by zero"},
        FoldCase{"shrs", -8, 40, 32, "-1 : index"},
        FoldCase{"shrs", 8, 40, 32, "0 : index"},
        FoldCase{"maxs", -1, 1, 32, "1 : index"},
        FoldCase{"mins", -1, 1, 32, "-1 : index"},
        // 32 bits, unsigned operations: results are zero-extended.
        FoldCase{"and", -1, -1, 32, "4294967295 : index"},
        FoldCase{"and", 4294967295, 1, 32, "1 : index"},
        FoldCase{"and", 4294967296, 1, 32,
                 "value '4294967296' of the operation `index.and` is too large for "
                 "32-bit index"},
        FoldCase{"divu", -2147483649, 1, 32,
                 "value '-2147483649' of the operation `index.divu` is too large for "
                 "32-bit index"},
        FoldCase{"divu", -1, 2, 32, "2147483647 : index"},
        FoldCase{"divu", 7, 0, 32, "`index.divu` failed due to division by zero"},
        FoldCase{"remu", 7, 2, 32, "1 : index"},
        FoldCase{"ceildivu", 7, 2, 32, "4 : index"},
        FoldCase{"ceildivu", 6, 3, 32, "2 : index"},
        FoldCase{"ceildivu", 0, 5, 32, "0 : index"},
        FoldCase{"shl", 1, 31, 32, "2147483648 : index"},
        FoldCase{"shl", 1, 32, 32, "0 : index"},
        FoldCase{"shl", 1, -1, 32, "0 : index"},
        FoldCase{"shru", -1, 1, 32, "2147483647 : index"},
        FoldCase{"maxu", -1, 1, 32, "4294967295 : index"},
        FoldCase{"minu", -1, 1, 32, "1 : index"},
        FoldCase{"or", 1, 2, 32, "3 : index"},
        FoldCase{"xor", 3, 1, 32, "2 : index"},
        // Comparisons saturate instead of refusing.
        FoldCase{"cmp.eq", 4294967296, 2147483647, 32, "true"},
        FoldCase{"cmp.ult", -1, 5, 32, "false"},
        FoldCase{"cmp.slt", -1, 5, 32, "true"},
        FoldCase{"cmp.uge", -1, 5, 32, "true"},
        // The left operand is checked first.
        FoldCase{"sub", 4294967296, 8589934592, 32,
                 "value '4294967296' of the operation `index.sub` is too large for "
                 "32-bit index"},
        // Widths the folders cannot compute at.
        FoldCase{"sub", 1, 1, 65, "index bit width 65 of the target is not between 1 and 64"},
        FoldCase{"cmp.eq", 1, 1, 0x7fffffff,
                 "index bit width 2147483647 of the target is not between 1 and 64"},
        FoldCase{"shl", 1, 1, -1, "index bit width -1 of the target is not between 1 and 64"},
        FoldCase{"xor", 1, 1, 1, "0 : index"}));

// Both operands are checked for being constants before either is checked for its width.
TEST_F(IndexFoldTest, OperandsWithoutConstantsAreNamedLeftFirst) {
  Attribute text = builder.getStringAttr("x");
  for (StringRef op : {"sub", "cmp.eq"}) {
    // Neither operand is an integer here, one being null and the other a string, and the left one
    // is reported.
    EXPECT_EQ(run(op, nullptr, text, 32), "non-constant lhs input") << op.str();
    // The left value is too wide for 32 bits, yet the error names the right operand, which pins
    // down that order for sub.
    EXPECT_EQ(run(op, value(4294967296), text, 32), "non-constant rhs input") << op.str();
  }
  // Without target information the operation's text names them.
  EXPECT_EQ(run("divs", nullptr, value(0), 0),
            "failed to fold operation index.divs(<<NULL ATTRIBUTE>>, 0 : index)");
  // A string attribute is printed with its quotes, and the predicate appears among the operation's
  // attributes.
  EXPECT_EQ(run("cmp.slt", text, value(1), 0),
            "failed to fold operation index.cmp{pred: #index<cmp_predicate slt>}(\"x\", 1 "
            ": index)");
}

} // namespace
