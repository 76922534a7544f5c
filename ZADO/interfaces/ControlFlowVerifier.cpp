//===- ControlFlowVerifier.cpp - Structured control-flow checks -----------===//
//
// The checks that the control-flow traits run. A node's own check and a
// terminator's own check look only at their neighbourhood; the check of a
// function-like root walks the tree of nodes below it and compares every
// transfer of control with the inputs of its successor. The root check runs
// before the operations of the body are verified, so every query it makes
// must be safe on operations that their own checks will still reject.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Operation.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"

#include "ZADO/interfaces/ControlFlowInterfaces.cpp.inc"
#include "ZADO/interfaces/FunctionLikeInterface.cpp.inc"

using namespace mlir;
using namespace V::HLCF;

LogicalResult V::HLCF::verifyNonEmptyRegions(Operation *op) {
  for (auto [index, region] : llvm::enumerate(op->getRegions())) {
    if (region.empty())
      return op->emitOpError("unexpected empty region #") << index;
    for (Block &block : region)
      if (block.empty())
        return op->emitOpError("unexpected empty block");
  }
  return success();
}

/// Only the name is known here: the zado dialect lies above this library.
static bool isZADOUnreachable(Operation *op) {
  return op->getName().getStringRef() == "zado.unreachable";
}

LogicalResult V::HLCF::verifyControlFlowTerminator(Operation *op) {
  Operation *parent = op->getParentOp();
  if (!parent)
    return op->emitOpError(
        "expected parent operation to be a control-flow operation");
  if (isa<ControlFlowNode>(parent))
    return success();
  bool endsFunction = op->hasTrait<OpTrait::ReturnLike>() ||
                      isZADOUnreachable(op);
  if (endsFunction && isa<V::ZADO::FunctionLike>(parent))
    return success();
  InFlightDiagnostic diag =
      op->emitOpError("expected parent operation to be a control-flow "
                      "operation but got '")
      << parent->getName() << "'";
  diag.attachNote(parent->getLoc()) << "see invalid parent here";
  return diag;
}

Operation *V::HLCF::findEnclosingOp(ControlFlowTerminator terminator) {
  for (Operation *op = terminator->getParentOp(); op; op = op->getParentOp())
    if (terminator.isTarget(op))
      return op;
  return nullptr;
}

bool V::HLCF::crossesNonControlFlowRegion(Operation *def, Operation *user) {
  Operation *stop = def->getParentOp();
  for (Operation *op = user->getParentOp(); op && op != stop;
       op = op->getParentOp())
    if (!llvm::isa<ControlFlowNode>(op))
      return true;
  return false;
}

//===----------------------------------------------------------------------===//
// The root check
//===----------------------------------------------------------------------===//

namespace {

/// Where a note about a region of \p owner points: its first operation, or
/// the owner itself when the region holds none.
Location getRegionNoteLoc(Operation *owner, unsigned region) {
  if (region < owner->getNumRegions()) {
    Region &target = owner->getRegion(region);
    if (!target.empty() && !target.front().empty())
      return target.front().front().getLoc();
  }
  return owner->getLoc();
}

/// Compares the forwarded values of \p successor with \p inputs, the values
/// that receive them; \p reporter carries the error, \p owner owns the
/// target.
LogicalResult verifyEdgeInputs(const ControlFlowSuccessor &successor,
                               ValueRange inputs, Operation *reporter,
                               Operation *owner) {
  ValueRange forwarded = successor.values;
  std::optional<InFlightDiagnostic> diag;
  if (forwarded.size() != inputs.size()) {
    diag.emplace(reporter->emitOpError("specifies ")
                 << forwarded.size() << " branch inputs but target expected "
                 << inputs.size());
  } else {
    for (auto [index, pair] :
         llvm::enumerate(llvm::zip_equal(forwarded, inputs))) {
      auto [value, input] = pair;
      if (value.getType() == input.getType())
        continue;
      diag.emplace(reporter->emitOpError("branch input #")
                   << index << " has type " << value.getType()
                   << " but target expected " << input.getType());
      break;
    }
  }
  if (!diag)
    return success();
  *diag << " along control-flow edge from here";
  if (successor.region)
    diag->attachNote(getRegionNoteLoc(owner, *successor.region))
        << "to beginning of region #" << *successor.region << " here";
  else
    diag->attachNote(owner->getLoc()) << "to end of parent operation here";
  return failure();
}

/// One walk over the structured control flow of a function-like root.
class ControlFlowRootVerifier {
public:
  explicit ControlFlowRootVerifier(Operation *root) : root(root) {}

