//===- ZADOCallInterpretation.cpp - Calls at compile time -----------------===//
//
// How both interpreters run calls, closures, returns and cost queries. A
// call never completes inside its hook: the hook resolves the callee, pushes
// a call frame and starts the callee's body; the call takes its results when
// the callee's zado.return hands them back. In the frame interpreter a call
// also opens a parameter frame for the callee's parameter values and a scope
// in which a generator's parameters are bound.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOInterpretation.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/ComputeInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::interpretation;

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

InterpretResult V::ZADO::interpretation::runOnlyInFrame(Operation *op,
                                                        ArrayRef<Attribute>,
                                                        const void *,
                                                        InterpreterBase &) {
  // Fills the compiling interpreter's handler slot for operations that need parameter
  // substitution, such as zado.call_param. Reaching it gives an error naming the operation instead
  // of running it with unbound parameters.
  return fail(op, ErrorOrSuccess("internal error: '" + op->getName().getStringRef() +
                                 "' runs only in the frame interpreter"));
}

// Turns a failed lookup into an error that spells out the symbol, so callers can pass it straight
// to `fail`. On success the region pointer is non-null.
ErrorOr<Region *> V::ZADO::interpretation::lookupCallee(InterpreterBase &interpreter,
                                                        SymbolRefAttr symbol) {
  if (Region *body = interpreter.lookupFunction(symbol))
    return body;
  std::string message = "cannot find callee ";
  llvm::raw_string_ostream os(message);
  symbol.print(os);
  return ErrorOrSuccess(message);
}

/// The compiling interpreter's call of \p callee on \p arguments.
static InterpretResult callInCompiled(Operation *op, InterpreterBase &interpreter,
                                      SymbolConstantAttr callee,
                                      ArrayRef<Attribute> arguments) {
  // The symbol is looked up as written, with no substitution and no parameter frame; the callee's
  // parameter values are not consulted on this path. The first dereference below unwraps the
  // ErrorOr, the second the region pointer.
  ErrorOr<Region *> body = lookupCallee(interpreter, callee.getSymbol());
  if (body.isError())
    return fail(op, body.takeError());
  return interpreter.enterFunction(**body, arguments);
}

/// The frame interpreter's call: a parameter frame holding the callee's
/// parameter values, a scope for its body, the call frame, and then the
/// generator's parameters bound inside that scope.
static InterpretResult callInFrame(Operation *op, FrameInterpreter &frame,
                                   SymbolConstantAttr callee,
                                   ArrayRef<Attribute> arguments) {
  // Resolution comes before any push, so an unknown callee fails without leaving a parameter frame
  // or scope behind.
  ErrorOr<ResolvedCallee> resolved = frame.resolveCallee(callee.getSymbol());
  if (resolved.isError())
    return fail(op, resolved.takeError());
  // The same values are used twice: they fill the new parameter frame here and are bound to the
  // generator's parameters at the end.
  SmallVector<Attribute, 4> paramValues = toValues(callee.getParamValues());
  frame.pushParamGroup(paramValues, /*newFrame=*/true, /*tag=*/nullptr);
  frame.enterScope(resolved->generator, *resolved->body);
  InterpretResult entered = frame.enterFunction(*resolved->body, arguments);
  if (entered.failed())
    return entered;
  // Binding waits until the function has been entered successfully. The call has not finished at
  // this point: success only means that the callee's body is set up to run, and the results arrive
  // through zado.return.
  frame.bindGeneratorParams(resolved->generator, paramValues);
  return InterpretResult::success();
}

//===----------------------------------------------------------------------===//
// zado.call, zado.call_param, zado.call_indirect
//===----------------------------------------------------------------------===//

static InterpretResult runCall(Operation *op, ArrayRef<Attribute> operands,
                               const void *, InterpreterBase &interpreter) {
  return callInCompiled(op, interpreter, cast<CallOp>(op).getCalleeAttr(), operands);
}

