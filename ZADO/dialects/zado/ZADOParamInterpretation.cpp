//===- ZADOParamInterpretation.cpp - Parameter operations at compile time -===//
//
// How the interpreters run the parameter operations. Constants and fresh
// materialisations give their value (with the memory it refers to brought
// into the interpreter's memory); everything that declares or branches on
// parameters runs only in the frame interpreter, which binds parameters as
// it goes: declarations and applications bind a name, branches and loop
// bodies push a group of values and a scope that their terminators pop.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOElaborationOps.h"
#include "ZADO/dialects/zado/ZADOInterpretation.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOParamRegionOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::interpretation;

//===----------------------------------------------------------------------===//
// zado.param.constant and zado.param.materialize
//===----------------------------------------------------------------------===//

namespace {
/// What the prepare hooks leave for the run hooks: the value to give and
/// whether memory it refers to has to be brought in first.
struct ValueScratch {
  uint64_t hasMemoryReferences;
  const void *value;

  TypedAttr getValue() const {
    return cast<TypedAttr>(Attribute::getFromOpaquePointer(value));
  }
};
static_assert(sizeof(ValueScratch) == 16, "the scratch layout is two words");
} // namespace

static bool refersToMemory(TypedAttr value) {
  return value
      .walk([](Attribute attr) {
        return isa<MemRefAttr>(attr) ? WalkResult::interrupt() : WalkResult::advance();
      })
      .wasInterrupted();
}

static void fillScratch(void *scratch, TypedAttr value) {
  *static_cast<ValueScratch *>(scratch) = {refersToMemory(value),
                                           value.getAsOpaquePointer()};
}

/// The value property of a constant or a materialisation.
static TypedAttr getHeldValue(Operation *op) {
  if (auto constant = dyn_cast<ParamConstantOp>(op))
    return constant.getValue();
  return cast<ParamMaterializeOp>(op).getValue();
}

static ErrorOrSuccess prepareValue(Operation *op, void *scratch, TargetInfoAttr) {
  fillScratch(scratch, getHeldValue(op));
  return ErrorOrSuccess::success();
}

static ErrorOrSuccess prepareValueInFrame(Operation *op, void *scratch, TargetInfoAttr,
                                          ArrayRef<Attribute>,
                                          InterpreterBase &interpreter) {
  fillScratch(scratch, asFrame(interpreter).substituteTypedAttr(getHeldValue(op)));
  return ErrorOrSuccess::success();
}

/// The prepared value, with the memory it refers to imported.
static InterpretResult giveImported(Operation *op, const ValueScratch &scratch,
                                    InterpreterBase &interpreter) {
  Attribute values[] = {scratch.getValue()};
  ErrorOrSuccess imported = InterpreterMemory::importMemoryReferences(interpreter, values);
  if (imported.isError())
    return fail(op, std::move(imported));
  interpreter.setResults(values);
  return InterpretResult::success();
}

static InterpretResult runValue(Operation *op, ArrayRef<Attribute>, const void *data,
                                InterpreterBase &interpreter) {
  const auto &scratch = *static_cast<const ValueScratch *>(data);
  if (scratch.hasMemoryReferences)
    return giveImported(op, scratch, interpreter);
  interpreter.setResults({scratch.getValue()});
  return InterpretResult::success();
}

static InterpretResult runValueInFrame(Operation *op, ArrayRef<Attribute>,
                                       const void *data, InterpreterBase &interpreter) {
  const auto &scratch = *static_cast<const ValueScratch *>(data);
  if (scratch.hasMemoryReferences)
    return giveImported(op, scratch, interpreter);
  interpreter.setResults({asFrame(interpreter).substituteAttr(scratch.getValue())});
  return InterpretResult::success();
}

static InterpreterOpHandlers getValueHandlers() {
  InterpreterOpHandlers handlers = makeHandlers(runValue, runValueInFrame);
  handlers.extraDataSize = sizeof(ValueScratch);
  handlers.compile = prepareValue;
  handlers.prepareInFrame = prepareValueInFrame;
  return handlers;
}

InterpreterOpHandlers ParamConstantOp::getInterpreterHandlers() {
  return getValueHandlers();
}

