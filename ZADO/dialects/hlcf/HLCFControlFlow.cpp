//===- HLCFControlFlow.cpp - hlcf as control-flow nodes and terminators ---===//
//
// Where control goes from each hlcf operation, narrowed by the constants
// that are known. The structured control-flow check of a function asks these
// before the operations themselves are verified, so every answer here holds
// up on an operation whose shape its own checks will still reject: a region
// or operand that is missing yields no successor instead of a crash.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"

using namespace mlir;
using namespace V::HLCF;

bool V::HLCF::matchesLabel(Operation *op, StringAttr label) {
  auto loop = dyn_cast_or_null<LoopOp>(op);
  return loop && (!label || label == loop.getLabelAttr());
}

LoopOp V::HLCF::findTargetLoop(Operation *terminator, StringAttr label) {
  for (auto loop = terminator->getParentOfType<LoopOp>(); loop;
       loop = loop->getParentOfType<LoopOp>())
    if (matchesLabel(loop, label))
      return loop;
  return nullptr;
}

namespace {

/// The known condition or index among the constant operands.
std::optional<bool> getTruthAt(ArrayRef<Attribute> constants,
                               unsigned index = 0) {
  return index < constants.size() ? getKnownTruth(constants[index])
                                  : std::nullopt;
}

std::optional<int64_t> getIntegerAt(ArrayRef<Attribute> constants,
                                    unsigned index) {
  return index < constants.size() ? getKnownInteger(constants[index])
                                  : std::nullopt;
}

/// The arguments of the entry block of region \p index; empty when the
/// region or its block is missing.
ValueRange getEntryArguments(Operation *op, unsigned index) {
  if (index >= op->getNumRegions() || op->getRegion(index).empty())
    return {};
  return op->getRegion(index).front().getArguments();
}

/// The inputs of a node whose regions take no arguments.
ValueRange getBranchInputs(Operation *op, std::optional<unsigned> region) {
  if (!region)
    return op->getResults();
  return {};
}

/// The inputs of a loop: its body's arguments for any region.
ValueRange getLoopInputs(Operation *op, std::optional<unsigned> region) {
  if (!region)
    return op->getResults();
  return getEntryArguments(op, 0);
}

} // namespace

//===----------------------------------------------------------------------===//
// Nodes
//===----------------------------------------------------------------------===//

void IfOp::getEntrySuccessors(ArrayRef<Attribute> constOperands,
                              SmallVectorImpl<ControlFlowSuccessor> &successors) {
  if (getNumRegions() != 2)
    return;
  if (std::optional<bool> truth = getTruthAt(constOperands)) {
    successors.push_back(ControlFlowSuccessor::toRegion(*truth ? 0 : 1));
    return;
  }
  successors.push_back(ControlFlowSuccessor::toRegion(0));
  successors.push_back(ControlFlowSuccessor::toRegion(1));
}

ValueRange IfOp::getSuccessorInputs(std::optional<unsigned> region) {
  return getBranchInputs(*this, region);
}

void ElifOp::getEntrySuccessors(ArrayRef<Attribute>,
                                SmallVectorImpl<ControlFlowSuccessor> &successors) {
  // A chain with no condition has no first condition region to enter; its
  // own check rejects it.
  if (getNumRegions() > 1)
    successors.push_back(ControlFlowSuccessor::toRegion(1));
}

ValueRange ElifOp::getSuccessorInputs(std::optional<unsigned> region) {
  if (!region)
    return getResults();
  return getEntryArguments(*this, *region);
}

void SwitchOp::getEntrySuccessors(
    ArrayRef<Attribute> constOperands,
    SmallVectorImpl<ControlFlowSuccessor> &successors) {
  if (std::optional<int64_t> index = getIntegerAt(constOperands, 0)) {
    unsigned target = 0;
    if (DenseI32ArrayAttr values = getCaseValuesAttr()) {
      const int32_t *found = llvm::find(values.asArrayRef(), *index);
      if (found != values.asArrayRef().end())
        target = found - values.asArrayRef().begin() + 1;
    }
    successors.push_back(ControlFlowSuccessor::toRegion(target));
    return;
  }
  for (unsigned region = 0, e = getNumRegions(); region < e; ++region)
    successors.push_back(ControlFlowSuccessor::toRegion(region));
}

ValueRange SwitchOp::getSuccessorInputs(std::optional<unsigned> region) {
  return getBranchInputs(*this, region);
}

void LoopOp::getEntrySuccessors(ArrayRef<Attribute>,
                                SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0, getOperands()));
}

ValueRange LoopOp::getSuccessorInputs(std::optional<unsigned> region) {
  return getLoopInputs(*this, region);
}

void ForOp::getEntrySuccessors(ArrayRef<Attribute> constOperands,
                               SmallVectorImpl<ControlFlowSuccessor> &successors) {
  if (getNumOperands() < 3)
    return;
  ValueRange carried = getOperands().drop_front(3);
  std::optional<int64_t> upper = getConstantInteger(getOperand(1));
  std::optional<int64_t> step = getConstantInteger(getOperand(2));
  std::optional<int64_t> first = getIntegerAt(constOperands, 3);
  if (upper && step && first) {
    bool entersBody = (*step > 0 && *first < *upper) ||
                      (*step < 0 && *upper < *first);
    if (entersBody)
      successors.push_back(ControlFlowSuccessor::toRegion(0, carried));
    else
      successors.push_back(ControlFlowSuccessor::toExit(getResults()));
    return;
  }
  successors.push_back(ControlFlowSuccessor::toRegion(0, carried));
  successors.push_back(ControlFlowSuccessor::toExit(getResults()));
}

