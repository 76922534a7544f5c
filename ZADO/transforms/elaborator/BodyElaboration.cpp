//===- BodyElaboration.cpp - Walking an instance's body -------------------===//
//
// A task walks the body of its instance operation by operation in the
// bindings of the current compile-time scope: compile-time declarations are
// bound and erased, assertions checked, compile-time branches decided and
// put in place, calls of generators pointed at their instances, and every
// other operation gets its attributes and types made concrete. The walk is
// resumable: an operation that waits for another instance stays at the back
// of its worklist and is visited again by the next run.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSymbolQueries.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/ScopeExit.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

std::optional<bool> V::ZADO::decideCondition(Attribute value) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  if (!typed)
    return std::nullopt;
  Attribute stripped = stripSugarAttr(typed, false);
  if (auto constant = dyn_cast_or_null<SIMDAttr>(stripped))
    return constant.isOne();
  if (auto integer = dyn_cast_or_null<IntegerAttr>(stripped))
    return integer.getValue().isOne();
  return std::nullopt;
}

void ElaborationTask::reportError(ElaborationError newError) {
  failed.store(true);
  error = std::move(newError);
}

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

void Elaborator::runTask(ElaborationTask &task) {
  std::lock_guard<std::mutex> lock(task.runMutex);
  if (task.walkFinished.load() || task.instance.isClosed())
    return;
  // Found once for the run rather than for every value it makes concrete.
  task.scratch = &scratches.get();
  auto leave = llvm::make_scope_exit([&] { task.scratch = nullptr; });
  if (!task.function)
    startInstance(task.instance);
  if (!walkTaskFrames(task))
    return;
  task.walkFinished.store(true);
  completeTask(task);
}

bool Elaborator::walkTaskFrames(ElaborationTask &task) {
  while (!task.frames.empty()) {
    ElaborationFrame &frame = *task.frames.back();
    bool restarted = false;
    while (!frame.worklist.empty()) {
      switch (elaborateOperation(task, frame.worklist.back())) {
      case StepResult::Restart:
        restarted = true;
        break;
      case StepResult::Suspend:
        return false;
      case StepResult::Stop:
        return true;
      case StepResult::Next:
        frame.worklist.pop_back();
        continue;
      }
      break;
    }
    if (restarted)
      continue;
    if (!frame.onComplete(task))
      return true;
    task.frames.pop_back();
  }
  return true;
}

namespace {
/// Gives the model of the generator user interface that a cast found for
/// an operation's kind, so that operations of the kind take it as theirs.
class GeneratorUserModel : public GeneratorUserOpInterface {
public:
  explicit GeneratorUserModel(GeneratorUserOpInterface user)
      : GeneratorUserOpInterface(user) {}
  const Concept *get() const { return getImpl(); }
};
} // namespace

/// How the body walk treats operations of \p op's kind.
static ConcretizationScratch::Handler classifyOperation(Operation *op) {
  using Handler = ConcretizationScratch::Handler;
  if (isa<ParamDeclareOp>(op))
    return Handler::ParamDeclare;
  if (isa<ParamConstantOp>(op))
    return Handler::ParamConstant;
  if (isa<ParamMaterializeOp>(op))
    return Handler::ParamMaterialize;
  if (isa<RebindOp>(op))
    return Handler::Rebind;
  if (isa<ParamAssertOp>(op))
    return Handler::ParamAssert;
  if (isa<ParamIfOp>(op))
    return Handler::ParamIf;
  if (isa<ParamForOp>(op))
    return Handler::ParamFor;
  if (isa<CompileOffloadOp>(op))
    return Handler::CompileOffload;
  if (isa<DeferredOp>(op))
    return Handler::Deferred;
  if (isa<GeneratorUserOpInterface>(op))
    return Handler::GeneratorUser;
  if (op->getDialect() && op->getDialect()->getNamespace() == "debuginfo" &&
      (op->getName().getStringRef() == "debuginfo.value" ||
       op->getName().getStringRef() == "debuginfo.kill"))
    return Handler::DebugValue;
  return Handler::Concretize;
}

