//===- SelectiveConversion.cpp - A partial conversion of what can change --===//

#include "ZADO/support/ir/SelectiveConversion.h"

#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Iterators.h"
#include "mlir/IR/Operation.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/DialectConversion.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DepthFirstIterator.h"
#include "llvm/ADT/STLExtras.h"

using namespace mlir;

/// What the conversion would do with an operation.
enum class Reach { Leave, LeaveAll, Convert };

/// Whether the conversion could change \p op itself (it is not legal, and it
/// is illegal, a failure to report, or a pattern may match it), and whether
/// it looks into a legal one's regions at all.
static Reach reach(Operation *op, const ConversionTarget &target,
                   const FrozenRewritePatternSet &patterns) {
  if (std::optional<ConversionTarget::LegalOpDetails> legal = target.isLegal(op))
    return legal->isRecursivelyLegal ? Reach::LeaveAll : Reach::Leave;
  if (target.isIllegal(op) || !patterns.getMatchAnyOpNativePatterns().empty() ||
      patterns.getPDLByteCode() ||
      patterns.getOpSpecificNativePatterns().count(op->getName()))
    return Reach::Convert;
  return Reach::Leave;
}

WalkResult
V::walkInConversionOrder(Operation *op,
                         llvm::function_ref<WalkResult(Operation *)> callback,
                         llvm::function_ref<WalkResult(Operation *)> unreached) {
  WalkResult result = callback(op);
  if (result.wasSkipped())
    return WalkResult::advance();
  if (result.wasInterrupted())
    return WalkResult::interrupt();
  auto walkBlock = [&](Block &block) {
    for (Operation &nested : llvm::make_early_inc_range(block))
      if (walkInConversionOrder(&nested, callback, unreached).wasInterrupted())
        return false;
    return true;
  };
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    if (region.hasOneBlock()) {
      if (!walkBlock(region.front()))
        return WalkResult::interrupt();
      continue;
    }
    llvm::df_iterator_default_set<Block *> reached;
    for (Block *block : llvm::depth_first_ext(&region.front(), reached))
      if (!walkBlock(*block))
        return WalkResult::interrupt();
    if (!unreached)
      continue;
    for (Block &block : region) {
      if (reached.contains(&block))
        continue;
      for (Operation &nested : block)
        if (nested.walk(unreached).wasInterrupted())
          return WalkResult::interrupt();
    }
  }
  return WalkResult::advance();
}

namespace {
/// reach's answers that depend on an operation's kind alone, kept for the
/// kinds one worker meets. The target's entry for a kind is
/// copied out with its legality callback on each query, and a kind the
/// target does not name is looked up by its dialect's name, hashed; most
/// operations of a module are of a few kinds. Only a dynamic rule looks at
/// the operation, and only a legal one's regions ask whether it is
/// recursively legal: an operation of another kind, or a legal one without
/// regions, is answered here as reach would.
class KindReach {
public:
  KindReach(const ConversionTarget &target,
            const FrozenRewritePatternSet &patterns)
      : target(target), patterns(patterns),
        anyPatterns(!patterns.getMatchAnyOpNativePatterns().empty() ||
                    patterns.getPDLByteCode()) {}

  Reach operator()(Operation *op) {
    Kind kind =
        kinds.get(op->getName(), [&] { return classify(op->getName()); });
    switch (kind) {
    case Kind::Leave:
      return Reach::Leave;
    case Kind::Convert:
      return Reach::Convert;
    case Kind::Legal:
      if (op->getNumRegions() == 0)
        return Reach::Leave;
      [[fallthrough]];
    case Kind::AskTarget:
      return reach(op, target, patterns);
    }
    llvm_unreachable("every kind is handled");
  }

private:
  enum class Kind : uint8_t { AskTarget, Legal, Leave, Convert };

  Kind classify(OperationName name) const {
    std::optional<ConversionTarget::LegalizationAction> action =
        target.getOpAction(name);
    if (!action)
      return anyPatterns || patterns.getOpSpecificNativePatterns().count(name)
                 ? Kind::Convert
                 : Kind::Leave;
    switch (*action) {
    case ConversionTarget::LegalizationAction::Legal:
      return Kind::Legal;
    case ConversionTarget::LegalizationAction::Illegal:
      return Kind::Convert;
    case ConversionTarget::LegalizationAction::Dynamic:
      return Kind::AskTarget;
    }
    return Kind::AskTarget;
  }

