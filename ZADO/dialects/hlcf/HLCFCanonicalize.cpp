//===- HLCFCanonicalize.cpp - Canonicalisation of hlcf --------------------===//
//
// The rewrites that simplify structured control flow: an hlcf.if on a
// constant keeps one branch, exits that both branches share move out of it,
// an early exit in one branch becomes a single exit after it, branch-
// independent results are forwarded; loops that only leave disappear, loop
// results and carried values that nobody reads are dropped; short hlcf.for
// loops without effects are removed. The expansion of an hlcf.elif chain
// into nested hlcf.if operations lives here too.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/BitVector.h"

using namespace mlir;
using namespace V::HLCF;

namespace {

//===----------------------------------------------------------------------===//
// Exits
//===----------------------------------------------------------------------===//

/// The label of a break or continue; null for other operations.
StringAttr getLabel(Operation *op) {
  if (auto brk = dyn_cast<BreakOp>(op))
    return brk.getLabelAttr();
  if (auto cont = dyn_cast<ContinueOp>(op))
    return cont.getLabelAttr();
  return {};
}

/// zado.return or hlcf.break: the terminators that leave the structured
/// control flow around them.
bool isExit(Operation *op) { return isa<V::ZADO::ReturnOp, BreakOp>(op); }

/// Erases everything after \p op in its block, the block's terminator
/// included: what follows an exit can never run.
void eraseRestOfBlock(RewriterBase &rewriter, Operation *op) {
  Block *tail = rewriter.splitBlock(op->getBlock(), std::next(op->getIterator()));
  rewriter.eraseBlock(tail);
}

//===----------------------------------------------------------------------===//
// hlcf.if
//===----------------------------------------------------------------------===//

/// Debug-info operations compute nothing, and no fold or pattern rewrites
/// them.
bool isDebugInfoOp(Operation *op) {
  return isa<V::DebugInfo::ValueOp, V::DebugInfo::LineTableLocOp,
             V::DebugInfo::KillOp>(op);
}

/// Whether a greedy driver that visits \p op again after a move can only
/// find nothing to do: a debug-info operation, or a constant that only
/// debug-info operations read (the driver does not fold constants, this one
/// stays in use, and no rewrite of a constant depends on where it stands).
bool isInertWhereverItStands(Operation *op) {
  if (isDebugInfoOp(op))
    return true;
  return op->hasTrait<OpTrait::ConstantLike>() && !op->use_empty() &&
         llvm::all_of(op->getUsers(), isDebugInfoOp);
}

/// Moves the operations of \p block before \p op and erases the block, as
/// RewriterBase::inlineBlockBefore does, but tells the rewriter only of the
/// operations that a second visit may rewrite. A greedy driver walks from
/// each operation it is told of to the top of the nesting, to queue it and
/// what encloses it. The clauses of a long if/elif chain fold from the
/// innermost out, and each fold moves the debug information of all the
/// clauses below it one level up: telling of all of it made the chain cost
/// the cube of its length. What encloses \p op is queued as the first move
/// would have queued it, and in the same order.
void inlineBlockBeforeQuietly(PatternRewriter &rewriter, Block *block,
                              Operation *op) {
  Block *dest = op->getBlock();
  Block::iterator before = op->getIterator();
  for (bool first = true; !block->empty(); first = false) {
    Operation *moved = &block->front();
    if (!isInertWhereverItStands(moved)) {
      rewriter.moveOpBefore(moved, dest, before);
      continue;
    }
    if (Operation *parent = dest->getParentOp(); first && parent)
      rewriter.modifyOpInPlace(parent, [] {});
    moved->moveBefore(dest, before);
  }
  rewriter.eraseBlock(block);
}

/// An hlcf.if on a constant condition is replaced by the branch it takes.
struct RemoveStaticCondition : OpRewritePattern<IfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    std::optional<bool> truth = getConstantTruth(op.getCondition());
    if (!truth)
      return failure();
    Block *taken = *truth ? op.thenBlock() : op.elseBlock();
    // Arguments of a branch block would have nothing to bind to.
    if (taken->getNumArguments() != 0)
      return failure();
    Operation *terminator = taken->getTerminator();
    inlineBlockBeforeQuietly(rewriter, taken, op);
    if (auto yield = dyn_cast<YieldOp>(terminator)) {
      rewriter.replaceOp(op, yield.getOperands());
      rewriter.eraseOp(yield);
      return success();
    }
    eraseRestOfBlock(rewriter, op);
    rewriter.eraseOp(op);
    return success();
  }
};

