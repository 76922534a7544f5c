//===- CanonicalizeLoweredFunctions.cpp - canonicalize on llvm.func -------===//
//
// MLIR's `canonicalize`, with its options, name and textual form, for the
// functions of a module lowered to the LLVM dialect. The greedy driver sets
// up a pattern applicator for every function it rewrites, and that set-up
// costs with the number of operations that have patterns: here, patterns
// for every operation of every loaded dialect. A function that holds only
// operations of the LLVM and debuginfo dialects gets the patterns rooted at
// their operations, in the same order: the patterns, folds and constant
// materialisations of those dialects create operations of those dialects
// only, so no other pattern could ever match. Any other function gets them
// all.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/Passes.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"

namespace mlir {
#define GEN_PASS_DEF_CANONICALIZER
#include "mlir/Transforms/Passes.h.inc"
} // namespace mlir

using namespace mlir;

namespace {

/// The dialect that lowered functions hold besides LLVM's, until
/// convert-debuginfo-to-llvm.
constexpr llvm::StringLiteral kDebugInfoDialect = "debuginfo";

struct CanonicalizeLoweredFunctions
    : public impl::CanonicalizerBase<CanonicalizeLoweredFunctions> {
  explicit CanonicalizeLoweredFunctions(const GreedyRewriteConfig &config)
      : config(config) {
    topDownProcessingEnabled = config.getUseTopDownTraversal();
    regionSimplifyLevel = config.getRegionSimplificationLevel();
    maxIterations = config.getMaxIterations();
    maxNumRewrites = config.getMaxNumRewrites();
  }

  LogicalResult initialize(MLIRContext *context) override {
    config.setUseTopDownTraversal(topDownProcessingEnabled);
    config.setRegionSimplificationLevel(regionSimplifyLevel);
    config.setMaxIterations(maxIterations);
    config.setMaxNumRewrites(maxNumRewrites);
    llvmDialect = context->getLoadedDialect<LLVM::LLVMDialect>();
    debugInfoDialect = context->getLoadedDialect(kDebugInfoDialect);

    auto collect = [&](RewritePatternSet &patterns) {
      for (Dialect *dialect : context->getLoadedDialects())
        dialect->getCanonicalizationPatterns(patterns);
      for (RegisteredOperationName op : context->getRegisteredOperations())
        op.getCanonicalizationPatterns(patterns, context);
    };
    RewritePatternSet all(context);
    collect(all);
    // A pattern cannot be copied: the lowered set collects them again and
    // keeps, in order, those rooted at an operation of the two dialects.
    // A pattern rooted at an interface, a trait or any operation may come
    // from any dialect and create its operations: with one of those, or
    // with PDL patterns, every function gets them all.
    RewritePatternSet again(context);
    collect(again);
    RewritePatternSet lowered(context);
    bool rootless = static_cast<bool>(again.getPDLPatterns().getModule());
    for (std::unique_ptr<RewritePattern> &pattern : again.getNativePatterns()) {
      std::optional<OperationName> root = pattern->getRootKind();
      rootless |= !root;
      if (root && isLoweredDialect(root->getDialect()))
        lowered.add(std::move(pattern));
    }

    allPatterns = std::make_shared<FrozenRewritePatternSet>(
        std::move(all), disabledPatterns, enabledPatterns);
    if (!rootless)
      loweredPatterns = std::make_shared<FrozenRewritePatternSet>(
          std::move(lowered), disabledPatterns, enabledPatterns);
    return success();
  }

  void runOnOperation() override {
    Operation *root = getOperation();
    bool onlyLowered = loweredPatterns &&
                       !root
                            ->walk([&](Operation *op) {
                              return isLoweredDialect(op->getDialect())
                                         ? WalkResult::advance()
                                         : WalkResult::interrupt();
                            })
                            .wasInterrupted();
    LogicalResult converged = applyPatternsGreedily(
        root, onlyLowered ? *loweredPatterns : *allPatterns,
        config);
    // Canonicalization is best-effort: not converging fails only a test.
    if (testConvergence && failed(converged))
      signalPassFailure();
  }

private:
  bool isLoweredDialect(Dialect *dialect) const {
    return dialect && (dialect == llvmDialect || dialect == debugInfoDialect);
  }

  GreedyRewriteConfig config;
  Dialect *llvmDialect = nullptr;
  Dialect *debugInfoDialect = nullptr;
  std::shared_ptr<const FrozenRewritePatternSet> allPatterns;
  std::shared_ptr<const FrozenRewritePatternSet> loweredPatterns;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createCanonicalizeLoweredFunctionsPass(
    const GreedyRewriteConfig &config) {
  return std::make_unique<CanonicalizeLoweredFunctions>(config);
}
