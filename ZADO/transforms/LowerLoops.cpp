//===- LowerLoops.cpp - Counted loops back to general loops ----------------===//
//
// Turns every hlcf.for of a function back into an hlcf.loop whose body tests
// the loop condition at its top, so that the LLVM lowering handles a single
// loop form. The step needs no translation: the body already computes the
// next induction value, which the continue now carries.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERLOOPS
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::HLCF;

namespace {

// Maps the loop's bound test to the index dialect's signed comparisons, so a negative induction
// value orders below zero: with slt, -1 against a bound of 0 still enters the body. The switch has
// no default, so a predicate without a case ends in the unreachable below.
index::IndexCmpPredicate getIndexPredicate(ForLoopBoundCmpPredicate predicate) {
  switch (predicate) {
  case ForLoopBoundCmpPredicate::sgt:
    return index::IndexCmpPredicate::SGT;
  case ForLoopBoundCmpPredicate::slt:
    return index::IndexCmpPredicate::SLT;
  case ForLoopBoundCmpPredicate::sge:
    return index::IndexCmpPredicate::SGE;
  case ForLoopBoundCmpPredicate::sle:
    return index::IndexCmpPredicate::SLE;
  }
  llvm_unreachable("unknown for-loop predicate");
}

// Builds the general loop beside the counted one, adds the test and the new terminator to the old
// body while it is still in place, then moves that body over whole. Operations are moved rather
// than cloned, so pointers to loops nested in the body stay valid.
void lowerForOp(ForOp forOp) {
  MLIRContext *context = forOp.getContext();
  Location loc = forOp.getLoc();
  OpBuilder builder(forOp);
  auto loop = LoopOp::create(builder, loc, forOp.getResultTypes(),
                             forOp.getInitArgs(), StringAttr());
  Block *block = &loop.getBody().emplaceBlock();
  Block &body = forOp.getBody().front();
  // The old block's arguments die with the counted loop, so every use must pass to the new block's
  // arguments first.
  for (BlockArgument argument : body.getArguments())
    argument.replaceAllUsesWith(
        block->addArgument(argument.getType(), argument.getLoc()));

  // The test goes ahead of all the body's operations, so a loop whose condition fails at the start
  // runs none of them. From 0 with slt and a bound of 3, the body runs for 0, 1 and 2, and the
  // test breaks at 3.
  builder.setInsertionPointToStart(&body);
  Value induction = V::ZADO::castToIndex(builder, loc, block->getArgument(0));
  Value bound = V::ZADO::castToIndex(builder, loc, forOp.getUpperBound());
  Value holds = index::CmpOp::create(
      builder, loc, getIndexPredicate(forOp.getCmpPredicate()), induction,
      bound);
  // The comparison gives a builtin i1, while the if is handed the dialect's own scalar bool.
  Value condition = V::ZADO::POP::CastFromBuiltinOp::create(
      builder, loc, V::ZADO::SIMDType::getScalarBool(context), holds);
  auto test = IfOp::create(builder, loc, condition);
  {
    OpBuilder thenBuilder = OpBuilder::atBlockEnd(&test.getThenRegion().emplaceBlock());
    // An empty yield lets control fall through to the original body after the if.
    YieldOp::create(thenBuilder, loc);
    OpBuilder elseBuilder = OpBuilder::atBlockEnd(&test.getElseRegion().emplaceBlock());
    // Argument 0 is the induction value, which is not a result of the loop. With arguments (i,
    // sum) and one result, the break carries only sum.
    unsigned numResults =
        std::min<unsigned>(forOp.getNumResults(), block->getNumArguments() - 1);
    BreakOp::create(elseBuilder, loc,
                    ValueRange(block->getArguments().slice(1, numResults)),
                    StringAttr());
  }

  auto yield = cast<ForYieldOp>(body.getTerminator());
  builder.setInsertionPoint(yield);
  ContinueOp::create(builder, yield.getLoc(), yield->getOperands(),
                     StringAttr());
  yield.erase();

  unsigned numShared = std::min(forOp.getNumResults(), loop.getNumResults());
  for (unsigned k = 0; k < numShared; ++k)
    forOp.getResult(k).replaceAllUsesWith(loop.getResult(k));
  // This empties the old body, so the erase below removes only the shell of the counted loop.
  block->getOperations().splice(block->end(), body.getOperations());
  forOp.erase();
}

struct LowerLoops : V::ZADO::impl::LowerLoopsBase<LowerLoops> {
  void runOnOperation() override {
    // Post-order: an inner loop is lowered before the loop around it.
    SmallVector<ForOp> loops;
    auto collect = [&](Operation *op) {
      if (auto forOp = dyn_cast<ForOp>(op))
        loops.push_back(forOp);
    };
    V::walkInLine<WalkOrder::PostOrder>(getOperation(), collect);
    // Lowering erases the loop it is given, so it starts only once the walk has finished.
    for (ForOp forOp : loops)
      lowerForOp(forOp);
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerLoopsPass() {
  return std::make_unique<LowerLoops>();
}
