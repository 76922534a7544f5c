//===- ControlFlowTest.cpp - hlcf as control-flow nodes and terminators ---===//
//
// Where control goes from each hlcf operation with and without known
// constants, which loop a terminator targets, and how carried values are
// added to loops: the answers that analyses and passes rely on.
//
//===----------------------------------------------------------------------===//

#include "HLCFTestBase.h"

using namespace mlir;
using namespace V::HLCF;
using namespace hlcf_test;

namespace {

// Parses small modules of hlcf operations and compares the successors, target loops, memory
// effects and operand counts they report with expected values. entry() asks a node where control
// goes first, exits() asks a terminator where it goes next, and both reduce the answer through
// describe() to pairs. The attributes passed in stand for the operation's operands in order, and a
// null one means the value is unknown. Lookups go by walk order in the module parsed last, so a
// test must parse first, and reordering operations in its IR text changes what find() and
// constant() return.
class ControlFlowTest : public HLCFTest {
protected:
  /// The constants of the module, in order: true, false, a float SIMD, two
  /// bool lanes of which one is false, two true lanes.
  static constexpr const char *kConstants = R"(
    %t = zado.param.constant: !zado.scalar<bool> = <true>
    %f = zado.param.constant: !zado.scalar<bool> = <false>
    %x = zado.param.constant: !zado.scalar<f32> = <"1">
    %m = zado.param.constant: !zado.simd<2, bool> = <<true, false>>
    %a = zado.param.constant: !zado.simd<2, bool> = <<true, true>>
  )";

  // The cast asserts that the operation implements ControlFlowNode, so pass a loop or conditional
  // here, not a terminator.
  SuccessorList entry(Operation *op, ArrayRef<Attribute> constants) {
    SmallVector<ControlFlowSuccessor> successors;
    cast<ControlFlowNode>(op).getEntrySuccessors(constants, successors);
    return describe(successors);
  }
  // Counterpart of entry() for terminators: the regions in the result are those of the operation
  // the terminator hands control to, not regions of its own.
  SuccessorList exits(Operation *op, ArrayRef<Attribute> constants) {
    SmallVector<ControlFlowSuccessor> successors;
    cast<ControlFlowTerminator>(op).getSuccessors(constants, successors);
    return describe(successors);
  }
  IntegerAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
};