ValueRange ForOp::getSuccessorInputs(std::optional<unsigned> region) {
  return getLoopInputs(*this, region);
}

/// The carried values are laid out as the induction value, the R values
/// that the loop returns, then the others. A new carried value joins both
/// groups of initial values, right after the returned ones and at the end.
void ForOp::appendOperands(ValueRange values) {
  unsigned position =
      std::min<unsigned>(4 + getNumResults(), (*this)->getNumOperands());
  (*this)->insertOperands(position, values);
  (*this)->insertOperands((*this)->getNumOperands(), values);
}

BlockArgument ForOp::addRegionArgument(Location loc, Type type, unsigned index,
                                       Region &region) {
  Block &entry = region.front();
  unsigned position =
      std::min<unsigned>(1 + getNumResults() + index, entry.getNumArguments());
  entry.insertArgument(position, type, loc);
  return entry.addArgument(type, loc);
}

//===----------------------------------------------------------------------===//
// Terminators
//===----------------------------------------------------------------------===//

bool BreakOp::isTarget(Operation *op) {
  return matchesLabel(op, getLabelAttr());
}

void BreakOp::getSuccessors(ArrayRef<Attribute>,
                            SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toExit(getOperands()));
}

bool ContinueOp::isTarget(Operation *op) {
  return matchesLabel(op, getLabelAttr());
}

void ContinueOp::getSuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0, getOperands()));
}

bool YieldOp::isTarget(Operation *op) {
  return isa<IfOp, SwitchOp, ElifOp>(op);
}

void YieldOp::getSuccessors(ArrayRef<Attribute>,
                            SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toExit(getOperands()));
}

bool ElifYieldOp::isTarget(Operation *op) { return isa<ElifOp>(op); }

/// The yield ends condition region c: its body is region c + 1, the next
/// condition region c + 2, or the else region after the last condition.
void ElifYieldOp::getSuccessors(
    ArrayRef<Attribute> constOperands,
    SmallVectorImpl<ControlFlowSuccessor> &successors) {
  Operation *chain = (*this)->getParentOp();
  if (!isa_and_nonnull<ElifOp>(chain))
    return;
  unsigned numRegions = chain->getNumRegions();
  unsigned condition = (*this)->getParentRegion()->getRegionNumber();
  unsigned body = condition + 1;
  unsigned next = condition + 2 < numRegions ? condition + 2 : 0;
  ValueRange args = getArgs();
  std::optional<bool> truth = getTruthAt(constOperands);
  if (body < numRegions && truth.value_or(true))
    successors.push_back(ControlFlowSuccessor::toRegion(body, args));
  if (!truth.value_or(false))
    successors.push_back(ControlFlowSuccessor::toRegion(next, args));
}

bool ForYieldOp::isTarget(Operation *op) { return isa<ForOp>(op); }

void ForYieldOp::getSuccessors(
    ArrayRef<Attribute> constOperands,
    SmallVectorImpl<ControlFlowSuccessor> &successors) {
  auto loop = dyn_cast_or_null<ForOp>((*this)->getParentOp());
  ArrayRef<int32_t> sizes = getProperties().operandSegmentSizes;
  int64_t total = 0;
  for (int32_t size : sizes)
    total += size;
  // Until its own checks have run, the segments may not cover the operands.
  if (!loop || loop->getNumOperands() < 3 || total != getNumOperands() ||
      llvm::any_of(sizes, [](int32_t size) { return size < 0; }))
    return;
  ValueRange all = getOperands();
  ValueRange retvals = getRetvals();

  std::optional<int64_t> next = getIntegerAt(constOperands, 0);
  std::optional<int64_t> upper = getConstantInteger(loop->getOperand(1));
  std::optional<int64_t> step = getConstantInteger(loop->getOperand(2));
  ForLoopBoundCmpPredicateAttr predicate = loop.getCmpPredicateTypeAttr();
  ForLoopIndVarComputeAttr compute = loop.getIndVarComputeTypeAttr();
  if (!next || !upper || !step || !predicate || !compute) {
    successors.push_back(ControlFlowSuccessor::toRegion(0, all));
    successors.push_back(ControlFlowSuccessor::toExit(retvals));
    return;
  }
  bool add = compute.getValue() == ForLoopIndVarCompute::add;
  bool inclusive = predicate.getValue() == ForLoopBoundCmpPredicate::sge ||
                   predicate.getValue() == ForLoopBoundCmpPredicate::sle;
  bool continues =
      (*step > 0 && (add ? *next < *upper : *next > *upper)) ||
      (*step < 0 && (add ? *next > *upper : *next < *upper)) ||
      (*next == *upper && inclusive);
  if (continues)
    successors.push_back(ControlFlowSuccessor::toRegion(0, all));
  else
    successors.push_back(ControlFlowSuccessor::toExit(retvals));
}

/// A new carried value is returned and carried on: it joins both the
/// returned group and the other carried values.
void ForYieldOp::appendOperands(ValueRange values) {
  getRetvalsMutable().append(values);
  getIterargsMutable().append(values);
}
