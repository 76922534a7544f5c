//===- ZADOInlining.cpp - Calls inlined into control-flow scopes ----------===//
//
// The inlining of a callee body into the scope a call provides, the
// bookkeeping of source locations, inline counts and tail-call marks that
// follows it, and the dissolving of a scope whose body ends in its only
// return. The `hlcf` operations are created by name: the dialect that
// defines them builds on this one.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOInlining.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/support/ir/InlineWalk.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace V::ZADO;

// Replaces a call either by a scope that holds the callee body or, when the body's only return is
// its last operation, by a copy of the body placed directly in front of it. In the scope path each
// return becomes an exit while source-location counts and tail marks are fitted; only then does
// the call go away. The scope and its canDissolve flag then go to finishInlinedScope, which
// updates locations at once, leaves a marker for applyDeferredInlineUpdates to pick up, or only
// dissolves the scope. The in-place path shares the per-operation fitting but makes no scope, so
// it has nothing to dissolve.
static constexpr StringLiteral kLoopName = "hlcf.loop";
static constexpr StringLiteral kBreakName = "hlcf.break";

InlinedScope V::ZADO::createLoopInlinedScope(RewriterBase &rewriter,
                                             Operation *call) {
  OperationState state(call->getLoc(), kLoopName);
  state.addTypes(call->getResultTypes());
  state.addAttribute("label", rewriter.getStringAttr(kInlinedScopeLabel));
  state.addRegion();
  // The loop is created at the rewriter's current position, which has to be in front of the call,
  // and its region has no block yet: the caller brings the body in.
  Operation *loop = rewriter.create(state);
  // The action holds the rewriter by reference, so it must not be run after that rewriter is gone.
  // Each run leaves the insertion point at the place of the erased return.
  auto breakOut = [&rewriter](Operation *ret) {
    rewriter.setInsertionPoint(ret);
    OperationState exit(ret->getLoc(), kBreakName);
    exit.addOperands(ret->getOperands());
    exit.addAttribute("label", rewriter.getStringAttr(kInlinedScopeLabel));
    rewriter.create(exit);
    rewriter.eraseOp(ret);
  };
  return {loop, breakOut};
}

/// The inline count of a source location moves along the call chain by the
/// number of locations the call site adds.
static unsigned countCallSiteLocations(Location loc) {
  unsigned count = 0;
  V::DebugInfo::walkLocationTree(
      loc, V::DebugInfo::LocationWalkOrder::CallerFirst, [&](Location inner) {
        // A CallSiteLoc is not counted itself; the walk goes on into its parts. Another location
        // counts once and is not entered, so a plain call location gives 1 and callsite(a at b)
        // gives 2.
        if (isa<CallSiteLoc>(inner))
          return WalkResult::advance();
        ++count;
        return WalkResult::skip();
      });
  return count;
}

void V::ZADO::updateSourceLocForInlining(Operation *sourceLoc, Location callLoc,
                                         RewriterBase &rewriter) {
  auto op = cast<SourceLocOp>(sourceLoc);
  int64_t levels = countCallSiteLocations(callLoc);
  TypedAttr shift = rewriter.getIndexAttr(-levels);
  // The old count can be a parameter expression, so the shift is added as an attribute expression
  // and not as plain integers. With a count of 2 and a call at a plain location, levels is 1 and
  // the new count is 2 + (-1).
  TypedAttr count =
      ParamOperatorAttr::get(POC::add, {op.getInlineCount(), shift});
  rewriter.modifyOpInPlace(op, [&] {
    op.setInlineCountAttr(count);
    V::DebugInfo::applyInlinedCallSite(op, callLoc);
  });
}

