//===- InterpreterTest.cpp - hlcf at compile time -------------------------===//
//
// The evaluation hooks of hlcf against an interpreter that records where
// they send control: which region is entered with which values, or which
// operation is left with which results.
//
//===----------------------------------------------------------------------===//

#include "HLCFTestBase.h"
#include "test/unit/interpreter/TestInterpreter.h"

using namespace mlir;
using namespace V::HLCF;
using namespace hlcf_test;

namespace {

/// An interpreter that records the last transfer of control.
struct RecordingInterpreter : V::testing::TestInterpreter {
  using TestInterpreter::TestInterpreter;
  void enterRegion(Region &region, ArrayRef<Attribute> given) override {
    entered = &region;
    left = nullptr;
    values.assign(given.begin(), given.end());
  }
  void exitOperation(Operation *op, ArrayRef<Attribute> given) override {
    left = op;
    entered = nullptr;
    values.assign(given.begin(), given.end());
  }

  Region *entered = nullptr;
  Operation *left = nullptr;
  SmallVector<Attribute> values;
};

class InterpreterTest : public HLCFTest {
protected:
  /// Runs \p op on \p operands through its handlers; the message of a
  /// failure, else "".
  std::string run(Operation *op, ArrayRef<Attribute> operands) {
    V::InterpreterOpHandlers handlers =
        cast<V::BytecodeInterpreterOpInterface>(op).getInterpreterHandlers();
    EXPECT_EQ(handlers.execute, handlers.executeInFrame);
    EXPECT_EQ(handlers.extraDataSize, 0u);
    V::InterpretResult result =
        handlers.executeInFrame(op, operands, nullptr, frame);
    if (result.succeeded())
      return "";
    EXPECT_EQ(result.getError().location, op->getLoc());
    return result.getError().getMessageText().str();
  }
  IntegerAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }

  RecordingInterpreter frame{&context, V::TargetInfoAttr()};
};

