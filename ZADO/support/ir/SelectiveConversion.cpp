//===- SelectiveConversion.cpp - A partial conversion of what can change --===//

#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Threading.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;

/// Whether the conversion could change \p op itself: it is not legal, and
/// it is illegal (a failure to report) or a pattern may match it.
static bool mayChange(Operation *op, const ConversionTarget &target,
                      const FrozenRewritePatternSet &patterns) {
  if (target.isLegal(op))
    return false;
  if (target.isIllegal(op) || !patterns.getMatchAnyOpNativePatterns().empty() ||
      patterns.getPDLByteCode())
    return true;
  return patterns.getOpSpecificNativePatterns().count(op->getName()) != 0;
}

LogicalResult
V::applyPartialConversionWhereNeeded(ModuleOp module, const ConversionTarget &target,
                                     const FrozenRewritePatternSet &patterns) {
  if (mayChange(module, target, patterns))
    return applyPartialConversion(module, target, patterns);
  SmallVector<Operation *> topLevel;
  for (Operation &op : *module.getBody())
    topLevel.push_back(&op);
  // Only reads: the target's tables, its legality callbacks and the IR.
  SmallVector<char> needed(topLevel.size(), 0);
  parallelFor(module.getContext(), 0, topLevel.size(), [&](size_t index) {
    needed[index] = topLevel[index]
                        ->walk([&](Operation *op) {
                          return mayChange(op, target, patterns)
                                     ? WalkResult::interrupt()
                                     : WalkResult::advance();
                        })
                        .wasInterrupted();
  });
  SmallVector<Operation *> converted;
  for (auto [op, need] : llvm::zip_equal(topLevel, needed))
    if (need)
      converted.push_back(op);
  if (converted.empty())
    return success();
  return applyPartialConversion(converted, target, patterns);
}