InterpreterOpHandlers ParamMaterializeOp::getInterpreterHandlers() {
  return getValueHandlers();
}

//===----------------------------------------------------------------------===//
// zado.param.declare, zado.param.apply, zado.param.assert
//===----------------------------------------------------------------------===//

static InterpretResult runDeclareInFrame(Operation *op, ArrayRef<Attribute>,
                                         const void *, InterpreterBase &interpreter) {
  auto declare = cast<ParamDeclareOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  TypedAttr value = frame.substituteTypedAttr(declare.getValue());
  if (!value)
    return fail(op, "cannot interpret zado.param.declare");
  frame.appendParams({value}, op);
  frame.bindParam(declare.getParamDecl(), value);
  return InterpretResult::success();
}

InterpreterOpHandlers ParamDeclareOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runDeclareInFrame);
}

static InterpretResult runApplyInFrame(Operation *op, ArrayRef<Attribute>,
                                       const void *, InterpreterBase &interpreter) {
  auto apply = cast<ParamApplyOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  auto args = dyn_cast_or_null<ParameterExprArrayAttr>(
      frame.substituteAttr(apply.getOperandsAttr()));
  SymbolConstantAttr callee =
      resolveCalleeReference(frame.substituteTypedAttr(apply.getCalleeAttr()));
  if (!args || !callee)
    return fail(op, "cannot find callee");
  InterpreterErrorOr<TypedAttr> result =
      frame.evaluateCall(callee, toValues(callee.getParamValues()), op->getLoc(),
                         toValues(args.getValue()));
  if (result.failed())
    return result.takeError();
  frame.appendParams({*result}, op);
  if (frame.bindParam(apply.getParamDecl(), *result))
    frame.onParamRebound();
  return InterpretResult::success();
}

InterpreterOpHandlers ParamApplyOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runApplyInFrame);
}

static InterpretResult runAssertInFrame(Operation *op, ArrayRef<Attribute>,
                                        const void *, InterpreterBase &interpreter) {
  auto assertOp = cast<ParamAssertOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  TypedAttr cond = frame.evaluateTypedAttr(assertOp.getCond());
  // A condition that is still an expression is not read as a verdict.
  if (!cond || !isa<SIMDAttr>(stripSugarAttr(cond, /*aliasesOnly=*/false)))
    return fail(op, "evaluate zado.param.assert's cond failed");
  if (isTrueCondition(cond))
    return InterpretResult::success();
  TypedAttr message = frame.substituteTypedAttr(assertOp.getMessage());
  std::string text;
  if (auto string = dyn_cast_or_null<StringAttr>(message)) {
    text = string.getValue().str();
  } else if (message) {
    llvm::raw_string_ostream os(text);
    message.print(os);
  }
  return fail(op, ErrorOrSuccess("constraint failed: " + text));
}

InterpreterOpHandlers ParamAssertOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runAssertInFrame);
}

//===----------------------------------------------------------------------===//
// zado.codegen.reachable, zado.is_run_in_comptime_interpreter
//===----------------------------------------------------------------------===//

static InterpretResult runNothing(Operation *, ArrayRef<Attribute>, const void *,
                                  InterpreterBase &) {
  return InterpretResult::success();
}

InterpreterOpHandlers CodeGenReachableOp::getInterpreterHandlers() {
  return makeHandlers(runNothing, runNothing);
}

/// Code that the interpreters run is always run at compile time.
static InterpretResult runIsInInterpreter(Operation *op, ArrayRef<Attribute>,
                                          const void *, InterpreterBase &interpreter) {
  interpreter.setResults({SIMDAttr::getScalar(op->getContext(), 1)});
  return InterpretResult::success();
}

InterpreterOpHandlers IsRunInComptimeInterpreterOp::getInterpreterHandlers() {
  return makeHandlers(runIsInInterpreter, runIsInInterpreter);
}

//===----------------------------------------------------------------------===//
// zado.param.if, zado.param.yield
//===----------------------------------------------------------------------===//

