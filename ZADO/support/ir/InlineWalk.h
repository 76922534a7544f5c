//===- InlineWalk.h - Operation walks with the visitor in line -*- C++ -*-===//
//
// mlir::Operation::walk calls its callback through a function_ref at every
// operation. The passes that visit every operation of every body several
// times (lower-lit's rewrites, the elaborator's finishing walks, the front
// end's module cleanup) take the same walk with the visitor called in line.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_INLINEWALK_H
#define ZADO_SUPPORT_IR_INLINEWALK_H

#include "mlir/IR/Operation.h"
#include "mlir/IR/Visitors.h"
#include "llvm/ADT/STLExtras.h"

#include <type_traits>

namespace V {

/// Operation::walk of \p op in \p Order, taken as the walk takes it: the
/// operations of each block in turn, each fetched before the one before it
/// is visited (so a visitor may erase the operation it visits in
/// post-order, or in pre-order when it skips it). \p visit returns nothing
/// or a walk result: in pre-order a skipped operation is not walked into,
/// and an interrupt ends the walk, which then returns it.
template <mlir::WalkOrder Order, typename VisitFn>
mlir::WalkResult walkInLine(mlir::Operation *op, VisitFn &visit) {
  auto visitOne = [&](mlir::Operation *visited) -> mlir::WalkResult {
    if constexpr (std::is_void_v<std::invoke_result_t<VisitFn &,
                                                       mlir::Operation *>>) {
      visit(visited);
      return mlir::WalkResult::advance();
    } else {
      return visit(visited);
    }
  };
  if constexpr (Order == mlir::WalkOrder::PreOrder) {
    mlir::WalkResult result = visitOne(op);
    if (result.wasSkipped())
      return mlir::WalkResult::advance();
    if (result.wasInterrupted())
      return mlir::WalkResult::interrupt();
  }
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &nested : llvm::make_early_inc_range(block))
        if (walkInLine<Order>(&nested, visit).wasInterrupted())
          return mlir::WalkResult::interrupt();
  if constexpr (Order == mlir::WalkOrder::PostOrder) {
    mlir::WalkResult result = visitOne(op);
    if (result.wasInterrupted())
      return mlir::WalkResult::interrupt();
  }
  return mlir::WalkResult::advance();
}

/// Whether an operation of one of the kinds \p OpTs is nested in \p op. A
/// walk would call back for every operation of every body; this looks at
/// each operation's kind and enters only those with regions.
template <typename... OpTs> bool nestsOperationOf(mlir::Operation *op) {
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &nested : block)
        if (llvm::isa<OpTs...>(nested) ||
            (nested.getNumRegions() != 0 && nestsOperationOf<OpTs...>(&nested)))
          return true;
  return false;
}

} // namespace V

#endif // ZADO_SUPPORT_IR_INLINEWALK_H