// The callee attribute may mention parameters of the enclosing function, so it is substituted with
// the current frame's values before it is resolved to a symbol constant. This must happen before
// callInFrame pushes the callee's own parameter frame, or names would be looked up in the wrong
// one.
static InterpretResult runCallInFrame(Operation *op, ArrayRef<Attribute> operands,
                                      const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  SymbolConstantAttr callee =
      resolveCalleeReference(frame.substituteAttr(cast<CallOp>(op).getCalleeAttr()));
  if (!callee)
    return fail(op, "cannot find callee");
  return callInFrame(op, frame, callee, operands);
}

// The first handler serves the compiling interpreter, the second the frame interpreter; the same
// order holds for every makeHandlers call here.
InterpreterOpHandlers CallOp::getInterpreterHandlers() {
  return makeHandlers(runCall, runCallInFrame);
}

// Differs from zado.call in that the callee is a typed parameter expression, which becomes a
// symbol constant only after substitution. If it does not, the call fails here before anything is
// pushed.
static InterpretResult runCallParamInFrame(Operation *op, ArrayRef<Attribute> operands,
                                           const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  // A witness is often its function rebound to the requirement's type.
  SymbolConstantAttr callee = resolveCalleeReference(
      frame.substituteTypedAttr(cast<CallParamOp>(op).getCalleeAttr()));
  if (!callee)
    return fail(op, "cannot find callee");
  return callInFrame(op, frame, callee, operands);
}

InterpreterOpHandlers CallParamOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runCallParamInFrame);
}

static constexpr const char *kUnresolvedIndirectCallee =
    "couldn't resolve zado.call_indirect callee";

// Operand 0 is the callee and the remaining operands are its arguments, so operands (f, a, b) call
// f on (a, b). The callee operand may be null or some other kind of value; both give the
// unresolved-callee error.
static InterpretResult runCallIndirect(Operation *op, ArrayRef<Attribute> operands,
                                       const void *, InterpreterBase &interpreter) {
  auto callee = dyn_cast_or_null<SymbolConstantAttr>(operands.front());
  if (!callee)
    return fail(op, kUnresolvedIndirectCallee);
  return callInCompiled(op, interpreter, callee, operands.drop_front());
}

static InterpretResult runCallIndirectInFrame(Operation *op,
                                              ArrayRef<Attribute> operands,
                                              const void *,
                                              InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  // The operand must already be a symbol constant before substitution is attempted. Substitution
  // is still needed, since the constant's parameter values may refer to parameters, and its result
  // is checked again below.
  if (!isa_and_nonnull<SymbolConstantAttr>(operands.front()))
    return fail(op, kUnresolvedIndirectCallee);
  SymbolConstantAttr callee =
      resolveCalleeReference(frame.substituteAttr(operands.front()));
  if (!callee)
    return fail(op, kUnresolvedIndirectCallee);
  return callInFrame(op, frame, callee, operands.drop_front());
}

InterpreterOpHandlers CallIndirectOp::getInterpreterHandlers() {
  return makeHandlers(runCallIndirect, runCallIndirectInFrame);
}

//===----------------------------------------------------------------------===//
// zado.create_closure, zado.return
//===----------------------------------------------------------------------===//

// A closure formed at compile time is its callee constant; captures would
// need a closure object, which compile time cannot build.
static constexpr const char *kCapturingClosure =
    "TODO: cannot form a closure at compile time";

// Without captures the closure is represented by the callee attribute itself, so no object is
// allocated. When that attribute is a symbol constant, zado.call_indirect can take the result
// directly as its operand 0.
static InterpretResult runCreateClosure(Operation *op, ArrayRef<Attribute>,
                                        const void *, InterpreterBase &interpreter) {
  if (op->getNumOperands() != 0)
    return fail(op, kCapturingClosure);
  interpreter.setResults({cast<CreateClosureOp>(op).getCalleeAttr()});
  return InterpretResult::success();
}