static InterpretResult runIfInFrame(Operation *op, ArrayRef<Attribute>, const void *,
                                    InterpreterBase &interpreter) {
  auto ifOp = cast<ParamIfOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  TypedAttr cond = frame.substituteTypedAttr(ifOp.getCond());
  if (cond && isa<ParameterAttr>(cond))
    cond = stripSugarAttr(cond, /*aliasesOnly=*/false);
  // An integer constant (a boolean a function returned) decides the branch
  // as it does where the elaborator decides it: true when it is one.
  bool isTrue;
  if (auto integer = dyn_cast_or_null<IntegerAttr>(cond))
    isTrue = integer.getValue().isOne();
  else if (isa_and_nonnull<SIMDAttr>(cond))
    isTrue = isTrueCondition(cond);
  else
    return fail(op, "wrong param if condition");
  Region &taken = isTrue ? ifOp.getThenRegion() : ifOp.getElseRegion();
  frame.pushParamGroup({}, /*newFrame=*/false, /*tag=*/nullptr);
  frame.enterScope(op, taken);
  frame.enterRegion(taken, {});
  return InterpretResult::success();
}

InterpreterOpHandlers ParamIfOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runIfInFrame);
}

static InterpretResult runYieldInFrame(Operation *op, ArrayRef<Attribute> operands,
                                       const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  frame.leaveScope();
  frame.popParamGroups(/*wholeFrame=*/false, /*tag=*/nullptr);
  frame.exitOperation(op->getParentOp(), operands);
  return InterpretResult::success();
}

InterpreterOpHandlers ParamYieldOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runYieldInFrame);
}

//===----------------------------------------------------------------------===//
// zado.param.for and its terminators
//===----------------------------------------------------------------------===//

/// The parameter values of a loop generator, substituted.
static SmallVector<Attribute, 4> substituteParamValues(FrameInterpreter &frame,
                                                       SymbolConstantAttr generator) {
  SmallVector<Attribute, 4> values;
  for (TypedAttr value : generator.getParamValues())
    values.push_back(frame.substituteTypedAttr(value));
  return values;
}

/// Whether the answer of a loop's has-next generator lets the loop go on; a
/// failure when it is no boolean constant.
static FailureOr<bool> readHasNext(TypedAttr answer) {
  if (auto integer = dyn_cast_or_null<IntegerAttr>(answer))
    return !integer.getValue().isZero();
  if (auto simd = dyn_cast_or_null<SIMDAttr>(answer))
    return simd.isOne();
  return failure();
}

