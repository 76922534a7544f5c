//===- CanonicalizeLoweredFunctions.cpp - canonicalize, CSE on llvm.func --===//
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
// Those dialects have no patterns of their own, and most lowered functions
// come out of canonicalization as they went in. With no pattern, the greedy
// driver changes a function only by erasing a dead operation, by a fold,
// by uniquing and hoisting its constants, and by erasing unreachable
// blocks; a scan that finds none of these to do leaves the function without
// the driver's visit of every operation.
//
// MLIR's `cse` follows it in the pipeline, with its name and textual form
// kept here too. CSE changes a function only by erasing a dead operation
// and by merging alike operations; a function in which no two operations it
// could merge are alike (anywhere in it, which is coarser than CSE's scopes)
// is left without its pass, which finds nothing to merge in most lowered
// functions.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/Passes.h"

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Transforms/CSE.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"

namespace mlir {
#define GEN_PASS_DEF_CANONICALIZER
#define GEN_PASS_DEF_CSE
#include "mlir/Transforms/Passes.h.inc"
} // namespace mlir

using namespace mlir;

namespace {

/// The dialect that lowered functions hold besides LLVM's, until
/// convert-debuginfo-to-llvm.
constexpr llvm::StringLiteral kDebugInfoDialect = "debuginfo";

template <typename T>
using FoldOfAdaptor =
    decltype(std::declval<T>().fold(std::declval<typename T::FoldAdaptor>()));
template <typename T>
using FoldOfAdaptorToResults = decltype(std::declval<T>().fold(
    std::declval<typename T::FoldAdaptor>(),
    std::declval<SmallVectorImpl<OpFoldResult> &>()));
template <typename T>
using FoldOfAttributes =
    decltype(std::declval<T>().fold(std::declval<ArrayRef<Attribute>>()));
template <typename T>
using FoldOfAttributesToResults = decltype(std::declval<T>().fold(
    std::declval<ArrayRef<Attribute>>(),
    std::declval<SmallVectorImpl<OpFoldResult> &>()));

/// Whether a trait other than commutativity folds: the scan checks the
/// operands of a commutative operation as that fold does.
template <typename ConcreteOp, template <typename> class... Traits>
constexpr bool anyTraitFolds(Op<ConcreteOp, Traits...> *) {
  return ((!std::is_same_v<Traits<ConcreteOp>,
                           OpTrait::IsCommutative<ConcreteOp>> &&
           op_definition_impl::detect_has_any_fold_trait<
               Traits<ConcreteOp>>::value) ||
          ...);
}

/// Whether the operation class, or one of its traits but commutativity, has
/// a folder.
template <typename OpT>
constexpr bool hasFolder() {
  return llvm::is_detected<FoldOfAdaptor, OpT>::value ||
         llvm::is_detected<FoldOfAdaptorToResults, OpT>::value ||
         llvm::is_detected<FoldOfAttributes, OpT>::value ||
         llvm::is_detected<FoldOfAttributesToResults, OpT>::value ||
         anyTraitFolds(static_cast<OpT *>(nullptr));
}

/// Adds the names of \p Ops, none of which has a folder, to \p names.
template <typename... Ops>
void addFolderlessOperations(DenseSet<OperationName> &names,
                             MLIRContext *context) {
  static_assert((!hasFolder<Ops>() && ...),
                "an operation that folds cannot be taken as left unchanged");
  (names.insert(OperationName(Ops::getOperationName(), context)), ...);
}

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

    bool noLoweredPatterns = lowered.getNativePatterns().empty();
    allPatterns = std::make_shared<FrozenRewritePatternSet>(
        std::move(all), disabledPatterns, enabledPatterns);
    if (!rootless)
      loweredPatterns = std::make_shared<FrozenRewritePatternSet>(
          std::move(lowered), disabledPatterns, enabledPatterns);