/// Undoes the `tail` mark of a call moved out of its function: it is no
/// longer in tail position there.
static void clearTailMark(Operation *op, RewriterBase &rewriter) {
  auto clear = [&](auto call) {
    // Only the `tail` kind is reset; a call with another kind keeps it. The three call operations
    // are separate classes, hence the generic lambda.
    if (call.getTailKind() == TailKind::tail)
      rewriter.modifyOpInPlace(call, [&] { call.setTailKind(TailKind::none); });
  };
  if (auto call = dyn_cast<CallOp>(op))
    clear(call);
  else if (auto call = dyn_cast<CallParamOp>(op))
    clear(call);
  else if (auto call = dyn_cast<CallIndirectOp>(op))
    clear(call);
}

/// Fits an operation copied out of a callee body (other than a return of
/// that body) to the call it now stands for; nested function bodies stay as
/// they are.
static WalkResult updateInlinedOp(Operation *op, Location callLoc,
                                  RewriterBase &rewriter) {
  if (isa<FunctionLike>(op))
    return WalkResult::skip();
  if (isa<SourceLocOp>(op))
    updateSourceLocForInlining(op, callLoc, rewriter);
  clearTailMark(op, rewriter);
  return WalkResult::advance();
}

// The rewriter must stand in front of `call`. The call is replaced last because its location, name
// and result types are read until then; afterwards `call` is gone and the returned scope stands in
// its place.
InlinedCall V::ZADO::inlineRegionIntoScope(RewriterBase &rewriter,
                                           IRMapping &mapping, Operation *call,
                                           ValueRange arguments,
                                           Region &callee, InlineMode mode) {
  InlinedScope scope;
  if (auto callOp = dyn_cast<ZADOCallOpInterface>(call)) {
    // A call with the interface chooses its own scope and exit action, and an empty answer stops
    // the program. Other operations get the labelled loop.
    scope = callOp.createInlinedScope(rewriter);
    if (!scope)
      llvm::report_fatal_error(
          llvm::Twine("unexpected failure in inlining of call '") +
          call->getName().getStringRef() + "' -- please file a bug!");
  } else {
    scope = createLoopInlinedScope(rewriter, call);
  }
  Operation *scopeOp = scope.scope;
  // A scope with debug information of its own takes the location of the callee's function and
  // records the call's location separately, so the two stay distinguishable.
  if (isa<V::DebugInfo::InlinedSubprogramScoped>(scopeOp)) {
    scopeOp->setLoc(callee.getParentOp()->getLoc());
    V::DebugInfo::setInlinedCallLoc(scopeOp, call->getLoc());
  }

  // This has to be read before the body is brought in, since moving the blocks leaves `callee`
  // empty.
  bool endsInReturn = !callee.empty() && !callee.front().empty() &&
                      isa<ReturnOp>(callee.front().back());
  Region &target = scopeOp->getRegion(0);
  if (mode == InlineMode::Move) {
    Block *entry = callee.empty() ? nullptr : &callee.front();
    target.getBlocks().splice(target.end(), callee.getBlocks());
    if (entry) {
      // Arguments pair up with the leading block arguments, and surplus block arguments stay on
      // the scope's block. With two values for three block arguments, the first two are replaced
      // and erased and the third becomes argument 0. The uses must be replaced before the erasure,
      // which needs unused arguments.
      unsigned count = std::min<unsigned>(arguments.size(),
                                          entry->getNumArguments());
      for (unsigned i = 0; i < count; ++i)
        rewriter.replaceAllUsesWith(entry->getArgument(i), arguments[i]);
      entry->eraseArguments(0, count);
    }
  } else {
    Block *block = rewriter.createBlock(&target);
    if (!callee.empty()) {
      Block &entry = callee.front();
      // The copy follows the same rule as the move: a block argument without a given value gets a
      // fresh argument on the new block. The mapping also collects the results of the cloned
      // operations, so the caller can look up copies in it later.
      for (auto [i, arg] : llvm::enumerate(entry.getArguments())) {
        if (i < arguments.size())
          mapping.map(arg, arguments[i]);
        else
          mapping.map(arg, block->addArgument(arg.getType(), arg.getLoc()));
      }
      rewriter.setInsertionPointToEnd(block);
      for (Block &calleeBlock : callee)
        for (Operation &op : calleeBlock)
          rewriter.clone(op, mapping);
    }
  }

  // Rewrite the inlined body; nested function bodies keep their own returns.
  unsigned returns = 0;
  for (Block &block : target) {
    for (Operation *top = block.empty() ? nullptr : &block.front(); top;) {
      // The next operation is fetched first because `top` may be a return that gets erased below.
      Operation *next = top->getNextNode();
      top->walk<WalkOrder::PreOrder>([&](Operation *op) -> WalkResult {
        if (isa<ReturnOp>(op)) {
          rewriter.setInsertionPoint(op);
          scope.rewriteTerminator(op);
          ++returns;
          // The return no longer exists here, so the walk must not go on into it. Its replacement
          // was inserted in front of it and is not visited.
          return WalkResult::skip();
        }
        return updateInlinedOp(op, call->getLoc(), rewriter);
      });
      top = next;
    }
  }

  rewriter.replaceOp(call, scopeOp->getResults());
  // Both conditions are needed. A body with an early return inside nested control flow and another
  // at its end counts 2, and its scope must stay, as the early exit still needs something to
  // leave.
  return {scopeOp, endsInReturn && returns == 1};
}

