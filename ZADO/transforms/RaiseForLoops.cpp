//===- RaiseForLoops.cpp - General loops that count, as hlcf.for ----------===//
//
// Recognises hlcf.loop operations that are counted loops: an induction
// argument starting at an initial value, moved by a loop-invariant step in
// the one continue and compared against a loop-invariant bound by the exit
// test at the top of the body. Each is rewritten into an hlcf.for stating
// bounds, step, comparison and direction, which loop unrolling works on.
// A loop of any other shape stays as it is.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace V::ZADO {
#define GEN_PASS_DEF_RAISEFORLOOPS
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::HLCF;
namespace POP = V::ZADO::POP;

namespace {

/// What recognition found out about one loop.
struct CountedLoop {
  LoopOp loop;
  BreakOp exit;
  ContinueOp next;
  IfOp exitIf;
  Block *exitBlock = nullptr;
  unsigned inductionPosition = 0;
  Value lowerBound, upperBound, step;
  ForLoopBoundCmpPredicate predicate = ForLoopBoundCmpPredicate::slt;
  ForLoopIndVarCompute compute = ForLoopIndVarCompute::add;
  /// The body arguments that become the loop's results, in increasing order.
  SmallVector<unsigned> forwarded;
};

class Recognizer {
public:
  Recognizer(DominanceInfo &dominance) : dominance(dominance) {}

  std::optional<CountedLoop> recognize(LoopOp loop,
                                       ArrayRef<Operation *> exits);

private:
  bool isInvariant(Value value, LoopOp loop) {
    return dominance.properlyDominates(value, loop);
  }
  /// The value standing for \p value outside the loop: itself when it is
  /// invariant, the loop operand of a body argument the continue passes on
  /// unchanged; null otherwise.
  Value getInvariantStandIn(Value value, CountedLoop counted);
  bool checkBodyBeforeExit(CountedLoop counted);
  bool checkExitCode(CountedLoop counted);
  bool findCondition(CountedLoop &counted);
  bool findStep(CountedLoop &counted);