    // The scan follows the driver's bottom-up order and knows nothing of
    // region simplification, of patterns, nor of a dialect's own folds.
    scansFirst = loweredPatterns && noLoweredPatterns &&
                 !config.getUseTopDownTraversal() &&
                 config.getRegionSimplificationLevel() ==
                     GreedySimplifyRegionLevel::Disabled &&
                 llvmDialect && debugInfoDialect &&
                 !llvmDialect->getRegisteredInterface<DialectFoldInterface>() &&
                 !debugInfoDialect
                      ->getRegisteredInterface<DialectFoldInterface>();
    if (scansFirst)
      addFolderlessOperations<
          LLVM::AddOp, LLVM::SubOp, LLVM::MulOp, LLVM::SDivOp, LLVM::UDivOp,
          LLVM::SRemOp, LLVM::URemOp, LLVM::AndOp, LLVM::XOrOp, LLVM::LShrOp,
          LLVM::AShrOp, LLVM::FAddOp, LLVM::FSubOp, LLVM::FMulOp,
          LLVM::FDivOp, LLVM::FRemOp, LLVM::FNegOp, LLVM::SExtOp,
          LLVM::TruncOp, LLVM::FPExtOp, LLVM::FPTruncOp, LLVM::SIToFPOp,
          LLVM::UIToFPOp, LLVM::FPToSIOp, LLVM::FPToUIOp, LLVM::PtrToIntOp,
          LLVM::IntToPtrOp, LLVM::FCmpOp, LLVM::SelectOp, LLVM::InsertValueOp,
          LLVM::CallOp, LLVM::ReturnOp, LLVM::LoadOp, LLVM::StoreOp,
          LLVM::AllocaOp, LLVM::BrOp, LLVM::CondBrOp, LLVM::SwitchOp,
          LLVM::UnreachableOp, LLVM::LifetimeStartOp, LLVM::LifetimeEndOp,
          LLVM::MemcpyOp, LLVM::MemsetOp, LLVM::MemmoveOp,
          LLVM::CallIntrinsicOp, LLVM::InsertElementOp,
          LLVM::ExtractElementOp, V::DebugInfo::ValueOp, V::DebugInfo::KillOp,
          V::DebugInfo::LineTableLocOp>(folderless, context);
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
    if (onlyLowered && scansFirst && leftUnchanged(root))
      return;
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

  /// Whether \p op folds, asked of a copy in front of it that is erased
  /// after: a fold may change its operation in place. A fold reads the
  /// operation and the constants among its operands, which the copy shares.
  static bool folds(Operation *op) {
    OpBuilder builder(op);
    Operation *copy = builder.clone(*op);
    SmallVector<OpFoldResult> results;
    bool folded = succeeded(copy->fold(results));
    copy->erase();
    return folded;
  }

  /// Whether the fold of a commutative operation would move its constant
  /// operands behind the others: one of them comes before an operand that
  /// is no constant.
  static bool movesConstantOperands(Operation *op) {
    bool constantSeen = false;
    for (Value operand : op->getOperands()) {
      bool constant = matchPattern(operand, m_Constant());
      if (constantSeen && !constant)
        return true;
      constantSeen |= constant;
    }
    return false;
  }

  /// Whether the greedy driver, with no pattern, would leave \p root as it
  /// is: no operation in it is dead, none that is not a constant has a
  /// folder, its constants are unique (by dialect, value and type) and
  /// already where the driver's folder keeps them, at the front of the
  /// entry block, and every block is reachable.
  bool leftUnchanged(Operation *root) const {
    for (Region &region : root->getRegions()) {
      if (region.empty())
        continue;
      Block *entry = &region.front();
      if (!region.hasOneBlock()) {
        SmallPtrSet<Block *, 16> reached;
        SmallVector<Block *> pending = {entry};
        reached.insert(entry);
        while (!pending.empty())
          for (Block *successor : pending.pop_back_val()->getSuccessors())
            if (reached.insert(successor).second)
              pending.push_back(successor);
        if (reached.size() != region.getBlocks().size())
          return false;
      }
      DenseSet<std::tuple<Dialect *, Attribute, Type>> constants;
      SmallPtrSet<Operation *, 16> kept;
      WalkResult scan = region.walk([&](Operation *op) {
        if (op->getNumRegions() || isOpTriviallyDead(op))
          return WalkResult::interrupt();
        Attribute value;
        if (matchPattern(op, m_Constant(&value))) {
          bool inPlace = op->getBlock() == entry &&
                         (&entry->front() == op ||
                          kept.contains(op->getPrevNode()));
          if (!inPlace ||
              !constants
                   .insert({op->getDialect(), value,
                            op->getResult(0).getType()})
                   .second)
            return WalkResult::interrupt();
          kept.insert(op);
          return WalkResult::advance();
        }
        if (folderless.contains(op->getName())
                ? op->hasTrait<OpTrait::IsCommutative>() &&
                      movesConstantOperands(op)
                : folds(op))
          return WalkResult::interrupt();
        return WalkResult::advance();
      });
      if (scan.wasInterrupted())
        return false;
    }
    return true;
  }