TEST_F(ControlFlowTest, ConditionalsNarrowByTheirKnownCondition) {
  // The constants come first so that constant(0) to constant(4) follow the order of kConstants.
  // The conditions themselves are block arguments, so nothing in the IR reveals their value and
  // the attributes passed to entry() decide alone.
  parse(std::string(kConstants) + R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>, %i: index):
      hlcf.if %c { hlcf.yield } else { hlcf.yield }
      hlcf.switch %i default { hlcf.yield } case 1 { hlcf.yield } case 5 { hlcf.yield } case 9 { hlcf.yield }
      hlcf.elif { hlcf.elif.yield %c } then { hlcf.yield } { hlcf.elif.yield %c } then { hlcf.yield } else { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto ifOp = find<IfOp>();
  // Every lane must be one; a float constant and an integer attribute decide
  // nothing, the first is false, the second unknown.
  SuccessorList then = {{0, 0}}, otherwise = {{1, 0}}, both = {{0, 0}, {1, 0}};
  // Region 0 is the then branch and region 1 the else branch. The pairs end in 0 because an
  // hlcf.if forwards no values into its regions.
  EXPECT_EQ(entry(ifOp, {constant(0)}), then);
  EXPECT_EQ(entry(ifOp, {constant(1)}), otherwise);
  EXPECT_EQ(entry(ifOp, {constant(2)}), otherwise);
  EXPECT_EQ(entry(ifOp, {constant(3)}), otherwise);
  EXPECT_EQ(entry(ifOp, {constant(4)}), then);
  EXPECT_EQ(entry(ifOp, {index(1)}), both);
  EXPECT_EQ(entry(ifOp, {Attribute()}), both);
  EXPECT_TRUE(ifOp.getSuccessorInputs(0).empty());
  EXPECT_EQ(ifOp.getSuccessorInputs(std::nullopt).size(), 0u);

  // Region 0 is the default and the cases follow from region 1 in source order: 5 is the second
  // case, hence region 2, while 7 equals none of 1, 5 and 9 and falls to region 0.
  auto switchOp = find<SwitchOp>();
  EXPECT_EQ(entry(switchOp, {index(5)}), (SuccessorList{{2, 0}}));
  EXPECT_EQ(entry(switchOp, {index(7)}), (SuccessorList{{0, 0}}));
  // A bool SIMD constant is not an index, so it rules out no region and all four remain possible.
  EXPECT_EQ(entry(switchOp, {constant(0)}),
            (SuccessorList{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

  // Region 0 is the else region; after it come pairs of condition and body, here 1 and 2, then 3
  // and 4. Entry needs no constant because the first condition region runs in every case.
  auto elif = find<ElifOp>();
  EXPECT_EQ(entry(elif, {}), (SuccessorList{{1, 0}}));
  // The first condition hands over to the second; the last to the else
  // region.
  auto first = find<ElifYieldOp>(0), last = find<ElifYieldOp>(1);
  EXPECT_EQ(exits(first, {Attribute()}), (SuccessorList{{2, 0}, {3, 0}}));
  EXPECT_EQ(exits(last, {Attribute()}), (SuccessorList{{4, 0}, {0, 0}}));
  EXPECT_EQ(exits(last, {constant(0)}), (SuccessorList{{4, 0}}));
  EXPECT_EQ(exits(last, {constant(1)}), (SuccessorList{{0, 0}}));
}

TEST_F(ControlFlowTest, ForLoopsEnterOrExitByTheirConstantBounds) {
  parse(R"(
    %c0 = zado.param.constant = <0>
    %c1 = zado.param.constant = <1>
    %c10 = zado.param.constant = <10>
    "test.f"() ({
    ^bb0(%n: index, %v: f32):
      %r = hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index, %x = %v : f32) -> f32 {
        hlcf.for.yield [induction_var (%i : index)] [retvals (%x : f32)] [iterargs ()]
      }
      hlcf.for [%c0 to %c10 step %c0 slt add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      hlcf.for [%c0 to %n step %c1 slt add] (%i = %c0 : index) {
        hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  // The loops differ in what their IR fixes: constant bound and step, a constant step of zero, and
  // an upper bound that is a block argument.
  auto counted = find<ForOp>(0), zeroStep = find<ForOp>(1),
       unknownBound = find<ForOp>(2);
  Attribute unknown;
  // Slots 0 to 2 stand for the bounds and the step, slot 3 for the initial induction value and
  // slot 4 for the carried %v. The bounds stay null on purpose: the loop has to find them through
  // the constants that define its operands.
  auto operands = [&](Attribute first) {
    return SmallVector<Attribute>{unknown, unknown, unknown, first, unknown};
  };
  // 10 slt 10 fails, so the loop is left at once with its one carried value as result. Starting
  // from 3 the body is entered with two values, the induction variable and the carried one.
  EXPECT_EQ(entry(counted, operands(index(10))), (SuccessorList{{-1, 1}}));
  EXPECT_EQ(entry(counted, operands(index(3))), (SuccessorList{{0, 2}}));
  EXPECT_EQ(entry(counted, operands(unknown)),
            (SuccessorList{{0, 2}, {-1, 1}}));
  // 0 slt 10 holds, yet a zero step makes the loop exit without running its body.
  EXPECT_EQ(entry(zeroStep, {unknown, unknown, unknown, index(0)}),
            (SuccessorList{{-1, 0}}));
  EXPECT_EQ(entry(unknownBound, {unknown, unknown, unknown, index(0)}),
            (SuccessorList{{0, 1}, {-1, 0}}));
  // These counts must equal the value counts in the pairs above: two body arguments on entry, one
  // result on exit.
  EXPECT_EQ(counted.getSuccessorInputs(0).size(), 2u);
  EXPECT_EQ(counted.getSuccessorInputs(std::nullopt).size(), 1u);
}

/// The yield of an hlcf.for with the given settings and bounds continues
/// (region 0, all operands) or exits (with the returned values).
struct ForYieldCase {
  // Both strings are pasted into the loop header, so they must be spelled as the hlcf.for syntax
  // expects.
  const char *predicate, *compute;
  // The step and upper bound become constants in the IR, whereas next is handed to the yield as
  // the known value of its induction operand.
  int64_t step, upper, next;
  bool continues;
};

class ForYieldSuccessorTest
    : public ControlFlowTest,
      public ::testing::WithParamInterface<ForYieldCase> {};

TEST_P(ForYieldSuccessorTest, ContinuesWhileTheBoundIsNotPassed) {
  const ForYieldCase &c = GetParam();
  // formatv reads a single opening brace as the start of a replacement field, so literal ones are
  // doubled. The upper bound also serves as lower bound and initial value, which leaves next as
  // the value under test.
  parse(llvm::formatv(R"(
    %s = zado.param.constant = <{0}>
    %u = zado.param.constant = <{1}>
    "test.f"() ({{
    ^bb0(%v: f32):
      %r = hlcf.for [%u to %u step %s {2} {3}] (%i = %u : index, %x = %v : f32) -> f32 {{
        hlcf.for.yield [induction_var (%i : index)] [retvals (%x : f32)] [iterargs ()]
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )",
                      c.step, c.upper, c.predicate, c.compute)
            .str());
  SuccessorList expected = c.continues ? SuccessorList{{0, 2}}
                                       : SuccessorList{{-1, 1}};
  EXPECT_EQ(exits(find<ForYieldOp>(), {index(c.next), Attribute()}), expected);
  // With the next induction value unknown, both ways stay open whatever the bounds are.
  EXPECT_EQ(exits(find<ForYieldOp>(), {Attribute(), Attribute()}),
            (SuccessorList{{0, 2}, {-1, 1}}));
}

// The predicate sets whether the bound itself is included, and the direction follows the step: slt
// with sub 2 continues at 4 towards 0, although 4 is not less than 0. The zero-step rows fit a
// downward comparison: 3 is not above 5, so slt exits, while 5 equals 5, so sle continues.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ForYieldSuccessorTest,
    ::testing::Values(ForYieldCase{"sle", "add", 1, 10, 10, true},
                      ForYieldCase{"sle", "add", 1, 10, 11, false},
                      ForYieldCase{"slt", "add", 1, 10, 10, false},
                      ForYieldCase{"slt", "sub", 2, 0, 4, true},
                      ForYieldCase{"slt", "sub", 2, 0, 0, false},
                      ForYieldCase{"sge", "sub", 2, 0, 0, true},
                      ForYieldCase{"sgt", "add", -1, 0, 3, true},
                      ForYieldCase{"slt", "add", 0, 5, 3, false},
                      ForYieldCase{"sle", "add", 0, 5, 5, true}));

TEST_F(ControlFlowTest, TerminatorsTargetTheLoopTheirLabelNames) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>, %i: index):
      hlcf.loop "outer" {
        hlcf.loop {
          hlcf.if %c { hlcf.break "outer" } else { hlcf.yield }
          hlcf.if %c { hlcf.continue } else { hlcf.yield }
          hlcf.for [%i to %i step %i slt add] (%j = %i : index) {
            hlcf.break
          }
          hlcf.continue
        }
        hlcf.continue
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto outer = find<LoopOp>(0), inner = find<LoopOp>(1);
  // Walk order makes the break inside the first hlcf.if number 0 and the one inside the hlcf.for
  // number 1.
  auto labelled = find<BreakOp>(0), inFor = find<BreakOp>(1);
  auto continueInIf = find<ContinueOp>(0);
  EXPECT_EQ(findTargetLoop(labelled, labelled.getLabelAttr()), outer);
  EXPECT_EQ(findEnclosingOp(labelled), outer.getOperation());
  // An hlcf.for is never the target of a break.
  EXPECT_EQ(findEnclosingOp(inFor), inner.getOperation());
  // This break has no label, so the search passes the hlcf.for and stops at the nearest hlcf.loop.
  EXPECT_EQ(findTargetLoop(inFor, inFor.getLabelAttr()), inner);
  // A continue in an hlcf.if restarts its loop, not a region of the if.
  EXPECT_EQ(findEnclosingOp(continueInIf), inner.getOperation());
  EXPECT_EQ(exits(continueInIf, {}), (SuccessorList{{0, 0}}));
  EXPECT_EQ(exits(labelled, {}), (SuccessorList{{-1, 0}}));
  // A null label matches a loop but not an hlcf.if, which is why unlabelled terminators pass
  // through conditionals.
  EXPECT_FALSE(matchesLabel(find<IfOp>(), StringAttr()));
  EXPECT_TRUE(matchesLabel(inner, StringAttr()));
  EXPECT_FALSE(matchesLabel(inner, labelled.getLabelAttr()));
}

TEST_F(ControlFlowTest, BreakEffectsDependOnWhatItLeaves) {
  parse(R"(
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>):
      hlcf.loop "a" {
        hlcf.loop {
          hlcf.if %c { hlcf.break } else { hlcf.yield }
          hlcf.break "a"
        }
        hlcf.break "a"
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  // The breaks are listed in walk order, so the numbers match their order in the text above.
  struct Case {
    BreakOp op;
    bool pure;
  } cases[] = {{find<BreakOp>(0), false}, // in an hlcf.if
               {find<BreakOp>(1), false}, // leaves the outer loop
               {find<BreakOp>(2), true}}; // ends its own loop's body
  for (Case &c : cases) {
    SmallVector<MemoryEffects::EffectInstance> effects;
    c.op.getEffects(effects);
    EXPECT_EQ(effects.empty(), c.pure);
    if (!c.pure) {
      ASSERT_EQ(effects.size(), 1u);
      // The single write to the default resource marks a break that skips code outside its own
      // block, so generic passes cannot drop or move it as effect-free.
      EXPECT_TRUE(isa<MemoryEffects::Write>(effects[0].getEffect()));
      EXPECT_EQ(effects[0].getResource(), SideEffects::DefaultResource::get());
    }
    // Speculatability has to agree with the effects: a break without effects is speculatable, one
    // with a write is not.
    EXPECT_EQ(c.op.getSpeculatability() == Speculation::Speculatable, c.pure);
  }
  // The nodes and continue declare nothing, so no generic transformation
  // takes them for free of effects.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(find<LoopOp>().getOperation()));
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(find<IfOp>().getOperation()));
  EXPECT_TRUE(isMemoryEffectFree(find<YieldOp>()));
}

TEST_F(ControlFlowTest, CarriedValuesAreAddedToLoops) {
  parse(R"(
    "test.f"() ({
    ^bb0(%i: index, %x: f32, %y: f32, %z: i64):
      %r:2 = hlcf.for [%i to %i step %i slt add] (%iv = %i : index, %a = %x : f32, %b = %y : f32) -> (f32, f32) {
        hlcf.for.yield [induction_var (%iv : index)] [retvals (%a, %b : f32, f32)] [iterargs ()]
      }
      hlcf.loop (%j = %i : index) { hlcf.continue %j : index }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto forOp = find<ForOp>();
  // %z is the fourth argument of the enclosing block and has a type of its own, i64, which tells
  // it apart from the f32 values already carried.
  Value z = forOp->getBlock()->getArgument(3);
  Location loc = UnknownLoc::get(&context);
  Block &body = forOp.getBody().front();
  BlockArgument added = forOp.addRegionArgument(loc, z.getType(), 0, forOp.getBody());
  // With two returned values, the new argument goes after them (position
  // 3) and once more at the end, which is returned.
  ASSERT_EQ(body.getNumArguments(), 5u);
  EXPECT_EQ(body.getArgument(3).getType(), z.getType());
  EXPECT_EQ(added, body.getArgument(4));
  // The operands must grow like the body arguments: three for bounds and step, one initial value
  // and two carried make 6, and z added twice gives 8. Less the first three, that leaves 5, one
  // for each body argument.
  forOp.appendOperands(z);
  ASSERT_EQ(forOp->getNumOperands(), 8u);
  EXPECT_EQ(forOp->getOperand(6), z);
  EXPECT_EQ(forOp->getOperand(7), z);

  auto yield = find<ForYieldOp>();
  // One call extends both lists, returned values from 2 to 3 and iteration arguments from 0 to 1.
  // With the induction variable that is again 5 values for the body.
  yield.appendOperands(z);
  EXPECT_EQ(yield.getRetvals().size(), 3u);
  EXPECT_EQ(yield.getIterargs().size(), 1u);
  EXPECT_EQ(yield.getRetvals().back(), z);
  EXPECT_EQ(yield.getIterargs().back(), z);

  auto loop = find<LoopOp>();
  // The body has one argument, so the 5 passed here lies past its end; the new argument still
  // becomes number 1.
  BlockArgument loopArg =
      loop.addRegionArgument(loc, z.getType(), 5, loop.getBody());
  EXPECT_EQ(loopArg.getArgNumber(), 1u);
  // Going through the interfaces checks the path generic passes use. Loop and continue must each
  // gain one operand to match the two body arguments.
  cast<ControlFlowNode>(loop.getOperation()).appendOperands(z);
  EXPECT_EQ(loop->getNumOperands(), 2u);
  cast<ControlFlowTerminator>(find<ContinueOp>().getOperation())
      .appendOperands(z);
  EXPECT_EQ(find<ContinueOp>()->getNumOperands(), 2u);
}

} // namespace