  /// `op` as a control-flow node, or null. Whether an operation is one
  /// depends on its kind alone, and asking the kind searches its interfaces
  /// and then its dialect's; a body holds a few kinds over and over, and
  /// every operation of the function's own blocks is asked.
  ControlFlowNode asNode(Operation *op) {
    const ControlFlowNode::Concept *concept = nodeKinds.get(
        op->getName(), [&] { return NodeLookup::getInterfaceFor(op); });
    return concept ? ControlFlowNode(op, concept) : ControlFlowNode(nullptr);
  }

  LogicalResult verifyNode(ControlFlowNode node) {
    Operation *op = node.getOperation();
    stack.push_back(node);
    if (failed(verifyEntry(node)))
      return failure();
    for (Region &region : op->getRegions()) {
      for (Block &block : region) {
        if (block.empty() || !block.back().hasTrait<OpTrait::IsTerminator>()) {
          stack.pop_back();
          return success();
        }
        if (failed(verifyTerminator(&block.back())))
          return failure();
        for (Operation &nested : block)
          if (ControlFlowNode nestedNode = asNode(&nested))
            if (failed(verifyNode(nestedNode)))
              return failure();
      }
    }
    stack.pop_back();
    return success();
  }

private:
  LogicalResult verifyEntry(ControlFlowNode node) {
    Operation *op = node.getOperation();
    SmallVector<Attribute> unknown(op->getNumOperands());
    SmallVector<ControlFlowSuccessor> successors;
    node.getEntrySuccessors(unknown, successors);
    for (const ControlFlowSuccessor &successor : successors)
      if (failed(verifyEdgeInputs(successor,
                                  node.getSuccessorInputs(successor.region),
                                  op, op)))
        return failure();
    return success();
  }

  /// Checks the transfers of a block's terminator against its target among
  /// the enclosing nodes. Returns leave the function and are not examined.
  LogicalResult verifyTerminator(Operation *op) {
    auto terminator = dyn_cast<ControlFlowTerminator>(op);
    if (!terminator || op->hasTrait<OpTrait::ReturnLike>())
      return success();
    auto target = llvm::find_if(llvm::reverse(stack), [&](ControlFlowNode n) {
      return terminator.isTarget(n.getOperation());
    });
    if (target == stack.rend()) {
      InFlightDiagnostic diag =
          op->emitOpError("is not nested within a suitable parent operation");
      diag.attachNote(root->getLoc()) << "see control-flow root here";
      return diag;
    }
    SmallVector<Attribute> unknown(op->getNumOperands());
    SmallVector<ControlFlowSuccessor> successors;
    terminator.getSuccessors(unknown, successors);
    for (const ControlFlowSuccessor &successor : successors)
      if (failed(verifyEdgeInputs(successor,
                                  target->getSuccessorInputs(successor.region),
                                  op, target->getOperation())))
        return failure();
    return success();
  }

  /// Opens the interface's own lookup, which also asks the operation's
  /// dialect, as a cast does.
  struct NodeLookup : ControlFlowNode {
    using ControlFlowNode::getInterfaceFor;
  };

  Operation *root;
  /// The nodes between the root and the operation examined, outermost first.
  SmallVector<ControlFlowNode, 3> stack;
  V::KindSlots<const ControlFlowNode::Concept *> nodeKinds;
};

} // namespace

LogicalResult V::HLCF::verifyControlFlowRoot(Operation *op) {
  Region *body = cast<V::ZADO::FunctionLike>(op).getCallableRegion();
  if (!body)
    return success();
  ControlFlowRootVerifier verifier(op);
  for (Block &block : *body)
    for (Operation &nested : block)
      if (ControlFlowNode node = verifier.asNode(&nested))
        if (failed(verifier.verifyNode(node)))
          return failure();
  return success();
}
