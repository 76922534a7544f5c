//===- HLCFInterpreter.cpp - hlcf at compile time -------------------------===//
//
// The hooks through which the compile-time interpreter runs hlcf. They do no
// arithmetic: from the compile-time values of the operands they decide where
// control goes and tell the interpreter, which keeps all state. A loop runs
// by entering its body, re-entering it at each hlcf.continue and leaving it
// at an hlcf.break; the hooks count no iterations.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

using namespace mlir;
using namespace V::HLCF;
using V::InterpreterBase;
using V::InterpretResult;

// Every hook calls this before it asks the interpreter to move, so a hook that fails leaves
// control where it was.
static InterpretResult fail(Operation *op, const char *message) {
  return InterpretResult::failure(op->getLoc(),
                                  V::ErrorOrSuccess::staticError(message));
}

/// The truth of the condition, operand 0; empty when it is not known.
static std::optional<bool> getConditionTruth(ArrayRef<Attribute> operands) {
  return operands.empty() ? std::nullopt : getKnownTruth(operands.front());
}

InterpretResult IfOp::interpret(ArrayRef<Attribute> operands,
                                 InterpreterBase &interpreter) {
  std::optional<bool> condition = getConditionTruth(operands);
  if (!condition)
    return fail(*this, "non-constant condition");
  // The regions of an if take no arguments, hence the empty list.
  interpreter.enterRegion(*condition ? getThenRegion() : getElseRegion(), {});
  return InterpretResult::success();
}

InterpretResult ElifOp::interpret(ArrayRef<Attribute> operands,
                                   InterpreterBase &interpreter) {
  // Verification guarantees a first condition region.
  if (getNumRegions() < 2)
    return fail(*this, "elif chain without conditions");
  // Region 0 is the else region, so the chain starts at region 1. From there the yield that ends
  // each condition region picks the next step.
  interpreter.enterRegion((*this)->getRegion(1), operands);
  return InterpretResult::success();
}

InterpretResult ElifYieldOp::interpret(ArrayRef<Attribute> operands,
                                        InterpreterBase &interpreter) {
  std::optional<bool> condition = getConditionTruth(operands);
  if (!condition)
    return fail(*this, "non-constant condition in elif chain.");
  Operation *chain = (*this)->getParentOp();
  unsigned numRegions = chain->getNumRegions();
  unsigned region = (*this)->getParentRegion()->getRegionNumber();
  // With two conditions the regions are 0 else, 1 condition, 2 body, 3 condition, 4 body. A yield
  // in region 1 goes to 2 when true and to 3 when false; in region 3 it goes to 4 when true, and
  // when false to 0, since 5 is past the end.
  unsigned target = *condition                ? region + 1
                    : region + 2 < numRegions ? region + 2
                                              : 0;
  // Only the true branch can get here: the false branch falls back to region 0. It happens when
  // the last condition region has no body after it, a shape that ElifOp::verify rejects.
  if (target >= numRegions)
    return fail(*this, "elif chain without a body for its condition");
  // The first operand is the condition itself; the rest become the arguments of the region
  // entered. The list cannot be empty, or the condition would have been unknown.
  interpreter.enterRegion(chain->getRegion(target), operands.drop_front());
  return InterpretResult::success();
}

InterpretResult SwitchOp::interpret(ArrayRef<Attribute> operands,
                                     InterpreterBase &interpreter) {
  std::optional<int64_t> index =
      operands.empty() ? std::nullopt : getKnownInteger(operands.front());
  if (!index)
    return fail(*this, "non-constant switch index");
  // Region 0 is the default and case i owns region i + 1. With case values 2 and 5, index 5 is
  // found at position 1 and enters region 2, while index 7 matches nothing and keeps 0.
  unsigned target = 0;
  for (auto [position, caseValue] : llvm::enumerate(getCaseValues())) {
    if (caseValue == *index) {
      target = position + 1;
      break;
    }
  }
  interpreter.enterRegion((*this)->getRegion(target), {});
  return InterpretResult::success();
}

InterpretResult LoopOp::interpret(ArrayRef<Attribute> operands,
                                   InterpreterBase &interpreter) {
  // The initial values become the body's arguments. The hook returns at once; later rounds start
  // from ContinueOp::interpret.
  interpreter.enterRegion(getBody(), operands);
  return InterpretResult::success();
}

InterpretResult ForOp::interpret(ArrayRef<Attribute> operands,
                                  InterpreterBase &interpreter) {
  // Operands 0 to 2 are the lower bound, upper bound and step, which the body does not receive.
  // Its arguments start at operand 3, the initial induction value.
  interpreter.enterRegion(getBody(), operands.drop_front(3));
  return InterpretResult::success();
}

InterpretResult BreakOp::interpret(ArrayRef<Attribute> operands,
                                    InterpreterBase &interpreter) {
  // The search goes outward past any if, switch or hlcf.for in between, so a nested break leaves
  // the whole target loop in one step. Without a label the innermost hlcf.loop is taken.
  LoopOp loop = findTargetLoop(*this, getLabelAttr());
  if (!loop)
    return fail(*this, "break without a target loop");
  interpreter.exitOperation(loop, operands);
  return InterpretResult::success();
}

InterpretResult ContinueOp::interpret(ArrayRef<Attribute> operands,
                                       InterpreterBase &interpreter) {
  LoopOp loop = findTargetLoop(*this, getLabelAttr());
  if (!loop)
    return fail(*this, "continue without a target loop");
  // The operands replace the body's arguments for the next round, just as the initial values did
  // on entry.
  interpreter.enterRegion(loop.getBody(), operands);
  return InterpretResult::success();
}

InterpretResult YieldOp::interpret(ArrayRef<Attribute> operands,
                                    InterpreterBase &interpreter) {
  interpreter.exitOperation((*this)->getParentOp(), operands);
  return InterpretResult::success();
}