StepResult Elaborator::elaborateOperation(ElaborationTask &task, Operation *op) {
  // Blocks after the first of a region are unreachable and erased when the
  // task completes.
  if (Block *block = op->getBlock();
      block && block != &block->getParent()->front())
    return StepResult::Next;
  // The handler depends on the kind alone; a body repeats a few kinds, and
  // the tests that pick it (an interface search among them) cost more than
  // most visits.
  using Handler = ConcretizationScratch::Handler;
  ConcretizationScratch::KindInfo kind =
      getScratch(task).kinds.get(op->getName(), [&] {
        ConcretizationScratch::KindInfo info;
        info.handler = classifyOperation(op);
        if (info.handler == Handler::GeneratorUser)
          info.generatorUser =
              GeneratorUserModel(cast<GeneratorUserOpInterface>(op)).get();
        return info;
      });
  switch (kind.handler) {
  case Handler::ParamDeclare:
    return elaborateParamDeclare(task, cast<ParamDeclareOp>(op));
  case Handler::ParamConstant:
    return elaborateParamValue(task, op, cast<ParamConstantOp>(op).getValue());
  case Handler::ParamMaterialize:
    return elaborateParamValue(task, op,
                               cast<ParamMaterializeOp>(op).getValue());
  case Handler::Rebind:
    return elaborateRebind(task, cast<RebindOp>(op));
  case Handler::ParamAssert:
    return elaborateParamAssert(task, cast<ParamAssertOp>(op));
  case Handler::ParamIf:
    return elaborateParamIf(task, cast<ParamIfOp>(op));
  case Handler::ParamFor:
    return unrollParamFor(task, cast<ParamForOp>(op));
  case Handler::CompileOffload:
    return elaborateCompileOffload(task, cast<CompileOffloadOp>(op));
  case Handler::Deferred:
    return elaborateDeferredOp(task, cast<DeferredOp>(op));
  case Handler::GeneratorUser:
    return elaborateGeneratorUser(task, op,
                                  GeneratorUserOpInterface(op, kind.generatorUser));
  case Handler::DebugValue:
    return StepResult::Next;
  case Handler::Concretize:
    break;
  }
  return concretizeOperation(task, op);
}

//===----------------------------------------------------------------------===//
// Handlers
//===----------------------------------------------------------------------===//

namespace {
ElaboratorInterpreter &getEnv(ElaborationTask &task) {
  return task.frames.back()->env;
}
} // namespace

StepResult Elaborator::elaborateParamDeclare(ElaborationTask &task,
                                             ParamDeclareOp op) {
  AttrResult value = getEnv(task).concretizeAttr(op.getLoc(), op.getValue());
  if (std::optional<StepResult> step = checkEvaluation(task, value))
    return *step;
  getEnv(task).bindParam(op.getParamDecl(), cast<TypedAttr>(value.value));
  op.erase();
  return StepResult::Next;
}

StepResult Elaborator::elaborateParamValue(ElaborationTask &task, Operation *op,
                                           TypedAttr value) {
  AttrResult result = getEnv(task).concretizeAttr(op->getLoc(), value);
  if (std::optional<StepResult> step = checkEvaluation(task, result))
    return *step;
  result = instantiateSymbolRefs(task, op->getLoc(), result.value);
  if (std::optional<StepResult> step = checkEvaluation(task, result))
    return *step;
  auto concrete = cast<TypedAttr>(result.value);
  if (auto constant = dyn_cast<ParamConstantOp>(op))
    constant.setValueAttr(concrete);
  else
    cast<ParamMaterializeOp>(op).setValueAttr(concrete);
  op->getResult(0).setType(concrete.getType());
  return StepResult::Next;
}

StepResult Elaborator::elaborateRebind(ElaborationTask &task, RebindOp op) {
  if (!op->getOperand(0))
    return StepResult::Next;
  ElaboratorInterpreter &env = getEnv(task);
  TypeResult resultType = env.concretizeType(op.getLoc(), op.getType());
  if (std::optional<StepResult> step = checkEvaluation(task, resultType))
    return *step;
  TypeResult inputType =
      env.concretizeType(op.getLoc(), op->getOperand(0).getType());
  if (std::optional<StepResult> step = checkEvaluation(task, inputType))
    return *step;
  if (resultType.value != inputType.value) {
    std::string message;
    llvm::raw_string_ostream os(message);
    os << "error: rebind input type '" << inputType.value
       << "' does not match result type '" << resultType.value << "'";
    task.reportError(ElaborationError(op.getLoc(), ErrorOrSuccess(message)));
    return StepResult::Stop;
  }
  op.getResult().replaceAllUsesWith(op->getOperand(0));
  op.erase();
  return StepResult::Next;
}