InlinedCall V::ZADO::inlineCallIntoScope(IRMapping &mapping, Operation *call,
                                         Region &callee, InlineMode mode) {
  IRRewriter rewriter(call->getContext());
  rewriter.setInsertionPoint(call);
  return inlineRegionIntoScope(rewriter, mapping, call, call->getOperands(),
                               callee, mode);
}

bool V::ZADO::endsInOnlyReturn(Region &callee) {
  if (!callee.hasOneBlock() || callee.front().empty() ||
      !isa<ReturnOp>(callee.front().back()))
    return false;
  // The returns the inlining would turn into exits of its scope.
  unsigned returns = 0;
  // Returns are counted before any inlining, by the rule inlineRegionIntoScope applies when it
  // rewrites them, so this answer and its canDissolve agree for a one-block body.
  for (Operation &top : callee.front())
    top.walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (isa<ReturnOp>(op)) {
        ++returns;
        return WalkResult::skip();
      }
      if (isa<FunctionLike>(op))
        return WalkResult::skip();
      return WalkResult::advance();
    });
  return returns == 1;
}

// `callee` must have a block, which endsInOnlyReturn establishes. Body arguments without an
// operand are refused because no scope block would be there to carry them; surplus operands are
// simply not mapped.
bool V::ZADO::canInlineCallInPlace(Operation *call, Region &callee) {
  return isa<CallOp>(call) &&
         callee.front().getNumArguments() <= call->getNumOperands();
}

void V::ZADO::copyBodyInPlace(RewriterBase &rewriter, IRMapping &mapping,
                              Operation *call, ValueRange arguments,
                              Region &callee) {
  Block &entry = callee.front();
  for (auto [arg, operand] : llvm::zip(entry.getArguments(), arguments))
    mapping.map(arg, operand);
  Location callLoc = call->getLoc();
  // The return is left behind. Its operands are resolved afterwards through `mapping`, which the
  // clones fill with their results.
  for (Operation &op : entry.without_terminator()) {
    Operation *copy = rewriter.clone(op, mapping);
    auto update = [&](Operation *nested) {
      return updateInlinedOp(nested, callLoc, rewriter);
    };
    V::walkInLine<WalkOrder::PreOrder>(copy, update);
  }
}

