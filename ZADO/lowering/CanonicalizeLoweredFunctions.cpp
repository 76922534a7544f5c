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
// the driver's visit of every operation. Where the scan finds only constants
// to unique and hoist and casts that fold into their operand (a large
// function's constants, spread through it, and a few casts of a pointer to
// its own type), it makes those changes itself, in the driver's order and
// with the driver's side effects on locations and on the order of uses.
//
// MLIR's `cse` follows it in the pipeline, with its name and textual form
// kept here too. CSE changes a function only by erasing a dead operation
// and by merging alike operations; a function in which no two operations it
// could merge are alike (anywhere in it, which is coarser than CSE's scopes)
// is left without its pass, which finds nothing to merge in most lowered
// functions. The others, whose operations hold no regions, are simplified
// here the way CSE simplifies them, with each operation's traits and
// effects asked once and its hash taken directly, where CSE asks them
// again for every query and hashes through callbacks; one that holds a
// region still goes to CSE.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/Passes.h"

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/support/ir/FolderTraits.h"
#include "ZADO/support/ir/KindSlots.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/Dominance.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Transforms/CSE.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/ADT/ScopedHashTable.h"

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

/// Adds the names of \p Ops, none of which has a folder, to \p names.
template <typename... Ops>
void addFolderlessOperations(DenseSet<OperationName> &names,
                             MLIRContext *context) {
  static_assert((!V::hasFolder<Ops>() && ...),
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
    // Whether the function holds operations of the two dialects only: the
    // scan tells, where it gets through the function, and is made only
    // where the answer matters, so a function it leaves is walked for it
    // once; otherwise a walk of its own tells.
    std::optional<bool> onlyLowered;
    if (loweredPatterns && scansFirst && isLoweredDialect(root->getDialect())) {
      SmallPtrSet<Operation *, 4> toOperand;
      switch (findDriverWork(root, toOperand, onlyLowered)) {
      case DriverWork::None:
        return;
      case DriverWork::ConstantsAndOperandFolds:
        makeDriverChanges(root, toOperand);
        return;
      case DriverWork::Other:
        break;
      }
    }
    if (!onlyLowered)
      onlyLowered = loweredPatterns &&
                    !root
                         ->walk([&](Operation *op) {
                           return isLoweredDialect(op->getDialect())
                                      ? WalkResult::advance()
                                      : WalkResult::interrupt();
                         })
                         .wasInterrupted();
    LogicalResult converged = applyPatternsGreedily(
        root, *onlyLowered ? *loweredPatterns : *allPatterns, config);
    // Canonicalization is best-effort: not converging fails only a test.
    if (testConvergence && failed(converged))
      signalPassFailure();
  }

private:
  bool isLoweredDialect(Dialect *dialect) const {
    return dialect && (dialect == llvmDialect || dialect == debugInfoDialect);
  }

  /// What a fold of an operation does.
  enum class Fold {
    /// Nothing: the fold fails.
    None,
    /// Replaces the operation's one result by one of its operands that is
    /// no constant.
    ToOperand,
    /// Anything else.
    Other,
  };

  /// What \p op's fold does, asked of a copy in front of it that is erased
  /// after: a fold may change its operation in place. A fold reads the
  /// operation and the constants among its operands, which the copy shares,
  /// each taken through \p merged: a constant the driver would merge into
  /// an alike one is seen as that one, as the driver's fold sees it.
  static Fold foldOf(Operation *op, const IRMapping &merged) {
    OpBuilder builder(op);
    Operation *copy = builder.clone(*op);
    for (OpOperand &operand : copy->getOpOperands())
      if (Value kept = merged.lookupOrNull(operand.get()))
        operand.set(kept);
    SmallVector<OpFoldResult> results;
    Fold fold = Fold::None;
    if (succeeded(copy->fold(results))) {
      fold = Fold::Other;
      if (results.size() == 1 && copy->getNumResults() == 1)
        if (auto value = dyn_cast<Value>(results.front()))
          if (llvm::is_contained(copy->getOperands(), value) &&
              !matchPattern(value, m_Constant()))
            fold = Fold::ToOperand;
    }
    copy->erase();
    return fold;
  }

  /// Whether the fold of a commutative operation would move its constant
  /// operands behind the others: one of them comes before an operand that
  /// is no constant.
  bool movesConstantOperands(Operation *op) const {
    bool constantSeen = false;
    for (Value operand : op->getOperands()) {
      bool constant = isConstant(operand);
      if (constantSeen && !constant)
        return true;
      constantSeen |= constant;
    }
    return false;
  }

  /// What the greedy driver, with no pattern, would change in a function.
  enum class DriverWork {
    /// Nothing.
    None,
    /// Only where its constants are (some are alike, by dialect, value and
    /// type, or not where the driver's folder keeps them, at the front of
    /// the entry block) and operations that fold into an operand, as
    /// makeDriverChanges makes them.
    ConstantsAndOperandFolds,
    /// Anything else, or what the scan does not follow.
    Other,
  };

  /// What the greedy driver, with no pattern, would change in \p root,
  /// filling \p toOperand with the operations that fold into an operand.
  /// The driver first uniques the constants and moves them to the front of
  /// the entry block, then erases what is dead, folds and erases unreachable
  /// blocks. The scan follows it where no operation is dead, every block is
  /// reachable, and no operation that is not a constant folds (seeing its
  /// constant operands as uniqued) but into an operand that is no constant,
  /// for users that then stay as they are; constants out of place it follows
  /// in a function of one block only.
  ///
  /// Sets \p onlyLowered once it knows whether every operation of \p root
  /// is of the two dialects: false at the first that is not, which ends the
  /// scan (the driver then gets every pattern, and the scan's answer is
  /// Other), true once every region is walked to its end.
  DriverWork findDriverWork(Operation *root,
                            SmallPtrSetImpl<Operation *> &toOperand,
                            std::optional<bool> &onlyLowered) const {
    bool moves = false;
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
          return DriverWork::Other;
      }
      // In a function of several blocks, constants out of place are mostly
      // those of loops, whose operations the driver folds all the same:
      // the scan stops at the first, where following it on cost more than
      // it saved.
      bool straightLine = region.hasOneBlock();
      DenseMap<std::tuple<Dialect *, Attribute, Type>, Operation *> uniqued;
      IRMapping merged;
      SmallPtrSet<Operation *, 16> kept;
      // A fold is asked at once when the constants among its operands are
      // known, so that the scan stops at the first fold it does not follow;
      // a block may use a constant of a block after it in the list, and
      // such a fold is asked once every constant is known.
      SmallVector<Operation *> folding;
      auto foldNow = [&](Operation *op) {
        switch (foldOf(op, merged)) {
        case Fold::None:
          return true;
        case Fold::ToOperand:
          toOperand.insert(op);
          return true;
        case Fold::Other:
          return false;
        }
        llvm_unreachable("a fold does one of three things");
      };
      bool otherDialect = false;
      WalkResult scan = region.walk([&](Operation *op) {
        if (!isLoweredDialect(op->getDialect())) {
          otherDialect = true;
          return WalkResult::interrupt();
        }
        if (op->getNumRegions() || isOpTriviallyDead(op))
          return WalkResult::interrupt();
        Attribute value;
        if (matchConstant(op, value)) {
          auto [found, first] = uniqued.try_emplace(
              {op->getDialect(), value, op->getResult(0).getType()}, op);
          if (!first) {
            merged.map(op->getResult(0), found->second->getResult(0));
            moves = true;
            return straightLine ? WalkResult::advance()
                                : WalkResult::interrupt();
          }
          // Once a constant has moved, where the next ones go is left to
          // the driver's own steps.
          if (!moves) {
            moves = op->getBlock() != entry ||
                    (&entry->front() != op &&
                     !kept.contains(op->getPrevNode()));
            kept.insert(op);
            if (moves && !straightLine)
              return WalkResult::interrupt();
          }
          return WalkResult::advance();
        }
        if (folderless.contains(op->getName())) {
          if (isCommutative(op) && movesConstantOperands(op))
            return WalkResult::interrupt();
          return WalkResult::advance();
        }
        bool constantsKnown =
            llvm::all_of(op->getOperands(), [&](Value operand) {
              Operation *producer = operand.getDefiningOp();
              return !producer || producer->getBlock() == op->getBlock() ||
                     !factsOf(producer).constantLike;
            });
        if (!constantsKnown)
          folding.push_back(op);
        else if (!foldNow(op))
          return WalkResult::interrupt();
        return WalkResult::advance();
      });
      if (otherDialect)
        onlyLowered = false;
      if (scan.wasInterrupted())
        return DriverWork::Other;
      // Every region before this one was walked to its end too.
      if (&region == &root->getRegions().back())
        onlyLowered = true;
      for (Operation *op : folding)
        if (!foldNow(op))
          return DriverWork::Other;
      // A fold into an operand replaces the operation's uses by that value,
      // no constant, before the driver visits the users again: users without
      // a folder of their own stay as they are, and a user that folds into
      // its operand (a cast of a cast) folds into the same value.
      for (Operation *op : toOperand)
        for (Operation *user : op->getUsers())
          if (!folderless.contains(user->getName()) &&
              !toOperand.contains(user))
            return DriverWork::Other;
    }
    if (!moves && toOperand.empty())
      return DriverWork::None;
    return config.isConstantCSEEnabled() && config.isFoldingEnabled()
               ? DriverWork::ConstantsAndOperandFolds
               : DriverWork::Other;
  }

  /// Does to \p root what the greedy driver, with no pattern, does to a
  /// function for which findDriverWork gives ConstantsAndOperandFolds, down to
  /// the order of each value's uses. The driver walks the function once,
  /// listing each operation for a visit after, and its folder takes each
  /// constant as it is met: one alike a constant kept before it is replaced by
  /// that one, which loses its location, and its users are listed then, as they
  /// change; any other is kept, and moved to the front of the entry block
  /// unless it is there or right behind a constant kept before it, losing its
  /// location when it comes from another block. The constants then stand
  /// together at the front, where the driver's next walk would leave them. It
  /// then visits the listed operations, the last listed first, and folds those
  /// of \p toOperand; no other fold succeeds, but that of a commutative
  /// operation with a constant operand takes the first such operand out and
  /// puts it back, which makes its use the first of the constant's uses.
  /// Without a fold, nothing changed and the driver stops there.
  void makeDriverChanges(Operation *root,
                         const SmallPtrSetImpl<Operation *> &toOperand) const {
    MLIRContext *context = root->getContext();
    IRRewriter rewriter(context);
    Location erased = UnknownLoc::get(context);
    for (Region &region : root->getRegions()) {
      if (region.empty())
        continue;
      Block *entry = &region.front();
      DenseMap<std::tuple<Dialect *, Attribute, Type>, Operation *> uniqued;
      SmallPtrSet<Operation *, 16> kept;
      // Of the operations the driver lists, in its order, those whose visit
      // changes anything: the commutative ones, and those that fold.
      SmallVector<Operation *> listed;
      DenseSet<Operation *> isListed;
      // The commutative operations in the walk's order.
      SmallVector<Operation *> commutative;
      auto list = [&](Operation *op) {
        if ((isCommutative(op) || toOperand.contains(op)) &&
            isListed.insert(op).second)
          listed.push_back(op);
      };
      region.walk([&](Operation *op) {
        Attribute value;
        if (!matchConstant(op, value)) {
          if (isCommutative(op))
            commutative.push_back(op);
          return list(op);
        }
        Operation *&existing =
            uniqued[{op->getDialect(), value, op->getResult(0).getType()}];
        if (existing) {
          for (Operation *user : op->getUsers())
            list(user);
          rewriter.replaceOp(op, existing->getResults());
          existing->setLoc(erased);
          return;
        }
        if (op->getBlock() != entry) {
          op->moveBefore(&entry->front());
          op->setLoc(erased);
        } else if (&entry->front() != op &&
                   !kept.contains(op->getPrevNode())) {
          op->moveBefore(&entry->front());
        }
        existing = op;
        kept.insert(op);
      });
      if (toOperand.empty()) {
        for (Operation *op : llvm::reverse(listed))
          takeFirstConstantOperandFirst(op);
        continue;
      }
      // A fold changes the function, and the driver walks it again, changes
      // nothing, and visits every operation, the last first. That visit
      // puts the same uses first as the one before, which is left out:
      // a fold replaces a value that is no constant by another.
      for (Operation *op : llvm::reverse(listed)) {
        if (!toOperand.contains(op))
          continue;
        SmallVector<OpFoldResult> results;
        (void)op->fold(results);
        rewriter.replaceOp(op, cast<Value>(results.front()));
      }
      for (Operation *op : llvm::reverse(commutative))
        if (!toOperand.contains(op))
          takeFirstConstantOperandFirst(op);
    }
  }

  bool isCommutative(Operation *op) const {
    return op->getNumOperands() >= 2 && factsOf(op).commutative;
  }

  /// What the scan and the changes ask of an operation's kind, kept for the
  /// kinds met lately: the trait lookups cost more than the rest of a
  /// visit of most operations.
  struct KindFacts {
    bool constantLike = false;
    bool commutative = false;
  };

  const KindFacts &factsOf(Operation *op) const {
    return kindFacts.get(op->getName(), [&] {
      return KindFacts{op->hasTrait<OpTrait::ConstantLike>(),
                       op->hasTrait<OpTrait::IsCommutative>()};
    });
  }

  /// matchPattern(op, m_Constant(&value)), asked only of a constant-like
  /// kind.
  bool matchConstant(Operation *op, Attribute &value) const {
    return factsOf(op).constantLike && matchPattern(op, m_Constant(&value));
  }

  /// matchPattern(value, m_Constant()), asked only of a constant-like kind.
  bool isConstant(Value value) const {
    Operation *producer = value.getDefiningOp();
    return producer && factsOf(producer).constantLike &&
           matchPattern(producer, m_Constant());
  }

  /// What the fold of a commutative operation that changes nothing does to
  /// its operands: the first constant one is taken out and put back (by the
  /// stable partition that would move the constants behind the others), so
  /// that its use becomes the first of the constant's uses.
  void takeFirstConstantOperandFirst(Operation *op) const {
    for (OpOperand &operand : op->getOpOperands()) {
      if (isConstant(operand.get())) {
        operand.set(operand.get());
        return;
      }
    }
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
  /// Each instance of the pass runs on one function at a time.
  mutable V::KindSlots<KindFacts> kindFacts;
};