StepResult Elaborator::elaborateParamAssert(ElaborationTask &task,
                                            ParamAssertOp op) {
  ElaboratorInterpreter &env = getEnv(task);
  AttrResult cond = env.concretizeAttr(op.getLoc(), op.getCond());
  if (std::optional<StepResult> step = checkEvaluation(task, cond))
    return *step;
  if (decideCondition(cond.value).value_or(false)) {
    op.erase();
    return StepResult::Next;
  }
  AttrResult message = env.concretizeAttr(op.getLoc(), op.getMessage());
  if (std::optional<StepResult> step = checkEvaluation(task, message))
    return *step;
  StringRef text;
  if (auto string = dyn_cast<StringAttr>(message.value))
    text = string.getValue();
  task.reportError(ElaborationError(
      op.getLoc(), ErrorOrSuccess(llvm::Twine("constraint failed: ") + text)));
  return StepResult::Stop;
}

namespace {
/// Puts the chosen branch of the `zado.param.if` at the back of the parent
/// frame's worklist in its place and erases the operation.
bool completeParamIf(ElaborationTask &task, bool condition, bool debugInfo) {
  ElaborationFrame &parent = *task.frames[task.frames.size() - 2];
  auto op = cast<ParamIfOp>(parent.worklist.back());
  Block &branch =
      (condition ? op.getThenRegion() : op.getElseRegion()).front();
  // The branch's own bindings end with its frame: its debug information
  // takes their values now.
  if (debugInfo && !concretizeDebugInfo(task, branch))
    return false;
  Operation *terminator = branch.getTerminator();
  Block *block = op->getBlock();
  block->getOperations().splice(op->getIterator(), branch.getOperations());
  if (auto yield = dyn_cast<ParamYieldOp>(terminator)) {
    for (auto [result, value] :
         llvm::zip(op.getResults(), yield.getOperands()))
      result.replaceAllUsesWith(value);
    yield.erase();
  } else if (isa<HLCF::ControlFlowTerminator>(terminator)) {
    // The code after a structured exit never runs: it moves to a block
    // without predecessors, erased when the task completes.
    Block *rest = block->splitBlock(op->getIterator());
    (void)rest;
    op->dropAllUses();
    op->walk([](Operation *nested) { nested->dropAllUses(); });
  } else {
    task.reportError(ElaborationError(
        terminator->getLoc(),
        "unknown terminator kind for comptime if (compiler bug, please report!)"));
    return false;
  }
  // The branch not taken may hold the rest of a long elif chain.
  eraseInnermostFirst(op);
  parent.worklist.pop_back();
  return true;
}
} // namespace

StepResult Elaborator::elaborateParamIf(ElaborationTask &task, ParamIfOp op) {
  ElaboratorInterpreter &env = getEnv(task);
  AttrResult cond = env.concretizeAttr(op.getLoc(), op.getCond());
  if (std::optional<StepResult> step = checkEvaluation(task, cond))
    return *step;
  // A condition that is still symbolic once every parameter is bound can
  // never be decided; taking it as false would drop a branch silently.
  std::optional<bool> decided = decideCondition(cond.value);
  if (!decided) {
    std::string message;
    llvm::raw_string_ostream os(message);
    os << "comptime if condition did not evaluate to a constant: "
       << cond.value;
    task.reportError(ElaborationError(op.getLoc(), ErrorOrSuccess(message)));
    return StepResult::Stop;
  }
  auto frame = std::make_unique<ElaborationFrame>(env);
  buildRegionWorklist(task, *decided ? op.getThenRegion() : op.getElseRegion(),
                      frame->worklist);
  // The other branch goes with the operation.
  task.regionIndex.erase(*decided ? &op.getElseRegion() : &op.getThenRegion());
  bool condition = *decided;
  bool debugInfo = passOptions.elaborateDebugInfo;
  frame->onComplete = [condition, debugInfo](ElaborationTask &task) {
    return completeParamIf(task, condition, debugInfo);
  };
  task.frames.push_back(std::move(frame));
  return StepResult::Restart;
}