  GreedyRewriteConfig config;
  Dialect *llvmDialect = nullptr;
  Dialect *debugInfoDialect = nullptr;
  std::shared_ptr<const FrozenRewritePatternSet> allPatterns;
  std::shared_ptr<const FrozenRewritePatternSet> loweredPatterns;
  /// Whether a function of the two dialects is scanned for anything the
  /// driver would change before it is handed to the driver.
  bool scansFirst = false;
  /// The LLVM operations the scan takes as left unchanged when alive.
  DenseSet<OperationName> folderless;
};

/// Operations alike for CSE, or coarser: equivalent but for locations, the
/// operands of a commutative operation compared in any order.
struct AlikeOperations : DenseMapInfo<Operation *> {
  /// What isEqual compares, hashed directly: the name, the attributes
  /// (uniqued), the properties, the result types and the operands, summed
  /// for a commutative operation.
  static unsigned getHashValue(const Operation *constOp) {
    auto *op = const_cast<Operation *>(constOp);
    llvm::hash_code hash = llvm::hash_combine(
        op->getName().getAsOpaquePointer(),
        op->getRawDictionaryAttrs().getAsOpaquePointer(),
        op->hashProperties());
    for (Type type : op->getResultTypes())
      hash = llvm::hash_combine(hash, type.getAsOpaquePointer());
    if (op->hasTrait<OpTrait::IsCommutative>()) {
      size_t operands = 0;
      for (Value operand : op->getOperands())
        operands += hash_value(operand);
      return llvm::hash_combine(hash, operands);
    }
    for (Value operand : op->getOperands())
      hash = llvm::hash_combine(hash, operand.getAsOpaquePointer());
    return hash;
  }
  static bool isEqual(const Operation *constLhs, const Operation *constRhs) {
    auto *lhs = const_cast<Operation *>(constLhs);
    auto *rhs = const_cast<Operation *>(constRhs);
    if (lhs == rhs)
      return true;
    if (lhs == getEmptyKey() || lhs == getTombstoneKey() ||
        rhs == getEmptyKey() || rhs == getTombstoneKey())
      return false;
    auto sameValues = [](ValueRange left, ValueRange right) {
      SmallVector<Value> sortedLeft(left), sortedRight(right);
      auto before = [](Value a, Value b) {
        return a.getAsOpaquePointer() < b.getAsOpaquePointer();
      };
      llvm::sort(sortedLeft, before);
      llvm::sort(sortedRight, before);
      return success(sortedLeft == sortedRight);
    };
    return OperationEquivalence::isEquivalentTo(
        lhs, rhs, OperationEquivalence::exactValueMatch, nullptr,
        OperationEquivalence::IgnoreLocations,
        lhs->hasTrait<OpTrait::IsCommutative>()
            ? function_ref<LogicalResult(ValueRange, ValueRange)>(sameValues)
            : nullptr);
  }
};

/// An operation with its hash under AlikeOperations, computed once: the
/// scan's tables compare hashes before operations, and rehash without
/// hashing operations again as they grow.
struct HashedOperation {
  Operation *op;
  unsigned hash;
};

