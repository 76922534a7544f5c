//===- SimplifyCF.cpp - Loops that run once and tries that never raise ----===//
//
// After unrolling, inlining and constant propagation many `hlcf.loop`s are
// left with a body that runs at most once, and many `lit.try`s with a try
// region that cannot raise. As constructs they only hide straight-line code
// from the later passes: their bodies move into the enclosing block, and
// what can no longer be reached after them goes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITControlOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/transforms/PassStatistic.h"
#include "ZADO/transforms/Passes.h"

namespace V::ZADO {
#define GEN_PASS_DEF_SIMPLIFYCF
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using V::HLCF::BreakOp;
using V::HLCF::ContinueOp;
using V::HLCF::LoopOp;
using V::ZADO::LIT::RaiseOp;
using V::ZADO::LIT::TryOp;
using V::ZADO::LIT::TryRaiseOp;
using V::ZADO::LIT::TryYieldOp;

namespace {

struct SimplifyCF : public V::ZADO::impl::SimplifyCFBase<SimplifyCF> {
  void runOnOperation() override;

private:
  void collect(Operation *op);
  void collectRegion(Region &region);
  void rewriteLoop(LoopOp loop);
  void rewriteTry(TryOp tryOp);
  void eraseFrom(Operation *from);

  SmallVector<LoopOp> loops;
  SmallVector<LoopOp> loopStack;
  llvm::DenseMap<Operation *, unsigned> exitCounts;
  SmallVector<TryOp> tries;
  llvm::SmallPtrSet<Operation *, 8> trivialTries;
  TryOp currentTry;
  /// What erasing unreachable code removed, so that no rewrite reaches it.
  llvm::SmallPtrSet<Operation *, 8> erased;

  V::ZADO::PassStatistic numErasedLoops{"num-erased-loops",
                                        "the number of trivial loops erased"};
  V::ZADO::PassStatistic numErasedTry{"num-erased-try",
                                      "the number of trivial try erased"};
};

void SimplifyCF::collectRegion(Region &region) {
  for (Block &block : region)
    for (Operation &op : block)
      collect(&op);
}

void SimplifyCF::collect(Operation *op) {
  if (isa<BreakOp, ContinueOp>(op)) {
    auto label = op->getAttrOfType<StringAttr>("label");
    for (LoopOp loop : llvm::reverse(loopStack)) {
      if (V::HLCF::matchesLabel(loop, label)) {
        ++exitCounts[loop];
        break;
      }
    }
    return;
  }
  if (auto loop = dyn_cast<LoopOp>(op)) {
    loops.push_back(loop);
    loopStack.push_back(loop);
    collectRegion(loop.getBody());
    loopStack.pop_back();
    return;
  }
  if (auto tryOp = dyn_cast<TryOp>(op)) {
    tries.push_back(tryOp);
    trivialTries.insert(tryOp);
    TryOp previous = currentTry;
    currentTry = tryOp;
    collectRegion(tryOp.getTryRegion());
    currentTry = previous;
    collectRegion(tryOp.getExceptRegion());
    collectRegion(tryOp.getElseRegion());
    return;
  }
  if (isa<TryRaiseOp, RaiseOp>(op)) {
    // A labelled raise may leave for a try further out than the current
    // one; that one raises too.
    if (isa<TryRaiseOp>(op))
      if (Operation *target = V::HLCF::findEnclosingOp(
              cast<V::HLCF::ControlFlowTerminator>(op)))
        trivialTries.erase(target);
    if (currentTry)
      trivialTries.erase(currentTry);
    return;
  }
  for (Region &region : op->getRegions())
    collectRegion(region);
}

/// Moves the operations of \p block in front of \p before, its arguments
/// taking \p arguments.
void inlineBlockBefore(Block &block, Operation *before, ValueRange arguments) {
  for (auto [argument, value] : llvm::zip(block.getArguments(), arguments))
    argument.replaceAllUsesWith(value);
  before->getBlock()->getOperations().splice(before->getIterator(),
                                             block.getOperations());
}

void SimplifyCF::runOnOperation() {
  loops.clear();
  loopStack.clear();
  exitCounts.clear();
  tries.clear();
  trivialTries.clear();
  currentTry = nullptr;
  erased.clear();

  collectRegion(getOperation()->getRegion(0));
  for (LoopOp loop : llvm::reverse(loops))
    if (!erased.contains(loop))
      rewriteLoop(loop);
  for (TryOp tryOp : llvm::reverse(tries))
    if (!erased.contains(tryOp) && trivialTries.contains(tryOp))
      rewriteTry(tryOp);
}

/// Erases \p from and every operation after it in its block, the last
/// first, so that each goes after its uses.
void SimplifyCF::eraseFrom(Operation *from) {
  Block *block = from->getBlock();
  while (&block->back() != from) {
    Operation &last = block->back();
    last.walk([&](Operation *nested) { erased.insert(nested); });
    last.dropAllUses();
    last.erase();
  }
  from->walk([&](Operation *nested) { erased.insert(nested); });
  from->dropAllUses();
  from->erase();
}

void SimplifyCF::rewriteLoop(LoopOp loop) {
  Block &body = loop.getBody().front();
  Operation *last = &body.back();
  unsigned exits = exitCounts.lookup(loop);
  if (exits == 0) {
    inlineBlockBefore(body, loop, loop->getOperands());
    eraseFrom(loop);
    numErasedLoops = numErasedLoops + 1;
    return;
  }
  auto exit = dyn_cast<BreakOp>(last);
  if (exits != 1 || !exit ||
      (exit.getLabelAttr() && exit.getLabelAttr() != loop.getLabelAttr()))
    return;
  inlineBlockBefore(body, loop, loop->getOperands());
  for (auto [result, value] :
       llvm::zip(loop->getResults(), exit->getOperands()))
    result.replaceAllUsesWith(value);
  exit->erase();
  loop->dropAllUses();
  erased.insert(loop);
  loop->erase();
  numErasedLoops = numErasedLoops + 1;
}

void SimplifyCF::rewriteTry(TryOp tryOp) {
  // Finally regions would have to run on every way out; such a try stays.
  if (!tryOp.getFinallyRegions().empty())
    return;
  Block &body = tryOp.getTryRegion().front();
  Operation *last = &body.back();
  inlineBlockBefore(body, tryOp, {});
  if (auto yield = dyn_cast<TryYieldOp>(last)) {
    Block &otherwise = tryOp.getElseRegion().front();
    Operation *end = &otherwise.back();
    inlineBlockBefore(otherwise, tryOp, yield->getOperands());
    yield->erase();
    if (auto done = dyn_cast<TryYieldOp>(end)) {
      for (auto [result, value] :
           llvm::zip(tryOp->getResults(), done->getOperands()))
        result.replaceAllUsesWith(value);
      done->erase();
      erased.insert(tryOp);
      tryOp->dropAllUses();
      tryOp->erase();
      numErasedTry = numErasedTry + 1;
      return;
    }
  }
  eraseFrom(tryOp);
  numErasedTry = numErasedTry + 1;
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createSimplifyCFPass() {
  return std::make_unique<SimplifyCF>();
}