std::optional<StepResult>
Elaborator::resolveGeneratorUser(ElaborationTask &task, Operation *op,
                                 GeneratorUserOpInterface user,
                                 GeneratorUserCallee &result) {
  TypedAttr reference = user.getGenerator();
  if (!reference)
    return concretizeOperation(task, op);
  if (auto call = dyn_cast<CallParamOp>(op))
    if (auto witness = dyn_cast<GetWitnessAttr>(stripSugarAttr(reference)))
      if (std::optional<StepResult> step =
              lowerStubWitnessCall(task, call, witness))
        return step;
  ElaboratorInterpreter &env = getEnv(task);
  AttrResult evaluated = env.concretizeAttr(op->getLoc(), reference);
  if (std::optional<StepResult> step = checkEvaluation(task, evaluated))
    return *step;
  SymbolConstantAttr callee = resolveCalleeReference(evaluated.value);
  if (!callee)
    return concretizeOperation(task, op);
  // The reference's values bind the leading parameters of its type.
  auto calleeType = cast<GeneratorType>(callee.getType());
  if (!calleeType.getInputParams().empty() && !callee.getParamValues().empty()) {
    calleeType = calleeType.bindParams(callee.getParamValues(), &env, op->getLoc());
    if (!calleeType) {
      task.reportError(ElaborationError(
          op->getLoc(),
          ErrorOrSuccess(llvm::Twine("parameter values do not match the "
                                     "parameters of '") +
                         callee.getSymbol().getRootReference().getValue() +
                         "'")));
      return StepResult::Stop;
    }
  }
  if (!calleeType.getInputParams().empty()) {
    task.reportError(
        ElaborationError(op->getLoc(), "cannot reference parametric function"));
    return StepResult::Stop;
  }
  result = {callee, calleeType};
  return std::nullopt;
}

/// The struct the front end binds MLIR types and plain functions to traits
/// through; its one parameter is the type it stands for.
static constexpr llvm::StringLiteral kMLIRTypeStub =
    "std::builtin::_stubs::__MLIRType";

/// The symbol of the struct generator behind the concrete type value
/// \p value; null when there is none yet.
static StringAttr getStructGeneratorName(Elaborator &elaborator,
                                         Attribute value) {
  TypedAttr ref = getTypeGeneratorRefOrInstance(dyn_cast_or_null<TypedAttr>(value));
  if (auto generator = dyn_cast_or_null<TypeGeneratorRefAttr>(ref))
    return generator.getSymbol().getRootReference();
  auto instance = dyn_cast_or_null<TypeInstanceRefAttr>(ref);
  if (!instance)
    return {};
  ElaborationTask *entry =
      elaborator.lookupFunction(instance.getSymbol().getRootReference());
  if (!entry || !entry->instance.generator)
    return {};
  return entry->instance.generator->getAttrOfType<StringAttr>(
      SymbolTable::getSymbolAttrName());
}

std::optional<StepResult>
Elaborator::lowerStubWitnessCall(ElaborationTask &task, CallParamOp call,
                                 GetWitnessAttr witness) {
  auto generator = dyn_cast<GeneratorType>(witness.getType());
  auto funcType = generator ? dyn_cast_or_null<FuncType>(
                                  generator.getGeneratedType())
                            : FuncType();
  if (!funcType)
    return std::nullopt;
  // Only a lifecycle member, called the generic way: through the addresses
  // of the values.
  StringRef member = witness.getWitnessName().getValue().split('(').first;
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  auto is = [&](size_t i, ArgConvention convention) {
    return i < conventions.size() && conventions[i] == uint32_t(convention);
  };
  bool destroys = member == "__del__" && conventions.size() == 1 &&
                  is(0, ArgConvention::deinit_mem);
  bool transfers = (member == "__init__" || member == "copy") &&
                   conventions.size() == 2 &&
                   (is(0, ArgConvention::deinit_mem) ||
                    is(0, ArgConvention::read_mem)) &&
                   is(1, ArgConvention::byref_result);
  if (!destroys && !transfers)
    return std::nullopt;
  if (call.getNumOperands() != conventions.size() ||
      !llvm::all_of(call->getResultTypes(), llvm::IsaPred<ZADO::NoneType>))
    return std::nullopt;
  auto source = dyn_cast<PointerType>(call.getOperand(0).getType());
  if (!source)
    return std::nullopt;
  // A capturing closure owns what it captured: copying its bits would
  // share that.
  if (auto closure = dyn_cast<FuncTypeGeneratorType>(source.getElementType()))
    if (closure.getFuncType().hasFlag(FuncTypeFlags::Capturing))
      return std::nullopt;
  if (transfers && call.getOperand(1).getType() != source)
    return std::nullopt;

  AttrResult typeValue =
      getEnv(task).concretizeAttr(call.getLoc(), witness.getTypeValue());
  if (std::optional<StepResult> step = checkEvaluation(task, typeValue))
    return step;
  StringAttr structName = getStructGeneratorName(*this, typeValue.value);
  if (!structName || structName.getValue() != kMLIRTypeStub)
    return std::nullopt;

  IRRewriter rewriter(getContext());
  rewriter.setInsertionPoint(call);
  Location loc = call.getLoc();
  if (transfers)
    createPlainStore(rewriter, loc,
                     createPlainLoad(rewriter, loc, call.getOperand(0)),
                     call.getOperand(1));
  for (Value result : call->getResults())
    result.replaceAllUsesWith(createNoneConstant(rewriter, loc));
  call->erase();
  return StepResult::Next;
}

