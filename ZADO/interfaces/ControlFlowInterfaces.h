//===- ControlFlowInterfaces.h - Structured control flow --------*- C++ -*-===//
//
// ControlFlowNode and ControlFlowTerminator, the successor record they
// exchange, and the structured control-flow checks that their traits and the
// function-like trait run. Operations of every dialect implement them, so
// they live below the dialects.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_CONTROLFLOWINTERFACES_H
#define ZADO_INTERFACES_CONTROLFLOWINTERFACES_H

#include "mlir/IR/OpDefinition.h"

#include <optional>

namespace V::HLCF {

/// One possible transfer of control: into a region of the node (for a
/// terminator: of its target node), or to the node's exit when `region` is
/// absent, forwarding `values`, one per input of the successor.
struct ControlFlowSuccessor {
  std::optional<unsigned> region;
  mlir::ValueRange values;

  static ControlFlowSuccessor toRegion(unsigned region,
                                       mlir::ValueRange values = {}) {
    return {region, values};
  }
  static ControlFlowSuccessor toExit(mlir::ValueRange values = {}) {
    return {std::nullopt, values};
  }
};

/// The check of every control-flow node: no region without blocks, no block
/// without operations.
llvm::LogicalResult verifyNonEmptyRegions(mlir::Operation *op);
/// The check of every control-flow terminator: it stands in a control-flow
/// node, or it returns from (or ends) a function-like operation.
llvm::LogicalResult verifyControlFlowTerminator(mlir::Operation *op);
/// The check of every function-like operation: every terminator of the
/// structured control flow in its body has a target, and every transfer
/// forwards as many values, of the same types, as its successor takes.
llvm::LogicalResult verifyControlFlowRoot(mlir::Operation *op);

} // namespace V::HLCF

#include "ZADO/interfaces/ControlFlowInterfaces.h.inc"

namespace V::HLCF {

/// The target of \p terminator: the first operation, from its parent
/// outward, that it accepts; null when there is none.
mlir::Operation *findEnclosingOp(ControlFlowTerminator terminator);

/// Whether \p user, which lies in the parent region of \p def or below it,
/// sits inside an operation that is not a control-flow node between itself
/// and \p def's parent operation. Values threaded through control flow can
/// follow a user only through nodes; any other region-holding operation may
/// run its regions any number of times, or elsewhere.
bool crossesNonControlFlowRegion(mlir::Operation *def, mlir::Operation *user);

} // namespace V::HLCF

#endif // ZADO_INTERFACES_CONTROLFLOWINTERFACES_H