/// Both branches end with the same exit: one exit after the hlcf.if, which
/// yields what the branches handed to it.
template <typename ExitOp>
struct HoistUnconditionalReturn : OpRewritePattern<IfOp> {
  using OpRewritePattern<IfOp>::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    Operation *thenExit = op.getThenTerminator();
    Operation *elseExit = op.getElseTerminator();
    if (!isa<ExitOp>(thenExit) || !isa<ExitOp>(elseExit))
      return failure();
    if (getLabel(thenExit) != getLabel(elseExit))
      return failure();

    auto hoisted = IfOp::create(rewriter, op.getLoc(),
                                thenExit->getOperandTypes(), op.getCondition());
    createExit(rewriter, op.getLoc(), hoisted.getResults(),
               thenExit->getAttrs());
    for (auto [from, to] : {std::pair(&op.getThenRegion(), &hoisted.getThenRegion()),
                            std::pair(&op.getElseRegion(), &hoisted.getElseRegion())}) {
      Operation *exit = from->front().getTerminator();
      rewriter.inlineRegionBefore(*from, *to, to->end());
      rewriter.setInsertionPoint(exit);
      rewriter.replaceOpWithNewOp<YieldOp>(exit, exit->getOperands());
    }
    eraseRestOfBlock(rewriter, op);
    rewriter.eraseOp(op);
    return success();
  }

private:
  static void createExit(PatternRewriter &rewriter, Location loc,
                         ValueRange operands,
                         ArrayRef<NamedAttribute> attributes) {
    ExitOp::create(rewriter, loc, TypeRange(), operands, attributes);
  }
};

/// One branch exits, the other yields: the exit moves after the hlcf.if and
/// the code that followed the hlcf.if moves into the yielding branch, so
/// that the function or loop is left in one place.
struct HoistConditionalReturn : OpRewritePattern<IfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    Operation *thenTerm = op.getThenTerminator();
    Operation *elseTerm = op.getElseTerminator();
    if (!isExit(thenTerm) && !isExit(elseTerm))
      return rewriter.notifyMatchFailure(
          op, "None of the branches ends with Return/Break");
    if (!isa<YieldOp>(thenTerm) && !isa<YieldOp>(elseTerm))
      return rewriter.notifyMatchFailure(op,
                                         "None of the branches ends with Yield");
    bool thenYields = isa<YieldOp>(thenTerm);
    Operation *exit = thenYields ? elseTerm : thenTerm;
    auto yield = cast<YieldOp>(thenYields ? thenTerm : elseTerm);

    Operation *outerExit = nullptr;
    SmallVector<Value> exitValues;
    if (!findOuterExit(yield, yield, outerExit, exitValues))
      return rewriter.notifyMatchFailure(
          op, "Parent block doesn't end with Return/Break");
    bool outerIsBreak = isa<BreakOp>(outerExit);
    bool exitIsBreak = isa<BreakOp>(exit);
    if (!outerIsBreak && exitIsBreak)
      return rewriter.notifyMatchFailure(
          op, "Parent block is Return, but exiting terminator is Break");
    if (outerIsBreak && !exitIsBreak)
      return rewriter.notifyMatchFailure(
          op, "Parent block is Break, but exiting terminator is Return");
    if (outerIsBreak && getLabel(outerExit) != getLabel(exit))
      return rewriter.notifyMatchFailure(
          op, "Break in the parent block's target is different from exiting "
              "terminator break's target");

    Block *block = op->getBlock();
    Operation *blockTerminator = &block->back();
    auto hoisted =
        IfOp::create(rewriter, op.getLoc(), outerExit->getOperandTypes(),
                     op.getCondition());
    rewriter.inlineRegionBefore(op.getThenRegion(), hoisted.getThenRegion(),
                                hoisted.getThenRegion().end());
    rewriter.inlineRegionBefore(op.getElseRegion(), hoisted.getElseRegion(),
                                hoisted.getElseRegion().end());
    Block *yieldBlock = yield->getBlock();
    Block *tail = rewriter.splitBlock(block, std::next(op->getIterator()));
    rewriter.mergeBlocks(tail, yieldBlock);
    for (auto [result, value] : llvm::zip(op.getResults(), yield.getOperands()))
      rewriter.replaceAllUsesWith(result, value);
    rewriter.eraseOp(yield);

    rewriter.setInsertionPointAfter(hoisted);
    if (exitIsBreak)
      BreakOp::create(rewriter, op.getLoc(), hoisted.getResults(),
                      getLabel(exit));
    else
      V::ZADO::ReturnOp::create(rewriter, op.getLoc(), hoisted.getResults());
    rewriter.setInsertionPoint(blockTerminator);
    rewriter.replaceOpWithNewOp<YieldOp>(blockTerminator, exitValues);
    rewriter.setInsertionPoint(exit);
    rewriter.replaceOpWithNewOp<YieldOp>(exit, exit->getOperands());
    rewriter.eraseOp(op);
    return success();
  }