FailureOr<Instance *> Elaborator::getCalleeInstance(ElaborationTask &task,
                                                   SymbolConstantAttr callee) {
  Operation *target = lookupSymbol(callee.getSymbol().getRootReference());
  ConcretizationScratch &scratch = getScratch(task);
  if (!target || !scratch.generatorKinds.get(target->getName(), [&] {
        return isa<GeneratorOpInterface>(target);
      }))
    return static_cast<Instance *>(nullptr);
  Instance &caller = task.instance;
  uint32_t maxDepth = passOptions.razDepth;
  if (caller.depth > maxDepth) {
    task.reportError(ElaborationError(
        caller.generator->getLoc(),
        ErrorOrSuccess(llvm::Twine("elaborator expansion is ") +
                       llvm::Twine(uint64_t(maxDepth) + 1) +
                       " levels deep - infinite recursion?")));
    return failure();
  }
  // Most callees take no parameters; their key is the array made once, and
  // their instance's name is the generator's, which the table found by the
  // reference's root (untyped, as a symbol's name is).
  ArrayRef<TypedAttr> values = callee.getParamValues();
  if (values.empty()) {
    auto flat = dyn_cast<FlatSymbolRefAttr>(callee.getSymbol());
    if (flat && !isa<mlir::NoneType>(flat.getAttr().getType()))
      flat = nullptr;
    return getOrCreateInstance(noParams, target, caller.depth + 1, flat,
                               &scratch);
  }
  return getOrCreateInstance(ParameterExprArrayAttr::get(getContext(), values),
                             target, caller.depth + 1, {}, &scratch);
}

StepResult Elaborator::rewriteGeneratorUser(ElaborationTask &task, Operation *op,
                                            GeneratorUserOpInterface user,
                                            FlatSymbolRefAttr calleeRef,
                                            GeneratorType calleeType,
                                            Instance *callee) {
  IRRewriter rewriter(getContext());
  rewriter.setInsertionPoint(op);
  // A body calls the same few instances over and over (a program's main
  // adds and takes the remainder thousands of times), and uniquing the
  // constant again cost more than the rest of the rewrite. The constant of
  // an instance's reference and a type is the one kept when it has that
  // type (it is made of nothing else); any kept constant is a right answer
  // for its own type, whichever worker stored it last.
  auto type = cast<FuncTypeGeneratorType>(calleeType);
  SymbolConstantAttr concrete;
  if (callee)
    concrete = dyn_cast_if_present<SymbolConstantAttr>(
        Attribute::getFromOpaquePointer(
            callee->concreteConstant.load(std::memory_order_acquire)));
  if (!concrete || concrete.getType() != type) {
    concrete = SymbolConstantAttr::get(getContext(), calleeRef, {}, type);
    if (callee)
      callee->concreteConstant.store(concrete.getAsOpaquePointer(),
                                     std::memory_order_release);
  }
  Operation *rewritten = user.replaceGenerator(rewriter, concrete);
  if (rewritten != op)
    task.frames.back()->worklist.back() = rewritten;
  return concretizeOperation(task, rewritten);
}

