//===- SelectiveConversionTest.cpp - Converting only what can change ------===//

#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Iterators.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Transforms/DialectConversion.h"

#include "gtest/gtest.h"

using namespace mlir;

namespace {
/// Replaces an operation named `from` by one named `to` with its operands,
/// results and attributes.
struct Rename : ConversionPattern {
  // The name is copied into a std::string, so the pattern does not depend on the caller's text
  // staying alive.
  Rename(MLIRContext *context, StringRef from, StringRef to)
      : ConversionPattern(from, 1, context), to(to.str()) {}
  LogicalResult matchAndRewrite(Operation *op, ArrayRef<Value> operands,
                                ConversionPatternRewriter &rewriter) const override {
    // The new operation gets no regions or successors. Whatever a renamed operation held
    // disappears with it, which matters for the expected counts of nested operations.
    OperationState state(op->getLoc(), to);
    state.addOperands(operands);
    state.addTypes(op->getResultTypes());
    state.addAttributes(op->getAttrs());
    rewriter.replaceOp(op, rewriter.create(state)->getResults());
    return success();
  }
  std::string to;
};

// Everything observable about one conversion, kept as text so that two runs on separately parsed
// modules can be compared.
struct Outcome {
  bool succeeded;
  std::string printed;
  std::string diagnostics;
};

struct SelectiveConversionTest : ::testing::Test {
  MLIRContext context;
  // The "test" dialect is not registered, so parsing its operations would fail without this.
  SelectiveConversionTest() { context.allowUnregisteredDialects(); }

  /// \p text converted with `test.bad` illegal and renamed to `test.good`,
  /// `test.unknown` renamed to `test.good` too (it is neither legal nor
  /// illegal), `test.worse` illegal with no pattern, `test.func`, `test.ok`
  /// and `test.good` legal, and `test.sealed` legal with all it holds.
  Outcome convert(llvm::StringRef text, bool selective) {
    // Parsed anew on each call, so the whole and the selective conversion start from the same
    // input. Several top-level operations are wrapped in a module by the parser.
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    ConversionTarget target(context);
    for (const char *legal : {"test.func", "test.ok", "test.good", "test.sealed"})
      target.addLegalOp(OperationName(legal, &context));
    // MLIR accepts this mark only on an operation that is already legal, so it has to follow the
    // loop above.
    target.markOpRecursivelyLegal(OperationName("test.sealed", &context), {});
    for (const char *illegal : {"test.bad", "test.worse"})
      target.addIllegalOp(OperationName(illegal, &context));
    RewritePatternSet patterns(&context);
    patterns.add<Rename>(&context, "test.bad", "test.good");
    patterns.add<Rename>(&context, "test.unknown", "test.good");
    FrozenRewritePatternSet frozen(std::move(patterns));

    Outcome outcome;
    llvm::raw_string_ostream messages(outcome.diagnostics);
    // Installed after parsing, so only messages of the conversion are recorded. A handler that
    // returns nothing counts as having dealt with the diagnostic, which keeps it from being passed
    // on to other handlers.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
      messages << diagnostic << "\n";
    });
    outcome.succeeded =
        succeeded(selective ? V::applyPartialConversionWhereNeeded(*module, target, frozen)
                            : applyPartialConversion(*module, target, frozen));
    // Printed after a failure as well, so the state a failed conversion leaves behind is compared
    // too.
    llvm::raw_string_ostream printed(outcome.printed);
    module->print(printed);
    return outcome;
  }
};
} // namespace