void V::ZADO::replaceCallInPlace(Operation *call, ValueRange values) {
  // The uses of each result move to the returned value in the order that
  // replacing the call by its scope and then the scope by the value would
  // leave them (each replacement puts the uses it moves in front, in
  // reverse): later passes that follow use lists see the same lists.
  SmallVector<OpOperand *> uses;
  for (auto [result, replacement] : llvm::zip_equal(call->getResults(), values)) {
    // Uses are gathered first because `set` unlinks them from the list being read. For uses listed
    // as a, b, c the calls run c, b, a, and as each goes to the front, the replacement's list
    // starts a, b, c.
    uses.clear();
    for (OpOperand &use : result.getUses())
      uses.push_back(&use);
    for (OpOperand *use : llvm::reverse(uses))
      use->set(replacement);
  }
  call->erase();
}

void V::ZADO::inlineCallInPlace(IRMapping &mapping, Operation *call,
                                Region &callee) {
  IRRewriter rewriter(call->getContext());
  rewriter.setInsertionPoint(call);
  copyBodyInPlace(rewriter, mapping, call, call->getOperands(), callee);
  SmallVector<Value> values;
  // A returned body argument maps to the call's operand and a returned result to its copy; a value
  // with no mapping, such as one defined outside the body, stands for itself.
  for (Value value : callee.front().getTerminator()->getOperands())
    values.push_back(mapping.lookupOrDefault(value));
  replaceCallInPlace(call, values);
}

//===----------------------------------------------------------------------===//
// After inlining
//===----------------------------------------------------------------------===//

void V::ZADO::dissolveInlinedScope(RewriterBase &rewriter, Operation *scope) {
  if (scope->getName().getStringRef() != kLoopName)
    return;
  Block &body = scope->getRegion(0).front();
  Operation *terminator = body.getTerminator();
  SmallVector<Value> values(terminator->getOperands());
  // The whole block, terminator included, moves in front of the scope, which works only if the
  // block has no arguments left. The scope's results then take the terminator's operands, and the
  // terminator goes last, as it would otherwise be left in the middle of the outer block.
  rewriter.inlineBlockBefore(&body, scope);
  rewriter.replaceOp(scope, values);
  rewriter.eraseOp(terminator);
}

static void updateInlinedBlock(Block &block, std::optional<StringRef> marker,
                               bool debugScoped, Location callLoc);
static void updateInlinedOpRange(Operation *first, Operation *end,
                                 std::optional<StringRef> marker,
                                 bool debugScoped, Location callLoc);

void V::ZADO::updateInlinedScope(Operation *scope, IntegerAttr markerValue,
                                 std::optional<StringRef> marker) {
  bool debugScoped = isa<V::DebugInfo::InlinedSubprogramScoped>(scope);
  Location callLoc = scope->getLoc();
  for (Block &block : scope->getRegion(0))
    updateInlinedBlock(block, marker, debugScoped, callLoc);
  // Dissolving comes after the location update because it erases `scope`, which callers must not
  // touch afterwards. A value of 1 dissolves and 0 keeps the scope; a null value only updates.
  if (markerValue && (markerValue.getValue().getZExtValue() & 1)) {
    IRRewriter rewriter(scope->getContext());
    rewriter.setInsertionPoint(scope);
    dissolveInlinedScope(rewriter, scope);
  }
}

/// Removes the deferred marker of `op`; its value, when it was an integer.
static IntegerAttr takeMarker(Operation *op, StringRef marker) {
  Attribute value = op->removeAttr(marker);
  return dyn_cast_or_null<IntegerAttr>(value);
}

static void updateInlinedBlock(Block &block, std::optional<StringRef> marker,
                               bool debugScoped, Location callLoc) {
  for (BlockArgument arg : block.getArguments())
    arg.setLoc(CallSiteLoc::get(arg.getLoc(), callLoc));
  updateInlinedOpRange(block.empty() ? nullptr : &block.front(), nullptr,
                       marker, debugScoped, callLoc);
}

void V::ZADO::updateInlinedOps(Operation *first, Operation *end,
                               Location callLoc) {
  updateInlinedOpRange(first, end, std::nullopt, /*debugScoped=*/false,
                       callLoc);
}