private:
  /// Walks out from \p terminator through the hlcf.if operations whose
  /// branches it ends, to the exit that ends the outermost block reached.
  /// On success \p exitValues are that exit's operands, each result of a
  /// crossed hlcf.if replaced by the value its branch yields, so that they
  /// are visible at the end of the yielding branch.
  static bool findOuterExit(Operation *terminator, YieldOp matchedYield,
                            Operation *&exit, SmallVectorImpl<Value> &exitValues) {
    if (isExit(terminator)) {
      exit = terminator;
      exitValues.assign(terminator->operand_begin(), terminator->operand_end());
      return true;
    }
    auto yield = dyn_cast<YieldOp>(terminator);
    auto parent = yield ? dyn_cast<IfOp>(yield->getParentOp()) : IfOp();
    if (!parent)
      return false;
    Operation *parentTerminator = &parent->getBlock()->back();
    if (yield != matchedYield &&
        (parent->getNextNode() != parentTerminator ||
         !isa<V::ZADO::ReturnOp, BreakOp, YieldOp>(parentTerminator)))
      return false;
    if (!findOuterExit(parentTerminator, matchedYield, exit, exitValues))
      return false;
    for (Value &value : exitValues)
      if (auto result = dyn_cast<OpResult>(value);
          result && result.getOwner() == parent)
        value = yield.getOperand(result.getResultNumber());
    return true;
  }
};

/// Branches that only yield: results that are the condition itself, or the
/// same value on both sides, are forwarded.
struct HoistYieldResults : OpRewritePattern<IfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    auto thenYield = dyn_cast<YieldOp>(op.getThenTerminator());
    auto elseYield = dyn_cast<YieldOp>(op.getElseTerminator());
    if (!thenYield || !elseYield ||
        !llvm::hasSingleElement(*op.thenBlock()) ||
        !llvm::hasSingleElement(*op.elseBlock()))
      return failure();

    Value condition = op.getCondition();
    unsigned forwardable = 0;
    bool changed = false;
    for (auto [result, a, b] : llvm::zip(op.getResults(), thenYield.getOperands(),
                                         elseYield.getOperands())) {
      Value replacement;
      if (result.getType() == condition.getType() &&
          getConstantTruth(a) == true && getConstantTruth(b) == false)
        replacement = condition;
      else if (a == b)
        replacement = a;
      if (!replacement)
        continue;
      ++forwardable;
      // A result without uses is left to IfRemoveUnusedResults; counting it
      // as a change would make this pattern succeed forever.
      if (!result.use_empty()) {
        rewriter.replaceAllUsesWith(result, replacement);
        changed = true;
      }
    }
    if (forwardable == op.getNumResults()) {
      rewriter.eraseOp(op);
      return success();
    }
    return success(changed);
  }
};