TEST_F(SelectiveConversionTest, SameAsTheWholeConversion) {
  struct Case {
    const char *name;
    const char *text;
    bool succeeds;
    // How often "test.good" must occur in the printed result.
    unsigned good;
  };
  // The counts follow from what a conversion reaches. In the nested case the outer "test.bad"
  // loses its region when renamed, so its inner one vanishes, and with the one inside "test.ok"
  // that makes 2. An unreachable block and a sealed operation keep their "test.bad", and
  // "test.other" stays because a partial conversion tolerates unknown operations. The failing case
  // expects 0, since the rename already done is rolled back.
  const Case cases[] = {
      {"nothing to convert", R"(
        "test.func"() ({ "test.ok"() : () -> () }) : () -> ()
        "test.func"() ({ "test.ok"() : () -> () }) : () -> ()
      )", true, 0},
      {"one function of three, nested", R"(
        "test.func"() ({ "test.ok"() : () -> () }) : () -> ()
        "test.func"() ({
          %0 = "test.ok"() : () -> i32
          "test.func"() ({ %1 = "test.bad"(%0) {k = 1} : (i32) -> i32 }) : () -> ()
        }) : () -> ()
        "test.func"() ({ "test.ok"() : () -> () }) : () -> ()
      )", true, 1},
      {"an illegal operation inside another, beside legal ones", R"(
        "test.func"() ({
          "test.ok"() : () -> ()
          "test.bad"() ({ "test.bad"() : () -> () }) : () -> ()
          "test.ok"() ({ "test.bad"() : () -> () }) : () -> ()
        }) : () -> ()
      )", true, 2},
      {"blocks the conversion reaches and one it does not", R"(
        "test.func"() ({
          "test.br"()[^bb2] : () -> ()
        ^bb1:
          "test.bad"() {unreachable} : () -> ()
          "test.br"()[^bb2] : () -> ()
        ^bb2:
          "test.bad"() : () -> ()
          "test.ret"() : () -> ()
        }) : () -> ()
      )", true, 1},
      {"inside a recursively legal operation", R"(
        "test.sealed"() ({ "test.bad"() : () -> () }) : () -> ()
        "test.func"() ({ "test.bad"() : () -> () }) : () -> ()
      )", true, 1},
      {"a top-level operation and an unknown one a pattern matches", R"(
        "test.bad"() : () -> ()
        "test.func"() ({ "test.unknown"() : () -> () }) : () -> ()
        "test.func"() ({ "test.other"() : () -> () }) : () -> ()
      )", true, 2},
      {"an illegal operation no pattern lowers", R"(
        "test.func"() ({ "test.bad"() : () -> () }) : () -> ()
        "test.func"() ({ "test.worse"() : () -> () }) : () -> ()
      )", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome whole = convert(c.text, /*selective=*/false);
    Outcome selective = convert(c.text, /*selective=*/true);
    // Compared with the table as well as with the whole conversion, so two runs that are wrong in
    // the same way do not pass.
    EXPECT_EQ(selective.succeeded, c.succeeds);
    EXPECT_EQ(selective.succeeded, whole.succeeded);
    EXPECT_EQ(selective.printed, whole.printed);
    EXPECT_EQ(selective.diagnostics, whole.diagnostics);
    if (!c.succeeds)
      EXPECT_NE(selective.diagnostics.find("failed to legalize operation 'test.worse'"),
                std::string::npos)
          << selective.diagnostics;
    // Counts occurrences by searching again from one character past the last hit.
    size_t good = 0;
    for (size_t at = selective.printed.find("test.good"); at != std::string::npos;
         at = selective.printed.find("test.good", at + 1))
      ++good;
    EXPECT_EQ(good, c.good) << selective.printed;
  }
}

// Declaring a dialect's operations one by one changes none of the target's
// answers: a whole-dialect action, legal or illegal, and an operation named
// after it with the other action keep what they give without it.
TEST(DeclareDialectOperations, SameActions) {
  MLIRContext context;
  using Action = ConversionTarget::LegalizationAction;
  OperationName cast(UnrealizedConversionCastOp::getOperationName(), &context);
  OperationName module(ModuleOp::getOperationName(), &context);
  // Both directions are tried, with the cast given the opposite action to its dialect each time.
  for (bool legal : {true, false}) {
    // The order matters: the operations are declared after the dialect's action and before the
    // cast's own one, so the later action for the cast has to win over the declaration.
    auto build = [&](ConversionTarget &target, bool declare) {
      if (legal)
        target.addLegalDialect("builtin");
      else
        target.addIllegalDialect("builtin");
      if (declare)
        V::declareDialectOperations(target, &context, "builtin", legal);
      if (legal)
        target.addIllegalOp(cast);
      else
        target.addLegalOp(cast);
    };
    ConversionTarget plain(context), declared(context);
    build(plain, false);
    build(declared, true);
    EXPECT_EQ(declared.getOpAction(cast), legal ? Action::Illegal : Action::Legal);
    EXPECT_EQ(declared.getOpAction(module), legal ? Action::Legal : Action::Illegal);
    // A new context already has the builtin dialect loaded, so this covers its operations, not
    // just the two checked by name above.
    for (RegisteredOperationName name : context.getRegisteredOperations())
      EXPECT_EQ(plain.getOpAction(name), declared.getOpAction(name))
          << name.getStringRef().str();
  }
}