/// The operations from `first` up to `end` (null: the end of the block), as
/// updateInlinedBlock leaves them.
static void updateInlinedOpRange(Operation *first, Operation *end,
                                 std::optional<StringRef> marker,
                                 bool debugScoped, Location callLoc) {
  for (Operation *op = first; op != end;) {
    // A nested scope may be dissolved below. Its body then lands in front of `op`, before `next`,
    // so those operations are not updated a second time.
    Operation *next = op->getNextNode();
    // The location of an inlined source location was updated when it moved.
    if (!debugScoped && !isa<SourceLocOp>(op))
      V::DebugInfo::applyInlinedCallSite(op, callLoc);
    // A nested function has only its own location updated, not its body.
    if (isa<FuncInterface>(op)) {
      op = next;
      continue;
    }
    if (isa<V::DebugInfo::InlinedSubprogramScoped>(op)) {
      if (marker)
        if (IntegerAttr value = takeMarker(op, *marker))
          updateInlinedScope(op, value, marker);
      op = next;
      continue;
    }
    // A marked loop is an earlier inlining still waiting for its update. Its own location was
    // updated just above and now serves as the call location for its body, so the body's locations
    // take in the outer call too. An unmarked loop is treated like any other operation with
    // regions.
    if (marker && op->getName().getStringRef() == kLoopName &&
        op->hasAttr(*marker)) {
      if (IntegerAttr value = takeMarker(op, *marker))
        updateInlinedScope(op, value, marker);
      op = next;
      continue;
    }
    for (Region &region : op->getRegions())
      for (Block &inner : region)
        updateInlinedBlock(inner, marker, debugScoped, callLoc);
    op = next;
  }
}

void V::ZADO::finishInlinedScope(Operation *scope,
                                 std::optional<StringRef> marker,
                                 bool updateLocations, bool canDissolve) {
  MLIRContext *context = scope->getContext();
  if (updateLocations) {
    // The marker is an 8-bit integer, 1 for a scope that can be dissolved and 0 otherwise;
    // updateInlinedScope tests its bit 0.
    auto value = IntegerAttr::get(IntegerType::get(context, 8), canDissolve);
    if (marker) {
      scope->setAttr(*marker, value);
      return;
    }
    updateInlinedScope(scope, value, std::nullopt);
    return;
  }
  if (canDissolve) {
    IRRewriter rewriter(context);
    rewriter.setInsertionPoint(scope);
    dissolveInlinedScope(rewriter, scope);
  }
}

void V::ZADO::applyDeferredInlineUpdates(Operation *function,
                                         StringRef marker) {
  Region &body = function->getRegion(0);
  if (body.empty())
    return;
  // Scopes are gathered before any is updated, since dissolving one during the walk would change
  // the blocks being walked. The walk stops at a marked operation, because updateInlinedScope
  // handles the marked scopes nested in it.
  SmallVector<std::pair<Operation *, IntegerAttr>> scopes;
  for (Operation &top : body.front())
    top.walk<WalkOrder::PreOrder>([&](Operation *op) -> WalkResult {
      if (op->getName().getStringRef() != kLoopName && !isa<FunctionLike>(op))
        return WalkResult::advance();
      if (IntegerAttr value = takeMarker(op, marker)) {
        scopes.emplace_back(op, value);
        return WalkResult::skip();
      }
      return WalkResult::advance();
    });
  for (auto [scope, value] : scopes)
    updateInlinedScope(scope, value, marker);
}

unsigned V::ZADO::countNonDebugInfoOps(Operation *function) {
  if (!function)
    return 0;
  unsigned count = 0;
  function->walk([&](Operation *op) {
    // An operation of an unregistered dialect has a null dialect pointer and is counted.
    if (!isa_and_nonnull<V::DebugInfo::DebugInfoDialect>(op->getDialect()))
      ++count;
  });
  return count;
}
