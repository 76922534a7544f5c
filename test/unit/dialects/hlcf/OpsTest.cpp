//===- OpsTest.cpp - The hlcf dialect and the queries of its operations ---===//
//
// Registration, constant materialisation, the absence of folders, the
// queries that passes ask (trip counts, unroll settings, branch builders)
// and the expansion of condition chains.
//
//===----------------------------------------------------------------------===//

#include "HLCFTestBase.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Verifier.h"

using namespace mlir;
using namespace V::HLCF;
using namespace hlcf_test;

namespace {

// Exercises the hlcf dialect by parsing short modules, fetching operations from them with find,
// and comparing what their queries answer or what a rewrite leaves behind. In those tests parse
// must come first, since find and the checks on module work on what it read. The index given to
// find counts matches in the order of the text, an enclosing operation before those nested in it.
// Tests that expand a condition chain also verify the whole module, because the result has to be
// valid IR. The trip count test runs once for each entry of a table.
TEST_F(HLCFTest, OperationsRegisterWithTheirInherentAttributes) {
  struct Case {
    const char *name;
    std::vector<StringRef> attributes;
  } cases[] = {{"hlcf.break", {"label"}},
               {"hlcf.continue", {"label"}},
               {"hlcf.elif", {}},
               {"hlcf.elif.yield", {}},
               {"hlcf.for", {"cmpPredicateType", "indVarComputeType", "unrollLevel"}},
               {"hlcf.for.yield", {"operandSegmentSizes"}},
               {"hlcf.if", {}},
               {"hlcf.loop", {"label", "unrollLevel"}},
               {"hlcf.switch", {"caseValues"}},
               {"hlcf.yield", {}}};
  for (const Case &c : cases) {
    std::optional<RegisteredOperationName> name =
        RegisteredOperationName::lookup(c.name, &context);
    // The lookup result is dereferenced just below, so a missing name has to end the test here.
    ASSERT_TRUE(name) << c.name;
    std::vector<StringRef> attributes;
    for (StringAttr attr : name->getAttributeNames())
      attributes.push_back(attr.getValue());
    // Whole lists are compared, so adding, dropping or reordering an inherent attribute fails as
    // well.
    EXPECT_EQ(attributes, c.attributes) << c.name;
  }
  // Loading hlcf loads zado, whose scalars are the branch conditions.
  EXPECT_TRUE(context.getLoadedDialect<V::ZADO::ZADODialect>());
  // Attributes are uniqued in their context and compare by identity, so both requests for level 4
  // must give the same object.
  Attribute level = UnrollLevelAttr::get(&context, 4);
  EXPECT_EQ(level, UnrollLevelAttr::get(&context, 4));
}

TEST_F(HLCFTest, ConstantsAreZadoParameterConstantsOfTheirOwnType) {
  // This local hides the fixture's module. A ModuleOp is a plain handle that does not own its
  // operation, which is why the test ends with an erase.
  auto module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder = OpBuilder::atBlockEnd(module.getBody());
  Dialect *hlcf = context.getLoadedDialect<HLCFDialect>();
  Attribute value = IntegerAttr::get(IndexType::get(&context), 3);
  // The type asked for is i1 while the value is an index, so the check on the result type shows
  // which of the two wins: the value's own.
  Operation *op = hlcf->materializeConstant(builder, value, builder.getI1Type(),
                                            builder.getUnknownLoc());
  ASSERT_TRUE(isa_and_nonnull<V::ZADO::ParamConstantOp>(op));
  EXPECT_EQ(op->getResult(0).getType(), IndexType::get(&context));
  // An attribute without a type cannot become a constant.
  EXPECT_EQ(hlcf->materializeConstant(builder, builder.getArrayAttr({}),
                                      builder.getI1Type(),
                                      builder.getUnknownLoc()),
            nullptr);
  module->erase();
}

// The input invites folding: a condition that is constantly true, two branches that yield the same
// value, and a switch with nothing but a default.
TEST_F(HLCFTest, NoOperationFolds) {
  parse(R"(
    %t = zado.param.constant: !zado.scalar<bool> = <true>
    %i = zado.param.constant = <0>
    %r = hlcf.if %t -> index { hlcf.yield %i : index } else { hlcf.yield %i : index }
    hlcf.switch %i default { hlcf.yield }
  )");
  for (Operation *op : {find<IfOp>().getOperation(), find<SwitchOp>().getOperation(),
                        find<YieldOp>().getOperation()}) {
    SmallVector<OpFoldResult> results;
    // Operation::fold tries the operation's own hook and then the fold interface of its dialect,
    // so a failure means that neither had an answer.
    EXPECT_TRUE(failed(op->fold(results))) << op->getName().getStringRef().str();
    EXPECT_TRUE(results.empty());
  }
}

// The bounds and the step are the whole right-hand side of an assignment, not numbers, so that a
// case can put an operation there whose value is unknown.
struct TripCountCase {
  const char *lower, *upper, *step, *predicate, *compute;
  // Zero and nullopt differ: zero means the loop is known not to run, nullopt that no count can be
  // given.
  std::optional<uint64_t> trips;
};

class TripCountTest : public HLCFTest,
                      public ::testing::WithParamInterface<TripCountCase> {};

TEST_P(TripCountTest, CountsIterationsOfConstantBounds) {
  const TripCountCase &c = GetParam();
  // In formatv text a doubled opening brace stands for one literal brace, while a closing brace
  // outside a placeholder is literal already. That is why the two kinds look unbalanced here.
  parse(llvm::formatv(R"(
    "test.f"() ({{
    ^bb0(%n: index):
      %lb = {0}
      %ub = {1}
      %step = {2}
      hlcf.for [%lb to %ub step %step {3} {4}] (%i = %lb : index) {{
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )",
                      c.lower, c.upper, c.step, c.predicate, c.compute)
            .str());
  EXPECT_EQ(find<ForOp>().getTripCount(), c.trips);
}

// Turns a number into the text of a constant: CONST(10) gives "zado.param.constant = <10>".
#define CONST(n) "zado.param.constant = <" #n ">"
// From 0 to 10 by 3 the loop visits 0, 3, 6 and 9, so it runs 4 times under slt and sle alike, as
// the next value, 12, is past the bound. By 1 under sle the bound itself counts, which makes 11.
// Going down from 10 to 0 by 2 under sgt visits 10, 8, 6, 4 and 2, which makes 5. Equal bounds
// give 0 under slt and 1 under sle.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TripCountTest,
    ::testing::Values(
        TripCountCase{CONST(0), CONST(10), CONST(3), "slt", "add", 4},
        TripCountCase{CONST(0), CONST(10), CONST(3), "sle", "add", 4},
        TripCountCase{CONST(0), CONST(10), CONST(1), "sle", "add", 11},
        TripCountCase{CONST(10), CONST(0), CONST(2), "sgt", "sub", 5},
        TripCountCase{CONST(0), CONST(10), CONST(-1), "slt", "add", 0},
        TripCountCase{CONST(5), CONST(5), CONST(1), "slt", "add", 0},
        TripCountCase{CONST(5), CONST(5), CONST(1), "sle", "add", 1},
        // A step that is not constant, or zero, gives no count.
        TripCountCase{CONST(0), CONST(10), "\"test.step\"() : () -> index",
                      "slt", "add", std::nullopt},
        TripCountCase{CONST(0), CONST(10), CONST(0), "slt", "add",
                      std::nullopt}));
#undef CONST

TEST_F(HLCFTest, UnrollSettings) {
  parse(R"(
    %i = zado.param.constant = <0>
    hlcf.for [%i to %i step %i slt add] (%j = %i : index) {
      hlcf.for.yield [induction_var (%j : index)] [retvals ()] [iterargs ()]
    }
    hlcf.for [%i to %i step %i slt add] (%j = %i : index) {
      hlcf.for.yield [induction_var (%j : index)] [retvals ()] [iterargs ()]
    } {unrollLevel = #hlcf<unroll_level full>}
    hlcf.for [%i to %i step %i slt add] (%j = %i : index) {
      hlcf.for.yield [induction_var (%j : index)] [retvals ()] [iterargs ()]
    } {unrollLevel = #hlcf<unroll_level 4>}
    hlcf.loop { hlcf.break }
    hlcf.loop { hlcf.break } {unrollLevel = 8}
    hlcf.loop { hlcf.break } {unrollLevel = #hlcf<unroll_level full>}
  )");
  // The handles are fetched before more loops are built below, because a loop inserted between
  // these would shift the indices that find uses.
  auto none = find<ForOp>(0), full = find<ForOp>(1), four = find<ForOp>(2);
  EXPECT_EQ(none.getUnrollLevel().getValue(), 0);
  EXPECT_FALSE(none.isFullUnroll());
  // No unrolling and full unrolling both answer nullopt for the factor. Code that needs to tell
  // them apart has to ask isFullUnroll as well.
  EXPECT_EQ(none.getUnrollFactor(), std::nullopt);
  EXPECT_TRUE(full.isFullUnroll());
  EXPECT_EQ(full.getUnrollFactor(), std::nullopt);
  EXPECT_FALSE(four.isFullUnroll());
  EXPECT_EQ(four.getUnrollFactor(), 4);
  EXPECT_EQ(none.getCmpPredicate(), ForLoopBoundCmpPredicate::slt);
  EXPECT_EQ(none.getIndVarCompute(), ForLoopIndVarCompute::add);
  // The one constant %i serves as lower bound, upper bound and step, so both queries read 0. A
  // zero step is still reported as a constant, although it gives no trip count.
  EXPECT_EQ(none.getConstantLowerBound(), 0);
  EXPECT_EQ(none.getConstantStep(), 0);

  // A loop answers with the number itself, where a for answers with an attribute. The level is 0
  // for none, -1 for full and otherwise the factor, and the text may give it as a plain integer,
  // as in the second loop.
  EXPECT_EQ(find<LoopOp>(0).getUnrollLevel(), 0);
  EXPECT_EQ(find<LoopOp>(1).getUnrollLevel(), 8);
  EXPECT_EQ(find<LoopOp>(2).getUnrollLevel(), -1);

  // A loop built without an unroll level gets "none".
  OpBuilder builder(&context);
  Value i = find<V::ZADO::ParamConstantOp>().getResult();
  // The constant is defined ahead of the parsed loops, so it dominates this point and can serve as
  // every operand of the new ones. They land in the parsed module and are freed with it.
  builder.setInsertionPointAfter(full);
  auto built = ForOp::create(builder, full.getLoc(), TypeRange(), i, i, i,
                             ValueRange{i}, ForLoopBoundCmpPredicateAttr::get(
                                                &context, ForLoopBoundCmpPredicate::sle),
                             ForLoopIndVarComputeAttr::get(
                                 &context, ForLoopIndVarCompute::sub),
                             UnrollLevelAttr());
  EXPECT_EQ(built.getUnrollLevelAttr(), UnrollLevelAttr::get(&context, 0));
  // This overload takes the level as a number and the predicate and step kind as plain
  // enumerators; -1 must arrive as full unrolling.
  auto fromLevel = ForOp::create(builder, full.getLoc(), TypeRange(), i, i, i,
                                 ValueRange{i}, -1, ForLoopBoundCmpPredicate::sgt,
                                 ForLoopIndVarCompute::add);
  EXPECT_TRUE(fromLevel.isFullUnroll());
}

TEST_F(HLCFTest, BranchBuildersInsertAtTheEndOfTheBranch) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>):
      hlcf.if %c { "test.then"() : () -> () hlcf.yield } else { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto ifOp = find<IfOp>();
  EXPECT_TRUE(isa<YieldOp>(ifOp.getThenTerminator()));
  OpBuilder builder = ifOp.getThenBodyBuilder();
  EXPECT_EQ(builder.getInsertionBlock(), ifOp.thenBlock());
  // The insertion point is the end of the block, which lies behind the existing hlcf.yield. Code
  // that adds to a finished branch through this builder must first move it in front of the
  // terminator.
  EXPECT_EQ(builder.getInsertionPoint(), ifOp.thenBlock()->end());
  EXPECT_EQ(ifOp.getElseBodyBuilder().getInsertionBlock(), ifOp.elseBlock());
  // A builder obtained without passing a listener has none, so insertions through it notify
  // nobody.
  EXPECT_EQ(builder.getListener(), nullptr);
}

TEST_F(HLCFTest, ConditionChainsBecomeNestedIfs) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>, %d: !zado.scalar<bool>, %v: index):
      %r = hlcf.elif -> index {
        "test.cond1"() : () -> ()
        hlcf.elif.yield %c, %v : index
      } then (%x: index){
        "test.body1"(%x) : (index) -> ()
        hlcf.yield %x : index
      } (%y: index){
        hlcf.elif.yield %d
      } then {
        hlcf.yield %v : index
      } else {
        hlcf.yield %v : index
      }
      "test.use"(%r) : (index) -> ()
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  // The operations of the first condition move in front of the outer if, and the second condition
  // goes into its else branch, so it is evaluated only when the first one fails. %x and %y both
  // stand for the %v that the first condition yields.
  IfOp outer = find<ElifOp>().convertToNestedIfs();
  ASSERT_TRUE(outer);
  EXPECT_TRUE(succeeded(verify(module.get())));
  // The printer numbers values as it meets them, so an extra result ahead of the chain would
  // change %0 and %1 and fail the comparison. Indentation counts too.
  std::string text;
  llvm::raw_string_ostream os(text);
  module->print(os);
  // The values a condition hands on are forwarded to the regions that take
  // them.
  EXPECT_NE(text.find(R"("test.cond1"() : () -> ()
    %0 = hlcf.if %arg0 -> index {
      "test.body1"(%arg2) : (index) -> ()
      hlcf.yield %arg2 : index
    } else {
      %1 = hlcf.if %arg1 -> index {
        hlcf.yield %arg2 : index
      } else {
        hlcf.yield %arg2 : index
      }
      hlcf.yield %1 : index
    }
    "test.use"(%0) : (index) -> ())"),
            std::string::npos)
      << text;
  // The handle returned is the outermost if, the one whose result takes over the uses of the
  // chain's result.
  EXPECT_EQ(outer.getResult(0), find<IfOp>(0).getResult(0));
}

TEST_F(HLCFTest, SingleConditionChainBecomesOneIf) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>):
      hlcf.elif { hlcf.elif.yield %c } then { "test.body"() : () -> () hlcf.yield } else { "test.else"() : () -> () hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  // With one condition there is nothing to nest: the body becomes the then branch and the else
  // region directly becomes the else branch.
  IfOp ifOp = find<ElifOp>().convertToNestedIfs();
  ASSERT_TRUE(ifOp);
  EXPECT_EQ(ifOp.thenBlock()->front().getName().getStringRef(), "test.body");
  EXPECT_EQ(ifOp.elseBlock()->front().getName().getStringRef(), "test.else");
  EXPECT_TRUE(succeeded(verify(module.get())));
}

// A constant condition leaves the conditions after it holding only
// `zado.unreachable`: that condition is the last branch, and the bodies
// after it and the else region go with the chain.
TEST_F(HLCFTest, ConditionThatEndsTheChainIsTheLastBranch) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>, %t: !zado.scalar<bool>):
      hlcf.elif {
        hlcf.elif.yield %c
      } then {
        "test.body1"() : () -> ()
        hlcf.yield
      } {
        hlcf.elif.yield %t
      } then {
        "test.body2"() : () -> ()
        hlcf.yield
      } {
        zado.unreachable
      } then {
        zado.unreachable
      } else {
        zado.unreachable
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  IfOp outer = find<ElifOp>().convertToNestedIfs();
  ASSERT_TRUE(outer);
  EXPECT_TRUE(succeeded(verify(module.get())));
  IfOp inner = find<IfOp>(1);
  // Argument 1 is %t, the second condition, so the inner if belongs to the last condition that
  // still yields.
  EXPECT_EQ(inner->getOperand(0), outer->getBlock()->getArgument(1));
  EXPECT_EQ(inner.thenBlock()->front().getName().getStringRef(), "test.body2");
  // A single operation means that no yield was added behind the unreachable, which is a terminator
  // itself.
  EXPECT_EQ(inner.elseBlock()->getOperations().size(), 1u);
  EXPECT_EQ(inner.elseBlock()->front().getName().getStringRef(),
            "zado.unreachable");
  // Three conditions leave two ifs, since the third one cannot choose a branch.
  unsigned ifs = 0;
  module->walk([&](IfOp) { ++ifs; });
  EXPECT_EQ(ifs, 2u);
}

// The first condition always hands control on; one that does not is left
// as it is.
TEST_F(HLCFTest, ChainWhoseFirstConditionEndsIsNotExpanded) {
  parse(R"(
    "test.f"() ({
      hlcf.elif { zado.unreachable } then { hlcf.yield } else { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  // A null result is how the refusal is reported, so callers must test it before using the if. The
  // chain has to be still in place afterwards.
  EXPECT_FALSE(find<ElifOp>().convertToNestedIfs());
  EXPECT_TRUE(find<ElifOp>());
}

} // namespace