std::optional<StepResult> Elaborator::useCalleeInstance(ElaborationTask &task,
                                                        Operation *op,
                                                        Instance &instance) {
  // A compile-time application needs the finished callee: the task waits
  // for it. Other calls are rewritten at once.
  bool isApply = isa<ParamApplyOp>(op);
  SpecializeResult state =
      specializeGenerator(&task, instance, op->getLoc(), /*wait=*/isApply);
  if (state == SpecializeResult::Pending && isApply)
    return StepResult::Suspend;
  if (state == SpecializeResult::Pending) {
    // Rewritten now; a failure of the callee is reported at this call when
    // this task completes.
    deferCallee(task, op->getLoc(), instance);
    return std::nullopt;
  }
  recordCallSite(instance, task.instance, op->getLoc());
  if (std::optional<ElaborationError> error =
          getCallExpansionError(op->getLoc(), instance)) {
    task.reportError(std::move(*error));
    return StepResult::Stop;
  }
  if (auto apply = dyn_cast<ParamApplyOp>(op))
    return applyParamAtCompileTime(task, apply, instance.task.function);
  return std::nullopt;
}

StepResult Elaborator::elaborateGeneratorUser(ElaborationTask &task,
                                              Operation *op,
                                              GeneratorUserOpInterface user) {
  GeneratorUserCallee resolved;
  if (std::optional<StepResult> step = resolveGeneratorUser(task, op, user, resolved))
    return *step;
  StringAttr calleeName = resolved.callee.getSymbol().getRootReference();
  FailureOr<Instance *> found = getCalleeInstance(task, resolved.callee);
  if (mlir::failed(found))
    return StepResult::Stop;
  FlatSymbolRefAttr calleeRef;
  if (Instance *instance = *found) {
    calleeRef = instance->ref;
    if (std::optional<StepResult> step = useCalleeInstance(task, op, *instance))
      return *step;
  } else if (auto apply = dyn_cast<ParamApplyOp>(op)) {
    ElaborationTask *function = lookupFunction(calleeName);
    if (!function || !isa_and_nonnull<FuncOp>(function->function)) {
      task.reportError(ElaborationError(
          op->getLoc(), ErrorOrSuccess(llvm::Twine("no function named '") +
                                       calleeName.getValue() + "' to apply")));
      return StepResult::Stop;
    }
    return applyParamAtCompileTime(task, apply, function->function);
  }
  if (!calleeRef)
    calleeRef = FlatSymbolRefAttr::get(calleeName);
  return rewriteGeneratorUser(task, op, user, calleeRef, resolved.type, *found);
}

void Elaborator::deferCallee(ElaborationTask &task, Location loc,
                             Instance &callee) {
  task.deferred.push_back({loc, &callee});
  recordCallSite(callee, task.instance, loc);
  task.pending.fetch_add(1);
  // Most releases only count down; the last finishes the task, which may
  // close further instances, so it runs as work of its own.
  if (!addWaiter(callee, [this, &task] {
        if (task.pending.fetch_sub(1) == 1)
          postWork([this, &task] { finishPending(task); });
      }))
    task.pending.fetch_sub(1);
}

std::optional<ElaborationError>
Elaborator::getCallExpansionError(Location loc, Instance &callee) {
  ElaborationTask &calleeTask = callee.task;
  Instance::State settled = callee.getSettledState();
  bool cancelled = settled == Instance::State::Cancelled;
  if (settled == Instance::State::Open) {
    std::lock_guard<std::mutex> lock(callee.mutex);
    cancelled = callee.state == Instance::State::Cancelled;
  }
  if (!calleeTask.hasFailed() && !cancelled)
    return std::nullopt;
  ElaborationError cause(callee.generator->getLoc(),
                         "function instantiation failed");
  if (calleeTask.error)
    cause.notes.push_back(*calleeTask.error);
  std::string values = formatParameterValues(
      callee.getGenerator().getParamDecls(), callee.params.getValue(),
      unsigned(options.elaborationErrorVerbose));
  ErrorOrSuccess message =
      values.empty() ? ErrorOrSuccess("call expansion failed")
                     : ErrorOrSuccess(llvm::Twine("call expansion failed with "
                                                  "parameter value(s): ") +
                                      values);
  return ElaborationError(loc, std::move(message), std::move(cause));
}

std::optional<StepResult>
V::ZADO::concretizeTypes(ElaborationTask &task, Location loc, TypeRange types,
                         SmallVectorImpl<Type> &concrete) {
  ElaboratorInterpreter &env = task.frames.back()->env;
  for (Type type : types) {
    TypeResult result = env.concretizeType(loc, type);
    if (std::optional<StepResult> step = checkEvaluation(task, result))
      return step;
    concrete.push_back(result.value);
  }
  return std::nullopt;
}

