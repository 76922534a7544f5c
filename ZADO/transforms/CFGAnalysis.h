//===- CFGAnalysis.h - Predecessors in structured control flow --*- C++ -*-===//
//
// Two read-only views of the structured control flow that ControlFlowNode
// and ControlFlowTerminator describe. CFGAnalysis lists, for every point
// control can reach (a region entry or the exit of a node), the operations
// that may transfer control there; passes that thread values through the
// control flow ask it which terminators must carry them. The control-flow
// tree records the nodes below one root in pre-order with every terminator
// and the node it targets, for the lowering of structured control flow into
// blocks and branches.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_CFGANALYSIS_H
#define ZADO_TRANSFORMS_CFGANALYSIS_H

#include "ZADO/interfaces/ControlFlowInterfaces.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace V::HLCF {

/// A place that control can reach: the entry of region `region` of `node`,
/// or the node's exit when `region` is absent.
struct ControlFlowPoint {
  ControlFlowNode node;
  std::optional<unsigned> region;

  bool operator==(const ControlFlowPoint &other) const {
    return node == other.node && region == other.region;
  }
};

/// The operations that may transfer control to each point, computed for an
/// anchor operation and cached by MLIR's analysis manager.
///
/// Every node nested in the anchor has an entry for its exit and for each of
/// its regions, possibly empty; a point of a node outside the anchor has one
/// only when a terminator inside the anchor reaches it. Predecessors are the
/// node itself (it enters the region, or skips to its exit) and the
/// terminators that reach the point; the terminators inside a node come
/// before the node. The lists are keyed by operation identity and never
/// updated: a pass that keeps the analysis while it replaces nodes leaves
/// them stale.
class CFGAnalysis {
public:
  using PredecessorList = llvm::SmallVector<mlir::Operation *, 6>;

  explicit CFGAnalysis(mlir::Operation *anchor);

  /// The predecessors of \p point; null when the point has no entry.
  const PredecessorList *getPredecessors(const ControlFlowPoint &point) const;

private:
  /// The region index of a point, with the exit as the largest index.
  using Key = std::pair<mlir::Operation *, unsigned>;
  static Key getKey(mlir::Operation *node, std::optional<unsigned> region);

  llvm::DenseMap<Key, PredecessorList> predecessors;
};

/// The nodes below one root in pre-order (the root at index 0) and the
/// terminators that end their blocks.
struct ControlFlowTree {
  struct TerminatorEntry {
    mlir::Operation *terminator;
    /// The index in `nodes` of the innermost node on the path from the root
    /// that the terminator targets; absent when none is.
    std::optional<unsigned> target;
    llvm::SmallVector<ControlFlowSuccessor, 1> successors;
  };

  llvm::SmallVector<ControlFlowNode, 3> nodes;
  /// The entries of a node come before those of the nodes nested in it.
  /// Return-like terminators have none.
  llvm::SmallVector<TerminatorEntry, 1> terminators;
};

/// Builds the tree of \p root. Nodes reachable only through an operation
/// that is not a node are left out, with their terminators.
ControlFlowTree buildControlFlowTree(ControlFlowNode root);

} // namespace V::HLCF

#endif // ZADO_TRANSFORMS_CFGANALYSIS_H