/// Results without uses are removed, with the values the yields hand them.
struct IfRemoveUnusedResults : OpRewritePattern<IfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(IfOp op,
                                PatternRewriter &rewriter) const override {
    llvm::BitVector unused(op.getNumResults());
    SmallVector<Value, 6> used;
    for (OpResult result : op.getResults()) {
      if (result.use_empty())
        unused.set(result.getResultNumber());
      else
        used.push_back(result);
    }
    if (unused.none())
      return rewriter.notifyMatchFailure(op, "all results have uses");
    for (Operation *terminator :
         {op.getThenTerminator(), op.getElseTerminator()})
      if (isa<YieldOp>(terminator) &&
          terminator->getNumOperands() == unused.size())
        rewriter.modifyOpInPlace(terminator,
                                 [&] { terminator->eraseOperands(unused); });
    auto replacement = IfOp::create(rewriter, op.getLoc(),
                                    ValueRange(used).getTypes(),
                                    op.getCondition());
    for (auto [oldResult, newResult] : llvm::zip(used, replacement.getResults()))
      rewriter.replaceAllUsesWith(oldResult, newResult);
    rewriter.inlineRegionBefore(op.getThenRegion(), replacement.getThenRegion(),
                                replacement.getThenRegion().end());
    rewriter.inlineRegionBefore(op.getElseRegion(), replacement.getElseRegion(),
                                replacement.getElseRegion().end());
    rewriter.eraseOp(op);
    return success();
  }
};

//===----------------------------------------------------------------------===//
// hlcf.loop and hlcf.for
//===----------------------------------------------------------------------===//

/// Calls \p fn on every operation of the body of \p loop that a break or
/// continue of the loop may be, parents before children. A nested loop
/// with the loop's own label hides it from everything inside.
void walkLoopBody(LoopOp loop, llvm::function_ref<void(Operation *)> fn) {
  StringAttr label = loop.getLabelAttr();
  SmallVector<Operation *> worklist;
  auto pushBlocks = [&](Operation *op) {
    for (Region &region : llvm::reverse(op->getRegions()))
      for (Block &block : llvm::reverse(region))
        for (Operation &nested : llvm::reverse(block))
          worklist.push_back(&nested);
  };
  pushBlocks(loop);
  while (!worklist.empty()) {
    Operation *op = worklist.pop_back_val();
    if (auto nested = dyn_cast<LoopOp>(op);
        nested && nested.getLabelAttr() == label)
      continue;
    fn(op);
    pushBlocks(op);
  }
}

/// Whether \p op is a break or continue of kind OpT that targets \p loop.
template <typename OpT> OpT getTerminatorOf(Operation *op, LoopOp loop) {
  auto terminator = dyn_cast<OpT>(op);
  if (terminator && findTargetLoop(op, terminator.getLabelAttr()) == loop)
    return terminator;
  return nullptr;
}

/// A loop whose body only breaks is replaced by what the break hands on.
struct RemoveDeadLoop : OpRewritePattern<LoopOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    Block &body = loop.getBody().front();
    auto brk = dyn_cast<BreakOp>(&body.front());
    if (!brk || body.getNumArguments() != loop.getNumOperands())
      return failure();
    StringAttr label = brk.getLabelAttr();
    if (label && label != loop.getLabelAttr()) {
      // The break leaves an outer loop: it ends the loop's block instead.
      rewriter.inlineBlockBefore(&body, loop, loop.getInitArgs());
      eraseRestOfBlock(rewriter, loop);
      rewriter.eraseOp(loop);
      return success();
    }
    if (brk.getNumOperands() != loop.getNumResults())
      return failure();
    SmallVector<Value, 6> values;
    for (Value value : brk.getOperands()) {
      auto arg = dyn_cast<BlockArgument>(value);
      values.push_back(arg && arg.getOwner() == &body
                           ? loop.getOperand(arg.getArgNumber())
                           : value);
    }
    rewriter.replaceOp(loop, values);
    return success();
  }
};