StepResult Elaborator::concretizeResultTypes(ElaborationTask &task,
                                             Operation *op) {
  ElaboratorInterpreter &env = getEnv(task);
  ConcretizationScratch &scratch = getScratch(task);
  for (OpResult result : op->getResults()) {
    // Most results have a concrete type already: it stays as it is.
    if (Type type = result.getType(); type && scratch.leavesAlone(type))
      continue;
    TypeResult type = env.concretizeType(op->getLoc(), result.getType());
    if (std::optional<StepResult> step = checkEvaluation(task, type))
      return *step;
    result.setType(type.value);
  }
  return StepResult::Next;
}

namespace {
/// The dictionary of a flat name/value array of LLVM metadata; the last of
/// repeated names wins, with a warning.
FailureOr<DictionaryAttr> buildLLVMMetadataDict(Location loc, ArrayAttr array,
                                                ElaborationTask &task) {
  llvm::MapVector<StringAttr, Attribute> entries;
  for (unsigned i = 0; i + 1 < array.size() + 1 && i < array.size(); i += 2) {
    auto name = dyn_cast<StringAttr>(array[i]);
    if (!name) {
      task.reportError(
          ElaborationError(loc, "cannot concretize name in 'llvm_metadata'"));
      return failure();
    }
    Attribute value = i + 1 < array.size() ? array[i + 1] : Attribute();
    if (entries.count(name))
      mlir::emitWarning(loc) << "duplicate LLVM metadata attribute for "
                             << name.getValue()
                             << ". Value of the last occurrence will be used.";
    entries[name] = value ? value : UnitAttr::get(loc.getContext());
  }
  SmallVector<NamedAttribute> named;
  for (auto [name, value] : entries)
    named.push_back(NamedAttribute(name, value));
  return DictionaryAttr::get(loc.getContext(), named);
}
} // namespace

/// Whether concretizing the properties of \p op can change them. The
/// properties dictionary names each entry from a string, and building it for
/// every op cost more than concretizing the few whose properties do change;
/// the properties that are no attributes (enums, segment sizes) hold no
/// parameter.
static bool canConcretizationChangeProperties(Operation *op,
                                              ConcretizationScratch &scratch) {
  if (!op->isRegistered())
    return true;
  auto leavesAlone = [&](Attribute value) { return scratch.leavesAlone(value); };
  if (std::optional<bool> unchanged =
          forEachCallOrConstantAttributeValue(op, leavesAlone))
    return !*unchanged;
  return !V::forEachInherentAttributeValue(op, leavesAlone, &scratch.reader);
}

/// Makes the attributes of \p op concrete in the task's current scope,
/// the inherent ones (its properties) and then the discardable ones; the
/// step the visit ends with when it ends here.
static std::optional<StepResult>
concretizeAttributes(ElaborationTask &task, Operation *op,
                     ConcretizationScratch &scratch) {
  // A registered operation without properties holds its inherent
  // attributes in its dictionary with the others: when no substitution can
  // change the dictionary, none can change any of them, and neither the
  // inherent ones need be read by name nor the discardable ones gathered
  // into a dictionary of their own.
  if (op->isRegistered() && op->getPropertiesStorageSize() == 0 &&
      scratch.leavesAlone(op->getRawDictionaryAttrs()))
    return std::nullopt;
  ElaboratorInterpreter &env = task.frames.back()->env;
  if (Attribute properties = canConcretizationChangeProperties(op, scratch)
                                 ? op->getPropertiesAsAttribute()
                                 : Attribute()) {
    AttrResult concrete = env.concretizeAttr(op->getLoc(), properties);
    if (std::optional<StepResult> step = checkEvaluation(task, concrete))
      return *step;
    if (concrete.value != properties &&
        mlir::failed(op->setPropertiesFromAttribute(concrete.value, nullptr))) {
      task.reportError(ElaborationError(
          op->getLoc(), ErrorOrSuccess(llvm::Twine("failed to set properties on '") +
                                       op->getName().getStringRef() + "'")));
      return StepResult::Stop;
    }
  }
  DictionaryAttr discardable = op->getDiscardableAttrDictionary();
  if (!scratch.leavesAlone(discardable)) {
    AttrResult concrete = env.concretizeAttr(op->getLoc(), discardable);
    if (std::optional<StepResult> step = checkEvaluation(task, concrete))
      return *step;
    if (concrete.value != discardable)
      op->setDiscardableAttrs(cast<DictionaryAttr>(concrete.value));
  }
  return std::nullopt;
}