static InterpretResult runForInFrame(Operation *op, ArrayRef<Attribute> operands,
                                     const void *, InterpreterBase &interpreter) {
  auto forOp = cast<ParamForOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  SymbolConstantAttr hasNext =
      resolveCalleeReference(frame.substituteTypedAttr(forOp.getHasNext()));
  SymbolConstantAttr getNextIter =
      resolveCalleeReference(frame.substituteTypedAttr(forOp.getGetNextIter()));
  if (!hasNext || !getNextIter)
    return fail(op, "cannot find callee");

  LoopStateMap &states = frame.getLoopStates();
  auto found = states.find(op);
  bool first = found == states.end() || !found->second.current;
  SmallVector<Attribute, 4> hasNextParams = substituteParamValues(frame, hasNext);
  ErrorOr<Type> fnType = frame.getFuncTypeOfGenerator(hasNext.getSymbol());
  if (fnType.isError())
    return fail(op, fnType.takeError());
  auto funcType = dyn_cast<FuncType>(*fnType);
  if (!funcType || funcType.getInputs().empty())
    return fail(op, "cannot find FuncTypeGeneratorType");

  Attribute iterValue = first ? frame.substituteTypedAttr(forOp.getInitial())
                              : found->second.current;
  auto iter = dyn_cast_or_null<TypedAttr>(iterValue);
  if (!iter)
    return fail(op, "cannot resolve the loop's iterator");
  // Arguments taken in memory get the iterator stored there.
  Attribute argument = iter;
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  auto convention = static_cast<ArgConvention>(
      conventions.empty() ? uint32_t(ArgConvention::read) : conventions.front());
  if (convention != ArgConvention::read && convention != ArgConvention::owned)
    argument = storeArgumentInMemory(iter, funcType.getInputs().front());

  InterpreterErrorOr<TypedAttr> answer =
      frame.evaluateCall(hasNext, hasNextParams, op->getLoc(), {argument});
  if (answer.failed())
    return answer.takeError();
  FailureOr<bool> goesOn = readHasNext(*answer);
  if (failed(goesOn))
    return fail(op, "the loop's has-next answer is not a boolean constant");

  // The element for which the iterator says it has no next one gets an
  // iteration as well, as it gets a copy when the loop is unrolled: the
  // body tests the iterator itself and leaves the loop through the `else`
  // code that was moved there. That iteration asks for no further element,
  // and a `continue` from it ends the loop.
  frame.bindParam(forOp.getParamDecl(), iter);
  Attribute pointer = StoreToMemAttr::get(iter, PointerType::get(iter.getType(), 0, /*nonNull=*/false));
  Attribute nextIter;
  if (*goesOn) {
    InterpreterErrorOr<TypedAttr> next =
        frame.evaluateCallWithResultSlot(getNextIter,
                                         substituteParamValues(frame, getNextIter),
                                         op->getLoc(), {pointer});
    if (next.failed())
      return next.takeError();
    nextIter = *next;
  }

  // The nested evaluations ran elsewhere, but look the state up afresh.
  LoopStateMap &loopStates = frame.getLoopStates();
  SmallVector<Attribute, 6> arguments(operands);
  if (first) {
    loopStates[op] = LoopState{Attribute(), {}, nextIter};
  } else {
    LoopState &state = loopStates[op];
    state.current = Attribute();
    state.next = nextIter;
    arguments = state.values;
  }
  Region &body = forOp.getBody();
  frame.pushParamGroup({pointer}, /*newFrame=*/false, /*tag=*/op);
  frame.enterScope(op, body);
  frame.enterRegion(body, arguments);
  return InterpretResult::success();
}

InterpreterOpHandlers ParamForOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runForInFrame);
}

/// Leaves the loop that \p terminator ends an iteration of: the scope of
/// every branch between them and the body's scope, and every group down to
/// the loop's own. Null when there is no enclosing loop.
static ParamForOp leaveLoopBody(Operation *terminator, FrameInterpreter &frame) {
  unsigned scopes = 1;
  Operation *parent = terminator->getParentOp();
  for (; parent && !isa<ParamForOp>(parent); parent = parent->getParentOp())
    if (isa<ParamIfOp>(parent))
      ++scopes;
  auto loop = dyn_cast_or_null<ParamForOp>(parent);
  if (!loop)
    return {};
  while (scopes--)
    frame.leaveScope();
  frame.popParamGroups(/*wholeFrame=*/false, loop);
  return loop;
}

static constexpr const char *kNoParentLoop =
    "INTERNAL ERROR: cannot find parent ParamForOp";

static InterpretResult runContinueInFrame(Operation *op, ArrayRef<Attribute> operands,
                                          const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  ParamForOp loop = leaveLoopBody(op, frame);
  if (!loop)
    return fail(op, kNoParentLoop);
  LoopStateMap &states = frame.getLoopStates();
  LoopState &state = states[loop];
  // After the iteration of the exhausted iterator the loop is done.
  if (!state.next) {
    states.erase(loop);
    frame.exitOperation(loop, operands);
    return InterpretResult::success();
  }
  frame.restartOp(loop, operands);
  state.values.assign(operands.begin(), operands.end());
  state.current = state.next;
  return InterpretResult::success();
}

InterpreterOpHandlers ParamForContinueOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runContinueInFrame);
}

static InterpretResult runBreakInFrame(Operation *op, ArrayRef<Attribute> operands,
                                       const void *, InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  ParamForOp loop = leaveLoopBody(op, frame);
  if (!loop)
    return fail(op, kNoParentLoop);
  frame.exitOperation(loop, operands);
  return InterpretResult::success();
}

InterpreterOpHandlers ParamForBreakOp::getInterpreterHandlers() {
  return makeHandlers(runOnlyInFrame, runBreakInFrame);
}