  DominanceInfo &dominance;
};

Value Recognizer::getInvariantStandIn(Value value, CountedLoop counted) {
  if (isInvariant(value, counted.loop))
    return value;
  auto argument = dyn_cast<BlockArgument>(value);
  Block *body = &counted.loop.getBody().front();
  if (!argument || argument.getOwner() != body)
    return {};
  unsigned position = argument.getArgNumber();
  if (counted.next->getNumOperands() <= position ||
      counted.next->getOperand(position) != argument)
    return {};
  return counted.loop->getOperand(position);
}

/// Whether \p op only reads memory (or has no effect at all).
bool onlyReads(Operation *op) {
  if (op->getNumRegions())
    return false;
  if (isMemoryEffectFree(op))
    return true;
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  return effects && effects.onlyHasEffect<MemoryEffects::Read>();
}

/// An hlcf.for tests its condition before each iteration; operations that
/// stand before the exit test in the loop's body would run once more, and
/// before the test, so they may not write anything.
bool Recognizer::checkBodyBeforeExit(CountedLoop counted) {
  for (Operation &op : counted.loop.getBody().front()) {
    if (&op == counted.exitIf.getOperation())
      return true;
    if (!onlyReads(&op))
      return false;
  }
  return false;
}

/// Exit code moves after the new loop, where nothing defined inside the loop
/// is available: it may use only values from before the loop and its own.
bool Recognizer::checkExitCode(CountedLoop counted) {
  Operation *loopOp = counted.loop;
  auto definedInLoop = [&](Value value) {
    Operation *owner = value.getParentBlock()->getParentOp();
    return owner == loopOp || loopOp->isProperAncestor(owner);
  };
  auto definedInExitCode = [&](Value value) {
    Operation *definition = value.getDefiningOp();
    if (!definition)
      definition = value.getParentBlock()->getParentOp();
    Operation *top = counted.exitBlock->findAncestorOpInBlock(*definition);
    return top && top != counted.exit.getOperation();
  };
  for (Operation &op : *counted.exitBlock) {
    if (&op == counted.exit.getOperation())
      break;
    WalkResult result = op.walk([&](Operation *nested) {
      for (Value operand : nested->getOperands())
        if (definedInLoop(operand) && !definedInExitCode(operand))
          return WalkResult::interrupt();
      return WalkResult::advance();
    });
    if (result.wasInterrupted())
      return false;
  }
  for (Value operand : counted.exit->getOperands())
    if (definedInExitCode(operand))
      return false;
  return true;
}

bool Recognizer::findCondition(CountedLoop &counted) {
  Value condition = counted.exitIf.getCondition();
  if (auto cast = condition.getDefiningOp<POP::CastFromBuiltinOp>())
    condition = cast->getOperand(0);
  Operation *compare = condition.getDefiningOp();
  if (!compare)
    return false;
  bool less;
  if (auto indexCmp = dyn_cast<index::CmpOp>(compare)) {
    if (indexCmp.getPred() == index::IndexCmpPredicate::SLT)
      less = true;
    else if (indexCmp.getPred() == index::IndexCmpPredicate::SGT)
      less = false;
    else
      return false;
  } else if (auto popCmp = dyn_cast<POP::CmpOp>(compare)) {
    if (popCmp.getPred() == V::ZADO::CmpPredicate::lt)
      less = true;
    else if (popCmp.getPred() == V::ZADO::CmpPredicate::gt)
      less = false;
    else
      return false;
    auto simd = dyn_cast<V::ZADO::SIMDType>(popCmp.getLhs().getType());
    std::optional<uint8_t> dtype = simd ? simd.getConstantDType() : std::nullopt;
    if (!dtype || !(*dtype == V::ZADO::DTypeCodes::Index ||
                    V::ZADO::isSignedIntegerDType(V::DType(*dtype))))
      return false;
  } else {
    return false;
  }

  Block *body = &counted.loop.getBody().front();
  Value left = compare->getOperand(0), right = compare->getOperand(1);
  auto bodyArgument = [&](Value value) {
    auto argument = dyn_cast<BlockArgument>(value);
    return argument && argument.getOwner() == body ? argument : BlockArgument();
  };
  bool inductionOnLeft;
  if (BlockArgument argument = bodyArgument(left)) {
    inductionOnLeft = true;
    counted.inductionPosition = argument.getArgNumber();
    counted.upperBound = getInvariantStandIn(right, counted);
  } else if (BlockArgument argument = bodyArgument(right)) {
    inductionOnLeft = false;
    counted.inductionPosition = argument.getArgNumber();
    counted.upperBound = isInvariant(left, counted.loop) ? left : Value();
  } else {
    return false;
  }
  if (!counted.upperBound)
    return false;
  counted.lowerBound = counted.loop->getOperand(counted.inductionPosition);
  counted.predicate = less == inductionOnLeft ? ForLoopBoundCmpPredicate::slt
                                              : ForLoopBoundCmpPredicate::sgt;
  // Leaving when the condition holds continues while it does not.
  if (counted.exitBlock == counted.exitIf.thenBlock())
    counted.predicate = ForLoopBoundCmpPredicate(3 - uint32_t(counted.predicate));
  return true;
}

bool Recognizer::findStep(CountedLoop &counted) {
  if (counted.next->getNumOperands() <= counted.inductionPosition)
    return false;
  Operation *advance =
      counted.next->getOperand(counted.inductionPosition).getDefiningOp();
  if (!advance)
    return false;
  if (isa<index::AddOp, POP::AddOp>(advance))
    counted.compute = ForLoopIndVarCompute::add;
  else if (isa<index::SubOp, POP::SubOp>(advance))
    counted.compute = ForLoopIndVarCompute::sub;
  else
    return false;
  // The hlcf.for advances its induction value from the lower bound by the
  // step; a step applied to anything else is not that loop.
  Value induction =
      counted.loop.getBody().front().getArgument(counted.inductionPosition);
  if (advance->getOperand(0) != induction)
    return false;
  counted.step = getInvariantStandIn(advance->getOperand(1), counted);
  return bool(counted.step);
}

std::optional<CountedLoop> Recognizer::recognize(LoopOp loop,
                                                 ArrayRef<Operation *> exits) {
  if (exits.size() != 2)
    return std::nullopt;
  CountedLoop counted;
  counted.loop = loop;
  unsigned breakIndex = isa<BreakOp>(exits[0]) ? 0 : 1;
  counted.exit = dyn_cast<BreakOp>(exits[breakIndex]);
  counted.next = dyn_cast<ContinueOp>(exits[1 - breakIndex]);
  if (!counted.exit || !counted.next)
    return std::nullopt;
  Block &body = loop.getBody().front();
  // The loop's own continue ends the body.
  if (&body.back() != counted.next.getOperation())
    return std::nullopt;

  counted.exitIf = dyn_cast<IfOp>(counted.exit->getParentOp());
  if (!counted.exitIf || counted.exitIf->getBlock() != &body ||
      counted.exitIf->getNumResults())
    return std::nullopt;
  counted.exitBlock = isa<BreakOp>(counted.exitIf.getThenTerminator())
                          ? counted.exitIf.thenBlock()
                          : counted.exitIf.elseBlock();
  if (counted.exit->getBlock() != counted.exitBlock)
    return std::nullopt;
  Block *other = counted.exitBlock == counted.exitIf.thenBlock()
                     ? counted.exitIf.elseBlock()
                     : counted.exitIf.thenBlock();
  if (!llvm::hasSingleElement(*other) || !isa<YieldOp>(other->back()))
    return std::nullopt;
  bool holdsTry = counted.exitIf
                      ->walk([](Operation *op) {
                        return op->getName().getStringRef() == "lit.try"
                                   ? WalkResult::interrupt()
                                   : WalkResult::advance();
                      })
                      .wasInterrupted();
  if (holdsTry || !checkExitCode(counted) || !checkBodyBeforeExit(counted) ||
      !findCondition(counted) || !findStep(counted))
    return std::nullopt;

  // The results pair with the forwarded arguments in increasing order, so
  // the break must name distinct body arguments in that order.
  for (Value operand : counted.exit->getOperands()) {
    auto argument = dyn_cast<BlockArgument>(operand);
    if (!argument || argument.getOwner() != &body)
      return std::nullopt;
    unsigned position = argument.getArgNumber();
    if (!counted.forwarded.empty() && position <= counted.forwarded.back())
      return std::nullopt;
    counted.forwarded.push_back(position);
  }
  return counted;
}

void raiseLoop(RewriterBase &rewriter, CountedLoop &counted) {
  LoopOp loop = counted.loop;
  Location loc = loop.getLoc();
  MLIRContext *context = loop.getContext();
  rewriter.setInsertionPoint(loop);
  Value lower = V::ZADO::castToIndex(rewriter, loc, counted.lowerBound);
  Value upper = V::ZADO::castToIndex(rewriter, loc, counted.upperBound);
  Value step = V::ZADO::castToIndex(rewriter, loc, counted.step);

  unsigned induction = counted.inductionPosition;
  SmallVector<unsigned> order{induction};
  llvm::append_range(order, counted.forwarded);
  for (unsigned i = 0, e = loop->getNumOperands(); i < e; ++i)
    if (i != induction && !llvm::is_contained(counted.forwarded, i))
      order.push_back(i);
  SmallVector<Value> inits;
  for (unsigned position : order)
    inits.push_back(loop->getOperand(position));
  inits[0] = V::ZADO::castToIndex(rewriter, loc, inits[0]);

  auto forOp = ForOp::create(rewriter, loc, loop.getResultTypes(), lower,
                             upper, step, inits, int32_t(loop.getUnrollLevel()),
                             counted.predicate, counted.compute);
  Block &body = loop.getBody().front();
  Block *block = rewriter.createBlock(&forOp.getBody());
  Type inductionType = body.getArgument(induction).getType();
  bool castInduction = !isa<IndexType>(inductionType);
  Operation *lastCast = nullptr;
  for (auto [k, position] : llvm::enumerate(order)) {
    BlockArgument old = body.getArgument(position);
    bool first = k == 0;
    if (first && castInduction) {
      BlockArgument index =
          block->addArgument(IndexType::get(context), old.getLoc());
      rewriter.setInsertionPointToStart(block);
      Value scalar = POP::CastFromBuiltinOp::create(
          rewriter, old.getLoc(),
          V::ZADO::SIMDType::getForDType(context, 1, V::ZADO::DTypeCodes::Index),
          index);
      auto back = POP::CastOp::create(rewriter, old.getLoc(), inductionType,
                                      scalar);
      rewriter.replaceAllUsesWith(old, back);
      lastCast = back;
      continue;
    }
    BlockArgument argument = block->addArgument(old.getType(), old.getLoc());
    // A forwarded induction argument repeats in the list; its uses belong to
    // the first new argument.
    if (!(position == induction && !first))
      rewriter.replaceAllUsesWith(old, argument);
  }

  Operation *after = lastCast;
  for (Operation &op : llvm::make_early_inc_range(body)) {
    if (&op == counted.exitIf.getOperation())
      continue;
    if (after)
      rewriter.moveOpAfter(&op, after);
    else
      rewriter.moveOpBefore(&op, block, block->end());
    after = &op;
  }

  ContinueOp next = counted.next;
  rewriter.setInsertionPoint(next);
  Value nextInduction = next->getOperand(induction);
  if (castInduction)
    nextInduction = V::ZADO::castToIndex(rewriter, next.getLoc(), nextInduction);
  SmallVector<Value> returned, carried;
  for (unsigned position : counted.forwarded)
    returned.push_back(next->getOperand(position));
  for (unsigned position : ArrayRef(order).drop_front(1 + counted.forwarded.size()))
    carried.push_back(next->getOperand(position));
  ForYieldOp::create(rewriter, next.getLoc(), nextInduction, returned, carried);
  rewriter.eraseOp(next);

  Operation *insertAfter = forOp;
  for (Operation &op : llvm::make_early_inc_range(*counted.exitBlock)) {
    if (&op == counted.exit.getOperation())
      break;
    rewriter.moveOpAfter(&op, insertAfter);
    insertAfter = &op;
  }
  rewriter.eraseOp(counted.exit);

  unsigned numShared = std::min(loop.getNumResults(), forOp.getNumResults());
  for (unsigned k = 0; k < numShared; ++k)
    rewriter.replaceAllUsesWith(loop.getResult(k), forOp.getResult(k));
  rewriter.eraseOp(loop);
}

struct RaiseForLoops : V::ZADO::impl::RaiseForLoopsBase<RaiseForLoops> {
  void runOnOperation() override {
    exits.clear();
    stack.clear();
    loops.clear();
    auto visit = [&](Operation *op) {
      collect(op);
      return isa<LoopOp>(op) ? WalkResult::skip() : WalkResult::advance();
    };
    V::walkInLine<WalkOrder::PreOrder>(getOperation(), visit);
    // Only a loop with exits is recognised: without one, the dominance
    // analysis would be made for nothing (most functions have no loop).
    if (exits.empty())
      return;

    DominanceInfo &dominance = getAnalysis<DominanceInfo>();
    Recognizer recognizer(dominance);
    IRRewriter rewriter(&getContext());
    // Inner loops first; the exit lists were all collected before any
    // change, and an inner rewrite leaves the outer loop's exits alone.
    for (LoopOp loop : llvm::reverse(loops)) {
      auto it = exits.find(loop);
      if (it == exits.end())
        continue;
      if (std::optional<CountedLoop> counted =
              recognizer.recognize(loop, it->second))
        raiseLoop(rewriter, *counted);
    }
  }

  /// Records the exits of each loop; a loop's own operations are visited
  /// with the loop on the stack.
  void collect(Operation *op) {
    if (isa<BreakOp, ContinueOp>(op)) {
      auto label = op->getAttrOfType<StringAttr>("label");
      for (LoopOp loop : llvm::reverse(stack))
        if (!label || loop.getLabelAttr() == label) {
          exits[loop].push_back(op);
          break;
        }
    }
    auto loop = dyn_cast<LoopOp>(op);
    if (!loop)
      return;
    loops.push_back(loop);
    stack.push_back(loop);
    for (Region &region : op->getRegions())
      region.walk<WalkOrder::PreOrder>([&](Operation *nested) {
        collect(nested);
        return isa<LoopOp>(nested) ? WalkResult::skip() : WalkResult::advance();
      });
    stack.pop_back();
  }

  DenseMap<Operation *, SmallVector<Operation *, 6>> exits;
  SmallVector<LoopOp> stack;
  SmallVector<LoopOp> loops;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createRaiseForLoopsPass() {
  return std::make_unique<RaiseForLoops>();
}