StepResult Elaborator::concretizeOperation(ElaborationTask &task, Operation *op) {
  ElaboratorInterpreter &env = getEnv(task);
  if (std::optional<StepResult> step =
          concretizeAttributes(task, op, getScratch(task)))
    return *step;

  if (auto func = dyn_cast<FuncOp>(op)) {
    if (auto array = dyn_cast_or_null<ArrayAttr>(func->getAttr(kLLVMMetadataArrayAttr))) {
      FailureOr<DictionaryAttr> dict =
          buildLLVMMetadataDict(func.getLoc(), array, task);
      if (mlir::failed(dict))
        return StepResult::Stop;
      func.setLLVMMetadataAttr(*dict);
      func->removeAttr(kLLVMMetadataArrayAttr);
    }
    if (auto array =
            dyn_cast_or_null<ArrayAttr>(func->getAttr(kLLVMArgMetadataArrayAttr))) {
      SmallVector<Attribute> dicts;
      for (Attribute element : array) {
        auto elementArray = dyn_cast<ArrayAttr>(element);
        if (!elementArray) {
          dicts.push_back(element);
          continue;
        }
        FailureOr<DictionaryAttr> dict =
            buildLLVMMetadataDict(func.getLoc(), elementArray, task);
        if (mlir::failed(dict))
          return StepResult::Stop;
        dicts.push_back(*dict);
      }
      func.setLLVMArgMetadataAttr(ArrayAttr::get(getContext(), dicts));
      func->removeAttr(kLLVMArgMetadataArrayAttr);
    }
  }

  if (StepResult step = concretizeResultTypes(task, op); step != StepResult::Next)
    return step;
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument argument : block.getArguments()) {
        TypeResult type = env.concretizeType(op->getLoc(), argument.getType());
        if (std::optional<StepResult> step = checkEvaluation(task, type))
          return *step;
        argument.setType(type.value);
      }
  return StepResult::Next;
}

//===----------------------------------------------------------------------===//
// Completion
//===----------------------------------------------------------------------===//

void Elaborator::completeTask(ElaborationTask &task) {
  // The walk is over, and with it the use of what it knew of the body's
  // scopes: a finished instance keeps no table of them (every instance
  // lives until the pass ends).
  task.regionIndex = decltype(task.regionIndex)();
  if (task.hasFailed()) {
    // Deferred callees are not checked: the task already holds its error.
    closeInstance(task.instance, Instance::State::Done);
    // The rest of its recursion group must not wait for it.
    if (std::shared_ptr<RecursionGroup> group = task.group)
      if (group->remaining.fetch_sub(1) == 1)
        for (Instance *member : group->members)
          finishTask(member->task);
    return;
  }
  releasePending(task);
}

void Elaborator::releasePending(ElaborationTask &task) {
  if (task.pending.fetch_sub(1) == 1)
    finishPending(task);
}

void Elaborator::finishPending(ElaborationTask &task) {
  if (std::shared_ptr<RecursionGroup> group = task.group) {
    if (group->remaining.fetch_sub(1) != 1)
      return;
    for (Instance *member : group->members)
      finishTask(member->task);
    return;
  }
  finishTask(task);
}

/// Leaves every region nested in \p op, and \p op's own, with its entry
/// block alone, inner regions first, as a post-order walk would; only
/// operations with regions are entered.
static void keepEntryBlocksOnly(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (nested.getNumRegions() != 0)
          keepEntryBlocksOnly(&nested);
  for (Region &region : op->getRegions())
    while (region.getBlocks().size() > 1)
      region.back().erase();
}

void Elaborator::finishTask(ElaborationTask &task) {
  auto check = [&](ArrayRef<std::pair<Location, Instance *>> calls) {
    for (auto [loc, callee] : calls)
      if (std::optional<ElaborationError> error =
              getCallExpansionError(loc, *callee)) {
        task.reportError(std::move(*error));
        return false;
      }
    return true;
  };
  if (!task.hasFailed() &&
      check(SmallVector<std::pair<Location, Instance *>>(
          llvm::reverse(task.deferred))))
    check(task.groupDeferred);
  task.groupDeferred.clear();
  if (!task.hasFailed() && task.function)
    keepEntryBlocksOnly(task.function);
  closeInstance(task.instance, Instance::State::Done);
}
