//===- COCanonicalize.cpp - Canonicalisation of co.await ------------------===//
//
// Awaiting a coroutine that nothing else uses is the same as running its
// work in place: the body of a co.execute is inlined at the await, and a
// co.invoke becomes a co.hot_invoke of the same callee.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/zado/ZADOInlining.h"

#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO::CO;

/// The await's slot operands as a coroutine body takes them: the error slot
/// (the last operand) first, the result slot (operand 1) last.
static SmallVector<Value, 2> getSlotList(AwaitOp op) {
  return llvm::to_vector<2>(llvm::reverse(op.getSlots()));
}

/// The body of the awaited co.execute runs in place of the await, its slot
/// arguments bound to the await's slots.
static LogicalResult inlineExecute(AwaitOp op, ExecuteOp execute,
                                   PatternRewriter &rewriter) {
  SmallVector<Value, 2> slots = getSlotList(op);
  Block &body = execute.getBodyRegion().front();
  if (body.getNumArguments() != slots.size() ||
      !llvm::equal(body.getArgumentTypes(), ValueRange(slots).getTypes()))
    return rewriter.notifyMatchFailure(op, "result slot types don't match");
  if (!execute.getHandle().hasOneUse())
    return rewriter.notifyMatchFailure(op, "coroutine has other uses");
  // The body moves into an hlcf.loop that replaces the await; its returns
  // become breaks out of it. A body that ends in its only return needs no
  // loop around it.
  IRMapping mapping;
  V::ZADO::InlinedCall inlined = V::ZADO::inlineRegionIntoScope(
      rewriter, mapping, op, slots, execute.getBodyRegion(),
      V::ZADO::InlineMode::Move);
  if (inlined.canDissolve)
    V::ZADO::dissolveInlinedScope(rewriter, inlined.scope);
  rewriter.eraseOp(execute);
  return success();
}

LogicalResult AwaitOp::canonicalize(AwaitOp op, PatternRewriter &rewriter) {
  Operation *producer = op.getHandle().getDefiningOp();
  if (auto execute = dyn_cast_or_null<ExecuteOp>(producer))
    return inlineExecute(op, execute, rewriter);
  auto invoke = dyn_cast_or_null<InvokeOp>(producer);
  if (!invoke)
    return failure();
  if (!invoke.getHandle().hasOneUse())
    return rewriter.notifyMatchFailure(op, "coroutine has other uses");
  SmallVector<Value> operands(invoke.getArgs());
  llvm::append_range(operands, getSlotList(op));
  rewriter.replaceOpWithNewOp<HotInvokeOp>(op, op.getResultTypes(),
                                           invoke.getCalleeAttr(), operands);
  rewriter.eraseOp(invoke);
  return success();
}