struct AlikeHashedOperations {
  static HashedOperation getEmptyKey() {
    return {DenseMapInfo<Operation *>::getEmptyKey(), 0};
  }
  static HashedOperation getTombstoneKey() {
    return {DenseMapInfo<Operation *>::getTombstoneKey(), 0};
  }
  static unsigned getHashValue(const HashedOperation &value) {
    return value.hash;
  }
  static bool isEqual(const HashedOperation &lhs, const HashedOperation &rhs) {
    if (lhs.op == rhs.op)
      return true;
    return lhs.hash == rhs.hash && AlikeOperations::isEqual(lhs.op, rhs.op);
  }
  static HashedOperation get(Operation *op) {
    return {op, AlikeOperations::getHashValue(op)};
  }
};

struct CSELoweredFunctions
    : public impl::CSEBase<CSELoweredFunctions> {
  void runOnOperation() override {
    Operation *root = getOperation();
    if (mergesNothing(root))
      return markAllAnalysesPreserved();
    IRRewriter rewriter(&getContext());
    bool changed = false;
    eliminateCommonSubExpressions(rewriter, getAnalysis<DominanceInfo>(), root,
                                  &changed);
    if (!changed)
      return markAllAnalysesPreserved();
    markAnalysesPreserved<DominanceInfo, PostDominanceInfo>();
  }

private:
  /// Whether an operation strictly between \p from and \p to, in one block,
  /// may write, as CSE asks before it merges two reads: one of unknown
  /// effects is taken to write.
  static bool writesBetween(Operation *from, Operation *to) {
    for (Operation *op = from->getNextNode(); op != to; op = op->getNextNode()) {
      std::optional<SmallVector<MemoryEffects::EffectInstance>> effects =
          getEffectsRecursively(op);
      if (!effects || llvm::any_of(*effects, [](const auto &effect) {
            return isa<MemoryEffects::Write>(effect.getEffect());
          }))
        return true;
    }
    return false;
  }

  /// Whether CSE would leave \p root as it is: no operation in it but a
  /// terminator is trivially dead, none holds a region, no two without
  /// memory effects are alike anywhere in it (CSE merges only within what
  /// dominates), and no read is alike the last read before it in its block
  /// with nothing in between that may write.
  static bool mergesNothing(Operation *root) {
    DenseSet<HashedOperation, AlikeHashedOperations> pure;
    DenseMap<HashedOperation, Operation *, AlikeHashedOperations> lastRead;
    for (Region &region : root->getRegions()) {
      WalkResult scan = region.walk([&](Operation *op) {
        if (op->getNumRegions())
          return WalkResult::interrupt();
        if (op->hasTrait<OpTrait::IsTerminator>())
          return WalkResult::advance();
        if (isOpTriviallyDead(op))
          return WalkResult::interrupt();
        // The effects are asked for once, for what isMemoryEffectFree and
        // hasSingleEffect<Read> tell of an operation without regions: none,
        // or reads only.
        auto effecting = dyn_cast<MemoryEffectOpInterface>(op);
        SmallVector<MemoryEffects::EffectInstance, 4> effects;
        if (effecting)
          effecting.getEffects(effects);
        bool effectFree =
            effecting ? effects.empty()
                      : op->hasTrait<OpTrait::HasRecursiveMemoryEffects>();
        if (effectFree)
          return pure.insert(AlikeHashedOperations::get(op)).second
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        if (!effecting ||
            !llvm::all_of(effects, [](const MemoryEffects::EffectInstance &it) {
              return isa<MemoryEffects::Read>(it.getEffect());
            }))
          return WalkResult::advance();
        auto [entry, first] =
            lastRead.try_emplace(AlikeHashedOperations::get(op), op);
        if (!first) {
          Operation *before = entry->second;
          if (before->getBlock() == op->getBlock() &&
              !writesBetween(before, op))
            return WalkResult::interrupt();
          entry->second = op;
        }
        return WalkResult::advance();
      });
      if (scan.wasInterrupted())
        return false;
    }
    return true;
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createCSELoweredFunctionsPass() {
  return std::make_unique<CSELoweredFunctions>();
}

std::unique_ptr<Pass> V::ZADO::createCanonicalizeLoweredFunctionsPass(
    const GreedyRewriteConfig &config) {
  return std::make_unique<CanonicalizeLoweredFunctions>(config);
}