  const ConversionTarget &target;
  const FrozenRewritePatternSet &patterns;
  bool anyPatterns;
  V::KindSlots<Kind, 64> kinds;
};
} // namespace

LogicalResult
V::applyPartialConversionWhereNeeded(ModuleOp module, const ConversionTarget &target,
                                     const FrozenRewritePatternSet &patterns) {
  switch (reach(module, target, patterns)) {
  case Reach::Convert:
    return applyPartialConversion(module, target, patterns);
  case Reach::LeaveAll:
    return success();
  case Reach::Leave:
    break;
  }
  SmallVector<Operation *> topLevel;
  for (Operation &op : *module.getBody())
    topLevel.push_back(&op);
  // The outermost operations that can change, in the order the whole
  // conversion reaches them (blocks in dominance order, none unreachable,
  // nothing inside a recursively legal operation); each is converted with
  // all it holds. The scan only reads: the target's tables, its legality
  // callbacks and the IR.
  SmallVector<SmallVector<Operation *, 1>> found(topLevel.size());
  // Each worker keeps the kinds it has met over the operations it scans.
  MLIRContext *context = module.getContext();
  size_t workers = getWorkerCount(context, topLevel.size());
  SmallVector<KindReach, 1> kindReaches;
  kindReaches.reserve(workers);
  for (size_t worker = 0; worker < workers; ++worker)
    kindReaches.emplace_back(target, patterns);
  runWorkers(context, topLevel.size(), workers, [&](size_t worker,
                                                    size_t index) {
    KindReach &kindReach = kindReaches[worker];
    walkInConversionOrder(topLevel[index], [&](Operation *op) {
      switch (kindReach(op)) {
      case Reach::Leave:
        return WalkResult::advance();
      case Reach::LeaveAll:
        return WalkResult::skip();
      case Reach::Convert:
        found[index].push_back(op);
        return WalkResult::skip();
      }
      llvm_unreachable("every reach is handled");
    });
  });
  SmallVector<Operation *> converted;
  for (const SmallVector<Operation *, 1> &ops : found)
    converted.append(ops.begin(), ops.end());
  if (converted.empty())
    return success();
  return applyPartialConversion(converted, target, patterns);
}

void V::forEachDialectOperation(
    MLIRContext *context, StringRef dialect,
    llvm::function_ref<void(RegisteredOperationName)> declare) {
  // Not MLIRContext::getRegisteredOperationsByDialect: in MLIR 22 the list
  // it searches is not in the order its binary search assumes, and that
  // search takes StringRef::compare's result as a boolean ("differs" rather
  // than "less"), so it finds a dialect only where a probe happens to land
  // on it. With the compiler's dialects it returns nothing for index,
  // debuginfo, lit, ub, nvvm, rocdl or co, and declaring nothing is silent.
  // A scan of every registered operation is exact; it compares dialects by
  // address, as an operation registers only once its dialect is loaded.
  Dialect *loaded = context->getLoadedDialect(dialect);
  if (!loaded)
    return;
  for (RegisteredOperationName name : context->getRegisteredOperations())
    if (&name.getDialect() == loaded)
      declare(name);
}

void V::declareDialectOperations(ConversionTarget &target, MLIRContext *context,
                                 StringRef dialect, bool legal) {
  auto action = legal ? ConversionTarget::LegalizationAction::Legal
                      : ConversionTarget::LegalizationAction::Illegal;
  forEachDialectOperation(context, dialect, [&](RegisteredOperationName name) {
    target.setOpAction(name, action);
  });
}

void V::declareDialectOperations(ConversionTarget &target, MLIRContext *context,
                                 StringRef dialect,
                                 bool (*legality)(Operation *)) {
  forEachDialectOperation(context, dialect, [&](RegisteredOperationName name) {
    target.addDynamicallyLegalOp(name, legality);
  });
}

void V::replaceFoldedOperations(
    ArrayRef<std::pair<Operation *, SmallVector<Value, 1>>> folds) {
  DenseMap<Value, Value> replaced;
  for (auto &[op, values] : folds) {
    for (auto [result, value] : llvm::zip_equal(op->getResults(), values)) {
      Value to = value;
      for (auto it = replaced.find(to); it != replaced.end();
           it = replaced.find(to))
        to = it->second;
      replaced[result] = to;
      result.replaceAllUsesWith(to);
    }
  }
  for (auto &[op, values] : llvm::reverse(folds))
    op->erase();
}