static InterpretResult runCreateClosureInFrame(Operation *op, ArrayRef<Attribute>,
                                               const void *,
                                               InterpreterBase &interpreter) {
  if (op->getNumOperands() != 0)
    return fail(op, kCapturingClosure);
  // The callee is substituted now, while the creating function's parameters are in scope; the
  // closure value may later be called from a frame where those parameters are not bound.
  interpreter.setResults({asFrame(interpreter).substituteTypedAttr(
      cast<CreateClosureOp>(op).getCalleeAttr())});
  return InterpretResult::success();
}

InterpreterOpHandlers CreateClosureOp::getInterpreterHandlers() {
  return makeHandlers(runCreateClosure, runCreateClosureInFrame);
}

// Hands the operand values to the interpreter, which passes them to the waiting call. No
// parameters need substituting, so both interpreters share this handler.
static InterpretResult runReturn(Operation *, ArrayRef<Attribute> operands,
                                 const void *, InterpreterBase &interpreter) {
  interpreter.returnFromFunction(operands);
  return InterpretResult::success();
}

InterpreterOpHandlers ReturnOp::getInterpreterHandlers() {
  return makeHandlers(runReturn, runReturn);
}

//===----------------------------------------------------------------------===//
// zado.cost_of
//===----------------------------------------------------------------------===//

namespace {
/// The counts of one cost query: loads, stores, then one counter per
/// compute kind (the last for operations of no kind).
struct CostCounter {
  using Resolver = llvm::function_ref<ErrorOr<Region *>(SymbolRefAttr)>;

  // A function_ref does not own its callable, so the lambda behind it must outlive the counter.
  // That holds because countCost keeps the counter local and finishes counting before it returns.
  Resolver resolve;
  uint64_t loads = 0;
  uint64_t stores = 0;
  // Indices 0 to 5; the last slot takes both operations without a compute interface and any kind
  // numbered 5 or higher.
  uint64_t kinds[6] = {};

  /// Counts the body \p callee names, \p depth calls below the query;
  /// errors are located at \p site.
  InterpretResult count(SymbolRefAttr callee, unsigned depth, Operation *site);
  /// Classifies one operation met in a body at \p depth.
  InterpretResult classify(Operation *op, unsigned depth);
};
} // namespace

/// Calls are followed this many levels below the queried function; deeper
/// ones count as operations of their own.
static constexpr unsigned kCostCallDepth = 2;

// Adds to the running totals and keeps no record of bodies already seen, so a function called from
// two places is counted twice. The count is static: each operation in the body counts once,
// whatever loops or branches surround it.
InterpretResult CostCounter::count(SymbolRefAttr callee, unsigned depth,
                                   Operation *site) {
  ErrorOr<Region *> body = resolve(callee);
  if (body.isError())
    return fail(site, body.takeError());
  for (Block &block : **body) {
    for (Operation &top : block) {
      InterpretResult result = InterpretResult::success();
      // The walk also visits operations in nested regions. An interrupt stops only the walk of
      // this top-level operation, so the check after it is what ends the two outer loops.
      top.walk([&](Operation *op) {
        result = classify(op, depth);
        return result.failed() ? WalkResult::interrupt() : WalkResult::advance();
      });
      if (result.failed())
        return result;
    }
  }
  return InterpretResult::success();
}

