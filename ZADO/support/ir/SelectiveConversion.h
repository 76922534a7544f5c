//===- SelectiveConversion.h - A partial conversion of what can change ----===//
//
// A lowering pass over a whole module often has little to convert: the
// program holds no closure, no debug information, few global operations.
// MLIR's partial conversion still legalizes every operation of the module,
// one by one on one thread, at the cost of a pattern lookup and a legality
// query each. Here the module's top-level operations are first scanned in
// parallel for the operations the conversion could change, and only those
// are converted, each with what it holds, in module order, on the calling
// thread.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_SELECTIVECONVERSION_H
#define ZADO_SUPPORT_SELECTIVECONVERSION_H

#include "mlir/IR/Value.h"
#include "mlir/IR/Visitors.h"
#include "mlir/Support/LLVM.h"

#include "llvm/ADT/SmallVector.h"

#include <utility>

namespace mlir {
class ConversionTarget;
class FrozenRewritePatternSet;
class MLIRContext;
class ModuleOp;
class Operation;
} // namespace mlir

namespace V {

/// Has the effect of `applyPartialConversion(module, target, patterns)`.
/// An operation can change only when the target does not call it legal and
/// it is illegal or some pattern may match it; the outermost such operations
/// are converted, with everything nested in them, and the rest is left out,
/// which the whole conversion would leave as it is too (it converts only
/// what it collected before its first rewrite, and a pattern rewrites its
/// own operation and what it creates). The module is converted whole when
/// its own operation can change.
mlir::LogicalResult
applyPartialConversionWhereNeeded(mlir::ModuleOp module,
                                  const mlir::ConversionTarget &target,
                                  const mlir::FrozenRewritePatternSet &patterns);

/// Visits \p op and everything it holds in the order a conversion collects
/// them: `op->walk<WalkOrder::PreOrder, ForwardDominanceIterator<>>`, the
/// callback's `skip` leaving out what an operation holds and `interrupt`
/// ending the walk. MLIR's iterator runs a depth-first search over the
/// successors of every region's blocks, with a visited set and a stack made
/// for each region; a region of one block, nearly every region before
/// control flow is lowered, is walked here directly: that search visits
/// its entry block alone, as no other block is there to reach. With
/// \p unreached, what lies in the blocks that search does not reach is
/// then walked with it, after each region's reached blocks: the conversion
/// never visits those, but what they hold may decide how it runs.
mlir::WalkResult walkInConversionOrder(
    mlir::Operation *op,
    llvm::function_ref<mlir::WalkResult(mlir::Operation *)> callback,
    llvm::function_ref<mlir::WalkResult(mlir::Operation *)> unreached = {});

/// Gives every registered operation of the dialect named \p dialect, one
/// that \p target declares legal (\p legal) or illegal as a whole, that
/// action as its own. A conversion asks for the legality of every operation
/// it visits, some several times; an operation the target does not name is
/// looked up by its dialect's name, hashed for each query. Called before
/// the target names single operations, which override it as they override
/// the dialect, so the target's answers stay the same.
void declareDialectOperations(mlir::ConversionTarget &target,
                              mlir::MLIRContext *context,
                              llvm::StringRef dialect, bool legal);

/// The same for a dialect whose operations the target does not name and
/// leaves to \p legality, the rule it gives unknown operations.
void declareDialectOperations(
    mlir::ConversionTarget &target, mlir::MLIRContext *context,
    llvm::StringRef dialect, bool (*legality)(mlir::Operation *));

/// Calls \p declare with every registered operation of the dialect named
/// \p dialect, for a target that declares them one by one with rules of
/// its own.
void forEachDialectOperation(
    mlir::MLIRContext *context, llvm::StringRef dialect,
    llvm::function_ref<void(mlir::RegisteredOperationName)> declare);

/// Folds found before a conversion, on the IR as it was, made as a
/// conversion with rollback makes them: each operation's results are
/// replaced, in order, each use by the value its replacement ends at (a
/// fold's value may be the result of an operation folded before it), then
/// the operations are erased, the last first.
void replaceFoldedOperations(
    llvm::ArrayRef<std::pair<mlir::Operation *, llvm::SmallVector<mlir::Value, 1>>>
        folds);

} // namespace V

#endif // ZADO_SUPPORT_SELECTIVECONVERSION_H