TEST_F(InterpreterTest, ConditionsChooseTheBranch) {
  parse(R"(
    %t = zado.param.constant: !zado.scalar<bool> = <true>
    %f = zado.param.constant: !zado.scalar<bool> = <false>
    %x = zado.param.constant: !zado.scalar<f32> = <"1">
    %m = zado.param.constant: !zado.simd<2, bool> = <<true, false>>
    %a = zado.param.constant: !zado.simd<2, si8> = <<1, 1>>
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>):
      hlcf.if %c { hlcf.yield } else { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto ifOp = find<IfOp>();
  struct Case {
    Attribute condition;
    Region *taken;
  } cases[] = {{constant(0), &ifOp.getThenRegion()},
               {constant(1), &ifOp.getElseRegion()},
               {constant(2), &ifOp.getElseRegion()},
               {constant(3), &ifOp.getElseRegion()},
               {constant(4), &ifOp.getThenRegion()}};
  for (const Case &c : cases) {
    EXPECT_EQ(run(ifOp, {c.condition}), "");
    EXPECT_EQ(frame.entered, c.taken);
    EXPECT_TRUE(frame.values.empty());
  }
  // Only a SIMD constant decides.
  frame.entered = nullptr;
  EXPECT_EQ(run(ifOp, {index(1)}), "non-constant condition");
  EXPECT_EQ(run(ifOp, {Attribute()}), "non-constant condition");
  EXPECT_EQ(frame.entered, nullptr);
}

TEST_F(InterpreterTest, SwitchEntersTheRegionOfTheEqualCase) {
  parse(R"(
    %t = zado.param.constant: !zado.scalar<bool> = <true>
    "test.f"() ({
    ^bb0(%i: index):
      hlcf.switch %i default { hlcf.yield } case 3 { hlcf.yield } case 7 { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto switchOp = find<SwitchOp>();
  for (auto [value, region] : {std::pair<int64_t, unsigned>{7, 2}, {3, 1}, {5, 0}}) {
    EXPECT_EQ(run(switchOp, {index(value)}), "");
    EXPECT_EQ(frame.entered, &switchOp->getRegion(region)) << value;
  }
  EXPECT_EQ(run(switchOp, {constant(0)}), "non-constant switch index");
}

TEST_F(InterpreterTest, ElifChainsRunConditionByCondition) {
  parse(R"(
    %t = zado.param.constant: !zado.scalar<bool> = <true>
    %f = zado.param.constant: !zado.scalar<bool> = <false>
    "test.f"() ({
    ^bb0(%c: !zado.scalar<bool>, %v: index):
      hlcf.elif { hlcf.elif.yield %c, %v : index } then (%x: index){ hlcf.yield } (%y: index){ hlcf.elif.yield %c } then { hlcf.yield } else { hlcf.yield }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto elif = find<ElifOp>();
  auto first = find<ElifYieldOp>(0), second = find<ElifYieldOp>(1);
  EXPECT_EQ(run(elif, {}), "");
  EXPECT_EQ(frame.entered, &elif->getRegion(1));
  // A false first condition moves on to the second, handing its values on.
  EXPECT_EQ(run(first, {constant(1), index(4)}), "");
  EXPECT_EQ(frame.entered, &elif->getRegion(3));
  EXPECT_EQ(frame.values, SmallVector<Attribute>{index(4)});
  EXPECT_EQ(run(first, {constant(0), index(4)}), "");
  EXPECT_EQ(frame.entered, &elif->getRegion(2));
  // After the last condition comes the else region.
  EXPECT_EQ(run(second, {constant(1)}), "");
  EXPECT_EQ(frame.entered, &elif->getRegion(0));
  EXPECT_EQ(run(second, {index(1)}), "non-constant condition in elif chain.");
  // The yield of a branch leaves the chain with its values as results.
  EXPECT_EQ(run(find<YieldOp>(), {}), "");
  EXPECT_EQ(frame.left, elif.getOperation());
}

TEST_F(InterpreterTest, LoopsAreEnteredRestartedAndLeft) {
  parse(R"(
    "test.f"() ({
    ^bb0(%a: index, %b: index):
      %r = hlcf.loop "outer" (%i = %a : index) -> index {
        %s = hlcf.loop (%j = %b : index) -> index {
          hlcf.break "outer" %j : index
        }
        hlcf.continue %s : index
      }
      hlcf.for [%a to %b step %a slt add] (%k = %a : index, %w = %b : index) {
        hlcf.for.yield [induction_var (%k : index)] [retvals ()] [iterargs (%w : index)]
      }
      "test.end"() : () -> ()
    }) : () -> ()
  )");
  auto outer = find<LoopOp>(0), inner = find<LoopOp>(1);
  EXPECT_EQ(run(outer, {index(1)}), "");
  EXPECT_EQ(frame.entered, &outer.getBody());
  EXPECT_EQ(frame.values, SmallVector<Attribute>{index(1)});
  // The labelled break skips the inner loop and leaves the outer one.
  EXPECT_EQ(run(find<BreakOp>(), {index(2)}), "");
  EXPECT_EQ(frame.left, outer.getOperation());
  EXPECT_EQ(frame.values, SmallVector<Attribute>{index(2)});
  // The continue restarts its loop's body with the values it hands.
  EXPECT_EQ(run(find<ContinueOp>(), {index(3)}), "");
  EXPECT_EQ(frame.entered, &outer.getBody());
  EXPECT_EQ(frame.values, SmallVector<Attribute>{index(3)});
  EXPECT_EQ(run(inner, {index(4)}), "");
  EXPECT_EQ(frame.entered, &inner.getBody());

  auto forOp = find<ForOp>();
  EXPECT_EQ(run(forOp, {index(0), index(9), index(1), index(0), index(5)}), "");
  EXPECT_EQ(frame.entered, &forOp.getBody());
  EXPECT_EQ(frame.values, (SmallVector<Attribute>{index(0), index(5)}));
}

} // namespace
