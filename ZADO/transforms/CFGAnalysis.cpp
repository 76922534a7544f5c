//===- CFGAnalysis.cpp - Predecessors in structured control flow ----------===//
//
// Both views ask the successor queries with no known constant, so a node
// whose entry depends on a condition reports every region it may enter.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/CFGAnalysis.h"

#include "mlir/IR/Operation.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"

#include <limits>

using namespace mlir;
using namespace V::HLCF;

namespace {
/// One null constant per operand of \p op.
SmallVector<Attribute> unknownOperands(Operation *op) {
  return SmallVector<Attribute>(op->getNumOperands(), Attribute());
}
} // namespace

CFGAnalysis::Key CFGAnalysis::getKey(Operation *node,
                                     std::optional<unsigned> region) {
  return {node, region.value_or(std::numeric_limits<unsigned>::max())};
}

CFGAnalysis::CFGAnalysis(Operation *anchor) {
  // Post-order: the terminators inside a node are recorded before the node.
  anchor->walk<WalkOrder::PostOrder>([&](Operation *op) {
    if (auto node = dyn_cast<ControlFlowNode>(op)) {
      predecessors.try_emplace(getKey(op, std::nullopt));
      for (unsigned region = 0, e = op->getNumRegions(); region < e; ++region)
        predecessors.try_emplace(getKey(op, region));
      SmallVector<ControlFlowSuccessor> successors;
      node.getEntrySuccessors(unknownOperands(op), successors);
      for (const ControlFlowSuccessor &successor : successors)
        predecessors[getKey(op, successor.region)].push_back(op);
      return;
    }
    auto terminator = dyn_cast<ControlFlowTerminator>(op);
    if (!terminator)
      return;
    Operation *target = findEnclosingOp(terminator);
    if (!target || !isa<ControlFlowNode>(target))
      return;
    SmallVector<ControlFlowSuccessor> successors;
    terminator.getSuccessors(unknownOperands(op), successors);
    for (const ControlFlowSuccessor &successor : successors)
      predecessors[getKey(target, successor.region)].push_back(op);
  });
}

const CFGAnalysis::PredecessorList *
CFGAnalysis::getPredecessors(const ControlFlowPoint &point) const {
  ControlFlowNode node = point.node;
  auto it = predecessors.find(getKey(node.getOperation(), point.region));
  return it == predecessors.end() ? nullptr : &it->second;
}

ControlFlowTree V::HLCF::buildControlFlowTree(ControlFlowNode root) {
  ControlFlowTree tree;
  // The indices of the nodes on the path from the root to the node visited.
  SmallVector<unsigned> path;

  auto visit = [&](auto &self, ControlFlowNode node) -> void {
    path.push_back(tree.nodes.size());
    tree.nodes.push_back(node);
    Operation *op = node.getOperation();
    for (Region &region : op->getRegions())
      for (Block &block : region) {
        if (block.empty())
          continue;
        Operation *last = &block.back();
        auto terminator = dyn_cast<ControlFlowTerminator>(last);
        if (!terminator || last->hasTrait<OpTrait::ReturnLike>())
          continue;
        ControlFlowTree::TerminatorEntry entry{last, std::nullopt, {}};
        for (unsigned index : llvm::reverse(path))
          if (terminator.isTarget(tree.nodes[index].getOperation())) {
            entry.target = index;
            break;
          }
        terminator.getSuccessors(unknownOperands(last), entry.successors);
        tree.terminators.push_back(std::move(entry));
      }
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          if (auto child = dyn_cast<ControlFlowNode>(&nested))
            self(self, child);
    path.pop_back();
  };
  visit(visit, root);
  return tree;
}