// A dialect whose operations take the target's rule for unknown operations
// under their own names gets the same answers from it, legal or illegal.
TEST(DeclareDialectOperations, SameRuleAsUnknownOperations) {
  MLIRContext context;
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"(
    %0 = builtin.unrealized_conversion_cast to i32 {ok}
    %1 = builtin.unrealized_conversion_cast to i64
  )", &context);
  ASSERT_TRUE(module);
  // The unary plus turns the lambda into a plain function pointer, so both targets receive the
  // very same rule.
  bool (*rule)(Operation *) = +[](Operation *op) { return op->hasAttr("ok"); };
  ConversionTarget plain(context), declared(context);
  plain.markUnknownOpDynamicallyLegal(rule);
  // Here the builtin operations get the rule under their own names, while the plain target reaches
  // it only through the fallback for unknown operations.
  V::declareDialectOperations(declared, &context, "builtin", rule);
  declared.markUnknownOpDynamicallyLegal(rule);
  unsigned legal = 0;
  // The walk visits the module itself as well as the two casts. Only the first cast carries the
  // "ok" attribute, so exactly one of the three operations is legal.
  module->walk([&](Operation *op) {
    EXPECT_EQ(declared.getOpAction(op->getName()),
              ConversionTarget::LegalizationAction::Dynamic);
    EXPECT_EQ(plain.isLegal(op).has_value(), declared.isLegal(op).has_value());
    EXPECT_EQ(plain.isIllegal(op), declared.isIllegal(op));
    legal += declared.isLegal(op).has_value();
  });
  EXPECT_EQ(legal, 1u);
}

// The walk visits what MLIR's pre-order walk in dominance order visits, in
// the same order, whether the callback goes on, skips what an operation
// holds or stops: blocks in the order their branches reach them, none that
// is unreachable, a block that branches to itself once, an empty region.
TEST(WalkInConversionOrder, SameAsTheDominanceOrderWalk) {
  MLIRContext context;
  context.allowUnregisteredDialects();
  // In the first function the entry branches to ^bb2 and that one to ^bb3, so ^bb1 is never
  // reached although it comes first in the text. The block inside "test.c" branches to itself, and
  // the second function has an empty second region.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"(
    "test.func"() ({
      "test.a"() : () -> ()
      "test.br"()[^bb2] : () -> ()
    ^bb1:
      "test.unreachable"() : () -> ()
      "test.br"()[^bb3] : () -> ()
    ^bb2:
      "test.b"() ({ "test.inner"() : () -> () }) {skip} : () -> ()
      "test.br"()[^bb3] : () -> ()
    ^bb3:
      "test.c"() ({
        "test.d"() : () -> ()
        "test.loop"()[^bb1] : () -> ()
      ^bb1:
        "test.e"() : () -> ()
        "test.loop"()[^bb1] : () -> ()
      }) : () -> ()
      "test.ret"() : () -> ()
    }) : () -> ()
    "test.func"() ({
      "test.g"() {stop} : () -> ()
      "test.h"() : () -> ()
    }, {}) : () -> ()
    "test.func"() ({ "test.f"() : () -> () }) : () -> ()
  )", &context);
  ASSERT_TRUE(module);
  enum class Mode { Advance, Skip, Stop };
  for (Mode mode : {Mode::Advance, Mode::Skip, Mode::Stop}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Builds the same callback for both walks, differing only in the vector it fills. That vector
    // is captured by reference and must outlive the walk.
    auto visit = [&](std::vector<Operation *> &seen) {
      return [&seen, mode](Operation *op) {
        seen.push_back(op);
        // Skipping at "test.b" leaves out only "test.inner"; the walk goes on with the branch
        // after it.
        if (mode == Mode::Skip && op->hasAttr("skip"))
          return WalkResult::skip();
        // Stopping at "test.g" leaves out "test.h" and the whole third function.
        if (mode == Mode::Stop && op->hasAttr("stop"))
          return WalkResult::interrupt();
        return WalkResult::advance();
      };
    };
    std::vector<Operation *> expected, seen;
    WalkResult mlirResult =
        module->walk<WalkOrder::PreOrder, ForwardDominanceIterator<>>(visit(expected));
    WalkResult result = V::walkInConversionOrder(*module, visit(seen));
    EXPECT_EQ(result.wasInterrupted(), mlirResult.wasInterrupted());
    EXPECT_EQ(result.wasInterrupted(), mode == Mode::Stop);
    // Both walks run over one module, so equal pointers mean the same operations in the same
    // order.
    EXPECT_EQ(seen, expected);
    // Guards against two walks that agree because both saw almost nothing. Counting the module
    // itself, the modes visit 18, 17 and 15 operations.
    EXPECT_GT(seen.size(), 10u);
  }
}