/// Operations alike for CSE, or coarser: equivalent but for locations, the
/// operands of a commutative operation compared in any order.
struct AlikeOperations : DenseMapInfo<Operation *> {
  /// What isEqual compares, hashed directly: the name, the attributes
  /// (uniqued), the properties, the result types and the operands, summed
  /// for a commutative operation.
  static unsigned getHashValue(const Operation *constOp) {
    auto *op = const_cast<Operation *>(constOp);
    return hashOf(op, op->hasTrait<OpTrait::IsCommutative>());
  }
  /// getHashValue of \p op, whose kind is commutative or not as told;
  /// without \p Properties, the same but for the properties, which isEqual
  /// still compares.
  template <bool Properties = true>
  static unsigned hashOf(Operation *op, bool commutative) {
    llvm::hash_code hash =
        Properties ? llvm::hash_combine(
                         op->getName().getAsOpaquePointer(),
                         op->getRawDictionaryAttrs().getAsOpaquePointer(),
                         op->hashProperties())
                   : llvm::hash_combine(
                         op->getName().getAsOpaquePointer(),
                         op->getRawDictionaryAttrs().getAsOpaquePointer());
    for (Type type : op->getResultTypes())
      hash = llvm::hash_combine(hash, type.getAsOpaquePointer());
    if (commutative) {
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
  static HashedOperation get(Operation *op, bool commutative) {
    return {op, AlikeOperations::hashOf(op, commutative)};
  }
  /// A read, hashed without its properties: a load's are many and costly to
  /// hash, and the reads that share everything else read one address, which
  /// a function rarely reads in more than one way.
  static HashedOperation getRead(Operation *op, bool commutative) {
    return {op, AlikeOperations::hashOf</*Properties=*/false>(op, commutative)};
  }
};

/// What the CSE scan asks of an operation's kind: its traits, and the
/// implementation of its memory effects, found as an interface cast finds
/// it (a registered operation's own, else its dialect's).
struct EffectKind {
  bool terminator = false;
  bool commutative = false;
  bool recursiveEffects = false;
  const MemoryEffectOpInterface::Concept *effects = nullptr;
};

struct CSELoweredFunctions
    : public impl::CSEBase<CSELoweredFunctions> {
  void runOnOperation() override {
    Operation *root = getOperation();
    bool holdsRegions = false;
    if (mergesNothing(root, holdsRegions))
      return markAllAnalysesPreserved();
    DominanceInfo &dominance = getAnalysis<DominanceInfo>();
    bool changed = false;
    if (holdsRegions ||
        !llvm::all_of(root->getRegions(), [&](Region &region) {
          return region.empty() || dominance.hasSSADominance(&region);
        })) {
      IRRewriter rewriter(&getContext());
      eliminateCommonSubExpressions(rewriter, dominance, root, &changed);
    } else {
      changed = eliminateInPlace(root, dominance);
    }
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

  const EffectKind &kindOf(Operation *op) {
    return effectKinds.get(op->getName(), [&] {
      OperationName name = op->getName();
      EffectKind kind;
      kind.terminator = op->hasTrait<OpTrait::IsTerminator>();
      kind.commutative = op->hasTrait<OpTrait::IsCommutative>();
      kind.recursiveEffects = op->hasTrait<OpTrait::HasRecursiveMemoryEffects>();
      if (std::optional<RegisteredOperationName> info =
              name.getRegisteredInfo()) {
        kind.effects = info->getInterface<MemoryEffectOpInterface>();
        if (!kind.effects)
          kind.effects = info->getDialect()
                             .getRegisteredInterfaceForOp<
                                 MemoryEffectOpInterface>(name);
      } else if (Dialect *dialect = name.getDialect()) {
        kind.effects =
            dialect->getRegisteredInterfaceForOp<MemoryEffectOpInterface>(
                name);
      }
      return kind;
    });
  }

  /// Whether one of \p effects keeps an unused \p op, without regions or
  /// recursive effects, from being trivially dead: an effect that is no
  /// read and touches no value the operation allocates as its result. Only
  /// where none does is isOpTriviallyDead asked.
  static bool
  keepsAlive(Operation *op,
             ArrayRef<MemoryEffects::EffectInstance> effects) {
    SmallPtrSet<Value, 4> allocated;
    for (const MemoryEffects::EffectInstance &effect : effects)
      if (isa<MemoryEffects::Allocate>(effect.getEffect()) &&
          effect.getValue() && effect.getValue().getDefiningOp() == op)
        allocated.insert(effect.getValue());
    return llvm::any_of(effects, [&](const MemoryEffects::EffectInstance &it) {
      return !allocated.contains(it.getValue()) &&
             !isa<MemoryEffects::Read>(it.getEffect());
    });
  }

  /// What CSE makes of an operation without regions of kind \p kind.
  enum class Role {
    /// A terminator, which it leaves.
    Terminator,
    /// Trivially dead: it erases it.
    Dead,
    /// Without memory effects: it merges it with an alike one that
    /// dominates it.
    Pure,
    /// Reads only: it merges it with the alike read before it in its block
    /// when nothing in between may write.
    Read,
    /// Anything else, which it leaves.
    Other,
  };

  /// Inlined in both callers: the scan asks it of every operation of
  /// every function.
  LLVM_ATTRIBUTE_ALWAYS_INLINE Role roleOf(Operation *op,
                                           const EffectKind &kind) {
    if (kind.terminator)
      return Role::Terminator;
    // The effects are asked for once, for what isMemoryEffectFree and
    // hasSingleEffect<Read> tell of an operation without regions: none,
    // or reads only.
    auto effecting = kind.effects ? MemoryEffectOpInterface(op, kind.effects)
                                  : MemoryEffectOpInterface();
    SmallVector<MemoryEffects::EffectInstance, 4> effects;
    if (effecting)
      effecting.getEffects(effects);
    if (op->use_empty() &&
        (!effecting || kind.recursiveEffects || !keepsAlive(op, effects)) &&
        isOpTriviallyDead(op))
      return Role::Dead;
    bool effectFree = effecting ? effects.empty() : kind.recursiveEffects;
    if (effectFree)
      return Role::Pure;
    if (effecting &&
        llvm::all_of(effects, [](const MemoryEffects::EffectInstance &it) {
          return isa<MemoryEffects::Read>(it.getEffect());
        }))
      return Role::Read;
    return Role::Other;
  }

  /// Whether CSE would leave \p root as it is: no operation in it but a
  /// terminator is trivially dead, none holds a region, no two without
  /// memory effects are alike anywhere in it (CSE merges only within what
  /// dominates), and no read is alike the last read before it in its block
  /// with nothing in between that may write. Sets \p holdsRegions where the
  /// scan stops at an operation that holds a region.
  bool mergesNothing(Operation *root, bool &holdsRegions) {
    DenseSet<HashedOperation, AlikeHashedOperations> pure;
    DenseMap<HashedOperation, Operation *, AlikeHashedOperations> lastRead;
    for (Region &region : root->getRegions()) {
      WalkResult scan = region.walk([&](Operation *op) {
        if (op->getNumRegions()) {
          holdsRegions = true;
          return WalkResult::interrupt();
        }
        const EffectKind &kind = kindOf(op);
        switch (roleOf(op, kind)) {
        case Role::Terminator:
        case Role::Other:
          return WalkResult::advance();
        case Role::Dead:
          return WalkResult::interrupt();
        case Role::Pure:
          return pure.insert(AlikeHashedOperations::get(op, kind.commutative))
                         .second
                     ? WalkResult::advance()
                     : WalkResult::interrupt();
        case Role::Read:
          break;
        }
        auto [entry, first] =
            lastRead.try_emplace(
                AlikeHashedOperations::getRead(op, kind.commutative), op);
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

  /// The alike operations known where CSE stands, innermost scope last.
  using KnownOperations =
      llvm::ScopedHashTable<HashedOperation, Operation *,
                            AlikeHashedOperations>;

  /// MLIR's CSE of \p root, none of whose operations holds a region and
  /// each of whose regions has SSA dominance, made as it makes it: the
  /// blocks of a region in a preorder walk of its dominator tree by
  /// \p dominance, each seeing what the blocks that dominate it made known,
  /// the operations of a block in order, each dead one erased at the end,
  /// each one alike a known one given that one's results (and, where that
  /// one's location is unknown, its own location) and erased at the end.
  /// It asks each operation its kind's traits and effects once, and hashes
  /// it directly, where CSE asks them several times and hashes it through
  /// callbacks. Tells whether anything changed.
  bool eliminateInPlace(Operation *root, DominanceInfo &dominance) {
    KnownOperations known;
    SmallVector<Operation *> toErase;
    auto simplifyBlock = [&](Block &block) {
      for (Operation &op : block) {
        const EffectKind &kind = kindOf(&op);
        Role role = roleOf(&op, kind);
        if (role == Role::Dead) {
          toErase.push_back(&op);
          continue;
        }
        if (role != Role::Pure && role != Role::Read)
          continue;
        HashedOperation key = AlikeHashedOperations::get(&op, kind.commutative);
        Operation *existing = known.lookup(key);
        if (existing &&
            (role == Role::Pure || (existing->getBlock() == op.getBlock() &&
                                    !writesBetween(existing, &op)))) {
          op.replaceAllUsesWith(existing);
          toErase.push_back(&op);
          if (isa<UnknownLoc>(existing->getLoc()) &&
              !isa<UnknownLoc>(op.getLoc()))
            existing->setLoc(op.getLoc());
          continue;
        }
        if (!existing || role == Role::Read)
          known.insert(key, &op);
      }
    };
    for (Region &region : root->getRegions()) {
      if (region.empty())
        continue;
      if (region.hasOneBlock()) {
        llvm::ScopedHashTableScope<HashedOperation, Operation *,
                                   AlikeHashedOperations>
            scope(known);
        simplifyBlock(region.front());
        continue;
      }
      // Each node of the dominator tree opens a scope, closed once the node
      // and all it dominates are simplified.
      struct Visit {
        Visit(KnownOperations &known, DominanceInfoNode *node)
            : scope(known), node(node), child(node->begin()) {}
        llvm::ScopedHashTableScope<HashedOperation, Operation *,
                                   AlikeHashedOperations>
            scope;
        DominanceInfoNode *node;
        DominanceInfoNode::iterator child;
      };
      std::vector<std::unique_ptr<Visit>> stack;
      stack.push_back(
          std::make_unique<Visit>(known, dominance.getRootNode(&region)));
      simplifyBlock(*stack.back()->node->getBlock());
      while (!stack.empty()) {
        Visit &visit = *stack.back();
        if (visit.child == visit.node->end()) {
          stack.pop_back();
          continue;
        }
        DominanceInfoNode *next = *visit.child++;
        stack.push_back(std::make_unique<Visit>(known, next));
        simplifyBlock(*next->getBlock());
      }
    }
    for (Operation *op : toErase)
      op->erase();
    return !toErase.empty();
  }

  /// Each instance of the pass runs on one function at a time.
  V::KindSlots<EffectKind> effectKinds;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createCSELoweredFunctionsPass() {
  return std::make_unique<CSELoweredFunctions>();
}

std::unique_ptr<Pass> V::ZADO::createCanonicalizeLoweredFunctionsPass(
    const GreedyRewriteConfig &config) {
  return std::make_unique<CanonicalizeLoweredFunctions>(config);
}
