//===- LoopUnrolling.cpp - Unrolling of counted hlcf.for loops -------------===//
//
// An hlcf.for with constant bounds and step is unrolled fully (its body
// repeated once per iteration in front of it) or by a factor (a loop whose
// body holds several consecutive copies, then the remaining iterations
// unrolled fully). The loop's unroll level decides, and without one only
// loops that run at most once go away.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/Support/MathExtras.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOOPUNROLLING
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::HLCF;

namespace {

/// The most body copies one loop may turn into; a larger unrolling would
/// only bloat the function.
constexpr uint64_t kMaxCopies = 4096;

/// Repeats the body of \p loop \p count times, starting from the values
/// \p values, which end as the last copy's yielded values. The copies go at
/// the end of \p dest, or in front of the loop without one. Regrouping turns
/// each copy's iteration values into return values (the shape of the loop
/// that holds the copies); without a remainder the last copy takes the body
/// itself instead of a clone.
void cloneLoopIterations(ForOp loop, SmallVectorImpl<Value> &values,
                         uint64_t count, Block *dest, bool regroup,
                         bool keepLastYield, bool remainderStays) {
  Block &source = loop.getBody().front();
  for (uint64_t i = 1; i <= count; ++i) {
    bool last = i == count;
    auto *copy = new Block();
    for (BlockArgument argument : source.getArguments())
      copy->addArgument(argument.getType(), argument.getLoc());
    if (last && !remainderStays) {
      for (auto [from, to] :
           llvm::zip(source.getArguments(), copy->getArguments()))
        from.replaceAllUsesWith(to);
      copy->getOperations().splice(copy->end(), source.getOperations());
    } else {
      IRMapping mapping;
      mapping.map(source.getArguments(), copy->getArguments());
      for (Operation &op : source)
        copy->push_back(op.clone(mapping));
    }
    auto yield = llvm::cast<ForYieldOp>(copy->getTerminator());
    if (regroup) {
      OpBuilder builder(yield);
      SmallVector<Value> returned(yield.getRetvals());
      llvm::append_range(returned, yield.getIterargs());
      auto regrouped = ForYieldOp::create(builder, yield.getLoc(),
                                          yield.getInductionVar(), returned,
                                          ValueRange());
      yield.erase();
      yield = regrouped;
    }
    for (auto [argument, value] : llvm::zip(copy->getArguments(), values))
      argument.replaceAllUsesWith(value);
    Block *target = dest ? dest : loop->getBlock();
    Block::iterator position = dest ? dest->end() : Block::iterator(loop);
    target->getOperations().splice(position, copy->getOperations());
    delete copy;
    values.assign(yield->operand_begin(), yield->operand_end());
    if (!(last && keepLastYield))
      yield.erase();
  }
}

bool unrollForOp(ForOp loop, int64_t factor);

void unrollFully(ForOp loop, uint64_t count) {
  SmallVector<Value> values(loop.getInitArgs());
  cloneLoopIterations(loop, values, count, /*dest=*/nullptr,
                      /*regroup=*/false, /*keepLastYield=*/false,
                      /*remainderStays=*/false);
  for (auto [k, result] : llvm::enumerate(loop.getResults()))
    result.replaceAllUsesWith(values[k + 1]);
  loop.erase();
}

/// The end of the part of an iteration space that a loop stepping by
/// step * factor covers in (count / factor) iterations; empty on overflow.
std::optional<std::pair<int64_t, int64_t>>
getUnrolledEnd(int64_t lower, int64_t step, int64_t factor, uint64_t count,
               bool add) {
  int64_t bigStep, distance, end;
  uint64_t iterations = count / factor;
  if (iterations > uint64_t(std::numeric_limits<int64_t>::max()) ||
      llvm::MulOverflow(step, factor, bigStep) ||
      llvm::MulOverflow(int64_t(iterations), bigStep, distance))
    return std::nullopt;
  if (add ? llvm::AddOverflow(lower, distance, end)
          : llvm::SubOverflow(lower, distance, end))
    return std::nullopt;
  return std::make_pair(bigStep, end);
}

bool unrollForOp(ForOp loop, int64_t factor) {
  std::optional<uint64_t> count = loop.getTripCount();
  if (!count || factor < 0)
    return false;
  // A loop that never runs is unrolled fully by any factor, 0 included.
  if (uint64_t(factor) >= *count) {
    if (*count > kMaxCopies)
      return false;
    unrollFully(loop, *count);
    return true;
  }
  // A factor below the count: the body is copied factor times into a new
  // loop and count % factor times for the rest.
  if (factor == 0 || uint64_t(factor) + *count % factor > kMaxCopies ||
      !loop.getLowerBound().getType().isIndex())
    return false;
  int64_t lower = *loop.getConstantLowerBound();
  bool add = loop.getIndVarCompute() == ForLoopIndVarCompute::add;
  auto end = getUnrolledEnd(lower, *loop.getConstantStep(), factor, *count,
                            add);
  if (!end)
    return false;
  auto [bigStep, upper] = *end;

  // The new loop must run exactly count / factor times and leave `upper`
  // to the remainder: with an inclusive comparison it would run once more,
  // so it compares exclusively with the same direction.
  ForLoopBoundCmpPredicate predicate = loop.getCmpPredicate();
  if (predicate == ForLoopBoundCmpPredicate::sle)
    predicate = ForLoopBoundCmpPredicate::slt;
  else if (predicate == ForLoopBoundCmpPredicate::sge)
    predicate = ForLoopBoundCmpPredicate::sgt;

  OpBuilder builder(loop);
  Value stepValue =
      index::ConstantOp::create(builder, loop.getStep().getLoc(), bigStep);
  Value upperValue =
      index::ConstantOp::create(builder, loop.getUpperBound().getLoc(), upper);
  Block &source = loop.getBody().front();
  SmallVector<Type> resultTypes(
      llvm::drop_begin(source.getArgumentTypes()));
  auto unrolled = ForOp::create(builder, loop.getLoc(), resultTypes,
                                loop.getLowerBound(), upperValue, stepValue,
                                loop.getInitArgs(), /*unrollLevel=*/0,
                                predicate, loop.getIndVarCompute());
  Block *body = new Block();
  unrolled.getBody().push_back(body);
  for (BlockArgument argument : source.getArguments())
    body->addArgument(argument.getType(), argument.getLoc());
  SmallVector<Value> values(body->getArguments());
  uint64_t remainder = *count % factor;
  cloneLoopIterations(loop, values, factor, body, /*regroup=*/true,
                      /*keepLastYield=*/true,
                      /*remainderStays=*/remainder != 0);
  if (remainder == 0) {
    for (auto [k, result] : llvm::enumerate(loop.getResults()))
      result.replaceAllUsesWith(unrolled.getResult(k));
    loop.erase();
    return true;
  }
  Value start = index::ConstantOp::create(builder, loop.getLoc(), upper);
  SmallVector<Value> operands = {start, loop.getUpperBound(), loop.getStep(),
                                 start};
  llvm::append_range(operands, unrolled.getResults());
  loop->setOperands(operands);
  unrollForOp(loop, remainder);
  return true;
}

struct LoopUnrolling
    : public V::ZADO::impl::LoopUnrollingBase<LoopUnrolling> {
  using LoopUnrollingBase::LoopUnrollingBase;

  void runOnOperation() override {
    loops.clear();
    auto collect = [&](Operation *op) {
      if (auto loop = dyn_cast<ForOp>(op))
        loops.push_back(loop);
    };
    V::walkInLine<WalkOrder::PreOrder>(getOperation(), collect);
    // Inner loops first: an outer loop then copies their unrolled code.
    for (ForOp loop : llvm::reverse(loops)) {
      std::optional<uint64_t> count = loop.getTripCount();
      if (!count)
        continue;
      int32_t level = loop.getUnrollLevel().getValue();
      if (level > 0)
        (void)unrollForOp(loop, level);
      else if (loop.isFullUnroll())
        (void)unrollForOp(loop, *count);
      else if (optimizationLevel != 0 && (*count < 2 || optimizationLevel >= 4))
        (void)unrollForOp(loop, *count);
    }
    loops.clear();
  }

  SmallVector<ForOp> loops;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLoopUnrollingPass(unsigned level) {
  LoopUnrollingOptions options;
  options.optimizationLevel = level;
  return std::make_unique<LoopUnrolling>(options);
}