/// Results without uses are removed, with the operands that the loop's
/// breaks hand them.
struct RemoveUnusedLoopResults : OpRewritePattern<LoopOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    llvm::BitVector unused(loop.getNumResults());
    SmallVector<Value, 6> used;
    for (OpResult result : loop.getResults()) {
      if (result.use_empty())
        unused.set(result.getResultNumber());
      else
        used.push_back(result);
    }
    if (unused.none())
      return rewriter.notifyMatchFailure(loop, "all results have uses");
    walkLoopBody(loop, [&](Operation *op) {
      if (auto brk = getTerminatorOf<BreakOp>(op, loop);
          brk && brk->getNumOperands() == unused.size())
        rewriter.modifyOpInPlace(brk, [&] { brk->eraseOperands(unused); });
    });
    auto replacement = LoopOp::create(
        rewriter, loop.getLoc(), ValueRange(used).getTypes(),
        loop.getInitArgs(), loop.getLabelAttr(), loop.getUnrollLevelAttr());
    for (auto [oldResult, newResult] : llvm::zip(used, replacement.getResults()))
      rewriter.replaceAllUsesWith(oldResult, newResult);
    rewriter.inlineRegionBefore(loop.getBody(), replacement.getBody(),
                                replacement.getBody().end());
    rewriter.eraseOp(loop);
    return success();
  }
};

/// Carried values that the body never reads are removed, with their initial
/// values and the operands that the loop's continues hand them.
struct RemoveUnusedLoopArgs : OpRewritePattern<LoopOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(LoopOp loop,
                                PatternRewriter &rewriter) const override {
    llvm::BitVector unused(loop.getNumOperands());
    Region &region = loop.getBody();
    if (!region.empty() &&
        region.front().getNumArguments() == loop.getNumOperands())
      for (BlockArgument arg : region.front().getArguments())
        if (arg.use_empty())
          unused.set(arg.getArgNumber());
    if (unused.none())
      return rewriter.notifyMatchFailure(loop, "no unused arguments");
    rewriter.modifyOpInPlace(loop, [&] {
      loop->eraseOperands(unused);
      region.front().eraseArguments(unused);
    });
    walkLoopBody(loop, [&](Operation *op) {
      if (auto cont = getTerminatorOf<ContinueOp>(op, loop);
          cont && cont->getNumOperands() == unused.size())
        rewriter.modifyOpInPlace(cont, [&] { cont->eraseOperands(unused); });
    });
    return success();
  }
};

/// An hlcf.for without results whose short body only reads is removed.
struct RemoveNoopLoop : OpRewritePattern<ForOp> {
  using OpRewritePattern::OpRewritePattern;

  /// The most body operations looked at, so that the cost stays flat.
  static constexpr unsigned kMaxBodyOps = 6;

  LogicalResult matchAndRewrite(ForOp loop,
                                PatternRewriter &rewriter) const override {
    if (loop.getNumResults() != 0)
      return rewriter.notifyMatchFailure(loop, "loop has results");
    Block &body = loop.getBody().front();
    // A body that ends with a break, continue or return leaves the loop
    // from its first iteration on: removing it would drop that exit.
    if (!body.empty() && body.back().hasTrait<OpTrait::IsTerminator>() &&
        !isa<ForYieldOp>(body.back()))
      return rewriter.notifyMatchFailure(loop, "body leaves the loop");
    unsigned count = 0;
    for (Operation &op : body) {
      if (&op == &body.back() && op.hasTrait<OpTrait::IsTerminator>())
        break;
      if (count++ == kMaxBodyOps)
        return rewriter.notifyMatchFailure(op.getLoc(), "body is too large");
      if (op.getNumRegions() != 0)
        return rewriter.notifyMatchFailure(op.getLoc(), "body op with regions");
      if (!onlyReads(&op))
        return rewriter.notifyMatchFailure(op.getLoc(),
                                           "not a pure or readonly op");
    }
    rewriter.eraseOp(loop);
    return success();
  }

private:
  static bool onlyReads(Operation *op) {
    auto effects = dyn_cast<MemoryEffectOpInterface>(op);
    if (!effects)
      return false;
    SmallVector<MemoryEffects::EffectInstance> instances;
    effects.getEffects(instances);
    return llvm::all_of(instances, [](const MemoryEffects::EffectInstance &e) {
      return isa<MemoryEffects::Read>(e.getEffect());
    });
  }
};

} // namespace

void IfOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                       MLIRContext *context) {
  patterns.add<RemoveStaticCondition>(context, /*benefit=*/10);
  patterns.add<HoistUnconditionalReturn<V::ZADO::ReturnOp>,
               HoistUnconditionalReturn<BreakOp>,
               HoistUnconditionalReturn<ContinueOp>, HoistConditionalReturn,
               HoistYieldResults, IfRemoveUnusedResults>(context);
}

void LoopOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                         MLIRContext *context) {
  patterns.add<RemoveDeadLoop, RemoveUnusedLoopResults, RemoveUnusedLoopArgs>(
      context);
}

void ForOp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                        MLIRContext *context) {
  patterns.add<RemoveNoopLoop>(context);
}

//===----------------------------------------------------------------------===//
// Expanding hlcf.elif
//===----------------------------------------------------------------------===//

/// Replaces the arguments of the entry block of the blocks just moved into
/// \p region by \p values, which dominate the region.
static void forwardArguments(RewriterBase &rewriter, Block &block,
                             ValueRange values) {
  if (block.getNumArguments() == 0)
    return;
  for (auto [arg, value] : llvm::zip(block.getArguments(), values))
    rewriter.replaceAllUsesWith(arg, value);
  block.eraseArguments(0, block.getNumArguments());
}

/// Whether a condition region of a chain ends without handing control on:
/// a condition that a constant one before it excludes holds only
/// `zado.unreachable`, and the regions after it are never reached.
static bool endsChain(Region &condition) {
  return !isa<ElifYieldOp>(condition.front().getTerminator());
}

/// Whether every region that a condition hands values to takes exactly
/// those values (or none), so that they can be forwarded directly. The
/// first condition must hand control on; the regions after one that does
/// not are never reached and not looked at.
static bool canForwardElifArgs(ElifOp op) {
  MutableArrayRef<Region> regions = op->getRegions();
  if (regions.size() < 3 || regions[1].front().getNumArguments() != 0)
    return false;
  for (unsigned c = 1; c + 1 < regions.size(); c += 2) {
    auto yield = dyn_cast<ElifYieldOp>(regions[c].front().getTerminator());
    if (!yield)
      return c > 1;
    unsigned next = c + 2 < regions.size() ? c + 2 : 0;
    for (Region *target : {&regions[c + 1], &regions[next]}) {
      Block &entry = target->front();
      if (entry.getNumArguments() != 0 &&
          TypeRange(entry.getArgumentTypes()) != yield.getArgs().getTypes())
        return false;
    }
  }
  return true;
}

IfOp ElifOp::convertToNestedIfs() {
  if (!canForwardElifArgs(*this))
    return nullptr;
  IRRewriter rewriter(getContext());
  Location loc = getLoc();
  TypeRange resultTypes = getResultTypes();
  MutableArrayRef<Region> regions = (*this)->getRegions();

  rewriter.setInsertionPoint(*this);
  Block *firstCondition = &regions[1].front();
  auto firstYield = cast<ElifYieldOp>(firstCondition->getTerminator());
  rewriter.inlineBlockBefore(firstCondition, *this);
  auto outermost =
      IfOp::create(rewriter, loc, resultTypes, firstYield.getCondition());
  SmallVector<Value> forwarded(firstYield.getArgs());
  rewriter.eraseOp(firstYield);

  Region *target = &outermost.getThenRegion();
  for (auto [index, region] : llvm::enumerate(regions.drop_front(2))) {
    // A condition that does not hand control on is the last branch: what
    // follows it, the else region included, goes with the chain.
    bool last = index % 2 == 1 && endsChain(region);
    rewriter.inlineRegionBefore(region, *target, target->end());
    Block &block = target->back();
    forwardArguments(rewriter, block, forwarded);
    if (last) {
      rewriter.replaceOp(*this, outermost.getResults());
      return outermost;
    }
    if (auto yield = dyn_cast<ElifYieldOp>(block.getTerminator())) {
      rewriter.setInsertionPointToEnd(&block);
      auto nested =
          IfOp::create(rewriter, loc, resultTypes, yield.getCondition());
      YieldOp::create(rewriter, loc, nested.getResults());
      forwarded.assign(yield.getArgs().begin(), yield.getArgs().end());
      rewriter.eraseOp(yield);
      target = &nested.getThenRegion();
    } else {
      target = &cast<IfOp>(target->getParentOp()).getElseRegion();
    }
  }
  rewriter.inlineRegionBefore(getElseRegion(), *target, target->end());
  forwardArguments(rewriter, target->back(), forwarded);
  rewriter.replaceOp(*this, outermost.getResults());
  return outermost;
}