// Each operation lands in at most one counter, and the first matching test wins, so the order of
// the tests is part of the result.
InterpretResult CostCounter::classify(Operation *op, unsigned depth) {
  // Constants, terminators and debug information cost nothing. The dialect pointer is null for
  // operations of an unregistered dialect, hence the null-tolerant cast.
  if (op->hasTrait<OpTrait::ConstantLike>() || op->hasTrait<OpTrait::IsTerminator>() ||
      isa_and_nonnull<DebugInfo::DebugInfoDialect>(op->getDialect()))
    return InterpretResult::success();
  // A followed call adds its callee's counts but nothing for itself. The query's body is depth 0,
  // so calls at depths 0 and 1 are followed, while one at depth 2 falls through and is classified
  // like any other operation. This limit also makes recursive functions terminate.
  if (auto call = dyn_cast<CallOp>(op); call && depth < kCostCallDepth)
    return count(call.getCalleeAttr().getSymbol(), depth + 1, op);
  if (auto effects = dyn_cast<MemoryEffectOpInterface>(op)) {
    // Reads are tested before writes, so an operation that does both counts as one load and no
    // store.
    if (effects.hasEffect<MemoryEffects::Read>()) {
      ++loads;
      return InterpretResult::success();
    }
    if (effects.hasEffect<MemoryEffects::Write>()) {
      ++stores;
      return InterpretResult::success();
    }
  }
  unsigned kind = 5;
  // The clamp keeps the index inside the six counters: kind 3 increments kinds[3], while kind 7
  // would increment kinds[5].
  if (auto compute = dyn_cast<ComputeOpInterface>(op))
    kind = std::min<unsigned>(static_cast<unsigned>(compute.getComputeKind()), 5);
  ++kinds[kind];
  return InterpretResult::success();
}

// Shared by both interpreters, which differ only in how `resolve` finds a body. The callee is
// inspected, never run, so no call frame is pushed and the results are set immediately.
static InterpretResult countCost(Operation *op, InterpreterBase &interpreter,
                                 SymbolConstantAttr callee,
                                 CostCounter::Resolver resolve) {
  CostCounter counter{resolve};
  InterpretResult counted = counter.count(callee.getSymbol(), 0, op);
  if (counted.failed())
    return counted;
  Builder builder(op->getContext());
  // The operation receives eight index attributes in a fixed order: loads, stores, then kinds 0 to
  // 5. Results are set only after the whole count succeeds, so a failed lookup yields no partial
  // numbers.
  SmallVector<Attribute, 8> results = {builder.getIndexAttr(counter.loads),
                                       builder.getIndexAttr(counter.stores)};
  for (uint64_t count : counter.kinds)
    results.push_back(builder.getIndexAttr(count));
  interpreter.setResults(results);
  return InterpretResult::success();
}

// No substitution happens here, so a callee that is still a parameter expression is rejected as
// not concrete.
static InterpretResult runCostOf(Operation *op, ArrayRef<Attribute>, const void *,
                                 InterpreterBase &interpreter) {
  auto callee = dyn_cast<SymbolConstantAttr>(cast<CostOfOp>(op).getCalleeAttr());
  if (!callee)
    return fail(op, "callee is not concrete");
  return countCost(op, interpreter, callee, [&](SymbolRefAttr symbol) {
    return lookupCallee(interpreter, symbol);
  });
}

static InterpretResult runCostOfInFrame(Operation *op, ArrayRef<Attribute>,
                                        const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  // Substitution can turn a parameter expression into a symbol constant, so queries on a parameter
  // callee can succeed here; a null result is handled like any other non-constant.
  auto callee = dyn_cast_or_null<SymbolConstantAttr>(
      frame.substituteTypedAttr(cast<CostOfOp>(op).getCalleeAttr()));
  if (!callee)
    return fail(op, "callee is not found");
  return countCost(op, interpreter, callee,
                   [&](SymbolRefAttr symbol) -> ErrorOr<Region *> {
                     ErrorOr<ResolvedCallee> resolved = frame.resolveCallee(symbol);
                     if (resolved.isError())
                       return resolved.takeError();
                     // Only the body is needed for counting; the generator is dropped because no
                     // parameters are bound.
                     return resolved->body;
                   });
}

InterpreterOpHandlers CostOfOp::getInterpreterHandlers() {
  return makeHandlers(runCostOf, runCostOfInFrame);
}
