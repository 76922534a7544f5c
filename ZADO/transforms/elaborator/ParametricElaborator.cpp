//===- ParametricElaborator.cpp - Driver, calls and the call cache --------===//
//
// The driver instantiates the roots, lets the work drain, runs again what a
// value it waited for left suspended (as long as every round finishes
// something), reports every failed instance, and then finishes the module
// as the instantiating elaborator does. Calls are pointed at their
// instances' names without waiting; compile-time calls run their callee's
// body in a parametric interpreter, once per (callee, arguments): later
// requests on any worker find the result in the call cache.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/ParametricElaborator.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// The driver
//===----------------------------------------------------------------------===//

void ParametricElaborator::drainRounds() {
  // No count of finished walks can equal the largest size_t, so the first round is not mistaken
  // for one without progress; the comparison below starts to matter in the second.
  size_t finishedBefore = std::numeric_limits<size_t>::max();
  while (true) {
    drain();
    SmallVector<ElaborationTask *> suspended;
    size_t finished = 0;
    for (auto &instance : instances) {
      ElaborationTask &task = instance->task;
      // An instance without a function has no body to walk. It counts neither as finished nor as
      // suspended, so it cannot keep the loop going.
      if (!task.function)
        continue;
      if (task.walkFinished.load())
        ++finished;
      else
        suspended.push_back(&task);
    }
    if (suspended.empty())
      return;
    // Progress is judged by the number of finished walks alone. If three rounds end with 7, 9 and
    // 9 finished, the third gives up and reports the tasks still suspended. Without this test,
    // tasks that wait for each other would be posted again forever.
    if (finished == finishedBefore) {
      // Another round would find the same values missing.
      for (ElaborationTask *task : suspended) {
        task->reportError(ElaborationError(
            task->function->getLoc(),
            "elaboration made no progress: a compile-time value this function "
            "needs never became available"));
        // The error is recorded first and the instance closed after it, so code that finds the
        // state Done can also see the failure. elaborateModule later picks it up through
        // hasFailed().
        task->walkFinished.store(true);
        closeInstance(task->instance, Instance::State::Done);
      }
      return;
    }
    finishedBefore = finished;
    for (ElaborationTask *task : suspended)
      post(*task);
  }
}

bool ParametricElaborator::elaborateModule(ArrayRef<GeneratorOp> roots) {
  SmallVector<Instance *> rootInstances = instantiateRoots(roots);
  drainRounds();

  // Nothing chains a callee's failure to its callers: every failed instance
  // is reported on its own, the roots first.
  auto report = [&](Instance &instance, StringRef heading) {
    ElaborationTask &task = instance.task;
    if (!task.hasFailed())
      return;
    // The outer error points at the generator in the source, and the task's own error, if it left
    // one, hangs below it as the cause.
    ElaborationError error(instance.generator->getLoc(),
                           "function instantiation failed 1");
    if (task.error)
      error.notes.push_back(*task.error);
    emitError(std::move(error), heading);
  };
  for (Instance *instance : rootInstances)
    report(*instance, "call expansion failed 1");
  SmallVector<Instance *> all;
  for (auto &instance : instances)
    all.push_back(instance.get());
  // Workers may create instances in a different order from run to run. Sorting by name keeps the
  // order of the diagnostics independent of that.
  llvm::sort(all, [](Instance *a, Instance *b) {
    return a->name.getValue() < b->name.getValue();
  });
  for (Instance *instance : all)
    report(*instance, "call expansion failed 2");
  // A failed elaboration, or a failed offload bundle, writes no concrete
  // code: the module keeps its generators and other operations but loses its
  // functions too (the instances' are detached and go with the elaborator).
  if (failed || !compileOffloadBundle()) {
    // The condition above stops at an earlier failure without compiling the bundle. When it was
    // the bundle that failed, the flag is first set here, so both cases leave the same state
    // behind.
    failed = true;
    // Erasing a function invalidates its iterator, so the range steps to the next one before the
    // body runs.
    for (FuncOp function : llvm::make_early_inc_range(module.getOps<FuncOp>()))
      function.erase();
    return false;
  }
  return assembleModule(rootInstances);
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

StepResult ParametricElaborator::elaborateOperation(ElaborationTask &task,
                                                    Operation *op) {
  // An operation in any block but its region's entry block is passed over before anything in it is
  // evaluated. A detached operation has no block and goes on to the dispatch.
  if (Block *block = op->getBlock();
      block && block != &block->getParent()->front())
    return StepResult::Next;
  if (auto apply = dyn_cast<ParamApplyOp>(op))
    return evaluateParamApply(task, apply);
  return Elaborator::elaborateOperation(task, op);
}

std::optional<StepResult>
ParametricElaborator::useCalleeInstance(ElaborationTask &task, Operation *op,
                                        Instance &instance) {
  // A reference needs only the instance's name: the callee is elaborated
  // by its own task.
  specializeGenerator(&task, instance, op->getLoc(), /*wait=*/false);
  // An empty result means there is no step to return early with, as with checkEvaluation. The
  // status of specializeGenerator is dropped on purpose: a callee that fails does not stop this
  // task, and elaborateModule reports it on its own.
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// References inside values
//===----------------------------------------------------------------------===//

AttrResult ParametricElaborator::instantiateStructType(ElaborationTask &task,
                                                       Location loc,
                                                       TypeGeneratorRefAttr ref) {
  Instance *instance = getStructInstance(task, ref);
  // Without an instance to point at, the reference is handed back unchanged, as a value and not as
  // an error.
  if (!instance)
    return Attribute(ref);
  specializeGenerator(&task, *instance, loc, /*wait=*/false);
  return Attribute(TypeInstanceRefAttr::get(
      getContext(), instance->ref, ref.getType()));
}

AttrResult ParametricElaborator::instantiateSymbolRefs(ElaborationTask &task,
                                                       Location loc, Attribute attr) {
  std::optional<ElaborationError> error;
  // The callback can answer only yes or no, so the reason for a refusal travels through `error`.
  // It is tested before `result` is used, whatever the replacement returned.
  Attribute result = replaceGeneratorRefs(task, attr, [&](Instance &instance) {
    specializeGenerator(&task, instance, loc, /*wait=*/false);
    // Nothing was waited for, so this catches a failure that is already recorded. An instance that
    // fails later leaves the reference in place and is reported by the driver.
    if (!instance.task.hasFailed())
      return true;
    error = ElaborationError(instance.generator->getLoc(),
                             "function instantiation failed 2");
    if (instance.task.error)
      error->notes.push_back(*instance.task.error);
    return false;
  });
  if (error)
    return std::move(*error);
  return result;
}

//===----------------------------------------------------------------------===//
// Compile-time calls
//===----------------------------------------------------------------------===//

std::optional<ParametricElaborator::CalleeBody>
ParametricElaborator::lookupCalleeBody(StringAttr name) {
  Operation *op = lookupSymbol(name);
  // The name is that of a generator, not of an instance, so no instance values go with the body;
  // callComptime then takes the parameter values from the callee constant.
  if (auto generator = dyn_cast_or_null<GeneratorOpInterface>(op))
    return CalleeBody{op, &generator.getBodyRegion(), {}};
  ElaborationTask *task = lookupFunction(name);
  if (!task)
    return std::nullopt;
  Instance &instance = task->instance;
  bool done;
  {
    // The state is copied under the lock and the lock released at once. If the instance closes
    // just afterwards, the stale answer does no harm: the generator is run in place of the
    // function.
    std::lock_guard<std::mutex> lock(instance.mutex);
    done = instance.state == Instance::State::Done;
  }
  // An instance still being elaborated changes under its task (its function
  // may not even exist yet): what runs instead is its generator with its
  // values, which computes the same.
  if ((!done || task->hasFailed()) && isa<GeneratorOp>(instance.generator)) {
    auto generator = cast<GeneratorOpInterface>(instance.generator);
    // The name of an instance stands for values already chosen, so they are returned with the
    // generator. callComptime must use them in place of the constant's own values.
    return CalleeBody{instance.generator, &generator.getBodyRegion(), instance.params};
  }
  // A finished instance's function was set before it closed.
  auto func = dyn_cast_or_null<FuncOp>(task->function);
  // An unfinished or failed instance whose generator is not a GeneratorOp also gets here. With no
  // function to run, the callers see the name as not found.
  if (!func)
    return std::nullopt;
  return CalleeBody{func, &func.getBodyRegion(), {}};
}

std::optional<ParamBinder::Memo>
ParametricElaborator::lookupScopeMemo(const ScopeMemoKey &key) {
  // The local cache is read without a lock; the shared one needs at least the shared lock, since
  // another worker may be inserting. The memo is returned by value, so it stays valid once the
  // lock is gone.
  ScopeMemoCache &local = localScopeMemos.get();
  if (auto it = local.find(key); it != local.end())
    return it->second;
  std::shared_lock<std::shared_mutex> lock(scopeMemoMutex);
  if (auto it = scopeMemos.find(key); it != scopeMemos.end())
    return it->second;
  return std::nullopt;
}

void ParametricElaborator::recordScopeMemo(const ScopeMemoKey &key,
                                           const ParamBinder::Memo &memo) {
  localScopeMemos.get()[key] = memo;
  std::unique_lock<std::shared_mutex> lock(scopeMemoMutex);
  // The shared map keeps the first memo filed for a key, while the local entry above is
  // overwritten. A worker that comes second therefore goes on reading its own memo.
  scopeMemos.try_emplace(key, memo);
}

// Looking up and filing are separate steps, so two workers can run the same call at once. If one
// files 4 and the other then arrives with 4, both use the filed attribute. If the other arrives
// with 5, the conflict is reported and it still continues with 4.
TypedAttr ParametricElaborator::recordCallResult(const CallKey &key, TypedAttr result) {
  // The first answer stays.
  auto [filed, inserted] = callCache.insert(key, result);
  if (!inserted && filed != result)
    reportConflictingResults(filed, result, std::get<1>(key), std::get<2>(key));
  return filed;
}

AttrResult ParametricElaborator::runComptimeCall(
    ElaborationTask &task, Location loc, Operation *callee,
    SymbolConstantAttr constant, ArrayRef<Attribute> paramValues,
    ArrayRef<Attribute> arguments, bool resultSlot, uint64_t baseDepth,
    unsigned nesting) {
  // A nesting equal to the limit still runs; one more fails. The test comes before the cache
  // lookup, so a call that is too deep fails even if its result is known.
  if (nesting > kMaxNesting)
    return ElaborationError(
        loc, ErrorOrSuccess(llvm::Twine("compile-time calls nested more than ") +
                            llvm::Twine(kMaxNesting) + " levels deep"));
  SmallVector<TypedAttr, 6> typedArguments;
  bool cacheable = true;
  for (Attribute argument : arguments) {
    auto typed = dyn_cast_or_null<TypedAttr>(argument);
    // One argument that is null or not a typed attribute rules out caching for the whole call. The
    // call still runs, because the interpreter is given `arguments` and not the typed list.
    cacheable = cacheable && typed;
    typedArguments.push_back(typed);
  }
  std::optional<CallKey> key;
  if (cacheable) {
    // The operation is part of the key because one constant can run different bodies over time:
    // the instance's generator while it is being elaborated, its function afterwards. Each body
    // files its result separately.
    key = CallKey{constant, ParameterExprArrayAttr::get(getContext(), typedArguments),
                  callee};
    if (TypedAttr cached = callCache.lookup(*key))
      return cached;
  }

  ParametricInterpreter interpreter(*this, task, baseDepth, nesting);
  interpreter.setLocation(loc);
  auto generator = dyn_cast<GeneratorOpInterface>(callee);
  Region &body = generator ? generator.getBodyRegion() : callee->getRegion(0);
  // A generator's body still refers to its compile-time parameters, so their values are pushed as
  // a new frame and bound before anything runs. A function needs just its scope.
  if (generator) {
    interpreter.pushParamGroup(paramValues, /*newFrame=*/true, /*tag=*/nullptr);
    interpreter.enterScope(callee, body);
    interpreter.bindGeneratorParams(callee, paramValues);
  } else {
    interpreter.enterScope(callee, body);
  }

  auto failure = [&](const char *message,
                     std::optional<ElaborationError> cause) -> AttrResult {
    ElaborationError error(loc, message);
    if (cause)
      error.notes.push_back(std::move(*cause));
    // What a substitution reported explains a run that stopped for it.
    if (std::optional<ElaborationError> substitution =
            interpreter.takeSubstitutionError())
      error.notes.push_back(std::move(*substitution));
    return error;
  };
  TypedAttr value;
  if (!resultSlot) {
    // The qualified name calls the base class's version directly, without virtual dispatch.
    InterpreterErrorOr<SmallVector<Attribute>> results =
        interpreter.InterpreterBase::evaluateCall(body, arguments);
    const char *message = "failed to compile-time evaluate function call";
    if (results.failed())
      return failure(message, results.takeError());
    if (results->empty() || !isa_and_nonnull<TypedAttr>(results->front()))
      return failure(message, std::nullopt);
    value = cast<TypedAttr>(results->front());
  } else {
    const char *message =
        generator ? "failed to compile-time evaluate generator with resultslot call"
                  : "failed to compile-time evaluate function with resultslot call";
    // The slot is the callee's last entry argument, beyond those the caller passes: unrollParamFor
    // hands the next-iterator function one argument and lets the slot receive the new iterator. A
    // body without arguments leaves the type null and ends in the error below.
    Type slotType;
    if (!body.empty() && body.front().getNumArguments() != 0)
      slotType = body.front().getArguments().back().getType();
    // A generator's slot type may name its parameters, so it is substituted with the bindings made
    // above before its element type is read.
    if (slotType && generator)
      slotType = interpreter.substituteType(slotType);
    auto pointer = dyn_cast_or_null<PointerType>(slotType);
    if (!pointer)
      return ElaborationError(callee->getLoc(), "result argument is not a pointer");
    InterpreterErrorOr<TypedAttr> result = interpreter.callIntoMemory(
        body, arguments, pointer, pointer.getElementType());
    if (result.failed())
      return failure(message, result.takeError());
    value = *result;
  }
  // A run can return a value although a substitution failed on the way. This test has to stay
  // ahead of the filing below, or such a value would enter the cache and reach later callers.
  if (std::optional<ElaborationError> substitution =
          interpreter.takeSubstitutionError())
    return ElaborationError(loc, "failed to compile-time evaluate function call",
                            std::move(*substitution));
  if (key)
    value = recordCallResult(*key, value);
  return value;
}

AttrResult ParametricElaborator::callComptime(ElaborationTask &task, Location loc,
                                              Operation *callee,
                                              SymbolConstantAttr constant,
                                              ArrayRef<TypedAttr> arguments,
                                              bool resultSlot) {
  // The body is looked up again even when the caller resolved it before, since the instance may
  // have finished in between. Operation and parameter values must come from the same lookup: a
  // generator taken from one and values from another would not match.
  std::optional<CalleeBody> found =
      lookupCalleeBody(constant.getSymbol().getRootReference());
  if (found)
    callee = found->op;
  SmallVector<Attribute> values;
  if (found && found->instanceParams)
    llvm::append_range(values, found->instanceParams.getValue());
  else
    llvm::append_range(values, constant.getParamValues());
  SmallVector<Attribute, 6> argumentValues(arguments.begin(), arguments.end());
  return runComptimeCall(task, loc, callee, constant, values, argumentValues,
                         resultSlot);
}

EvalResult<Operation *>
ParametricElaborator::resolveComptimeCallee(ElaborationTask &, Location loc,
                                            SymbolConstantAttr callee) {
  std::optional<CalleeBody> found =
      lookupCalleeBody(callee.getSymbol().getRootReference());
  if (!found)
    return ElaborationError(
        loc, ErrorOrSuccess(llvm::Twine("cannot find callee '") +
                            callee.getSymbol().getRootReference().getValue() + "'"));
  // Nothing is waited for here, unlike in requireFunction. The operation may be a generator
  // instead of a function, which is why getGeneratedType in unrollParamFor accepts both.
  return found->op;
}

AttrResult ParametricElaborator::applyOperator(ElaborationTask &task, Location loc,
                                               SymbolConstantAttr callee,
                                               ParameterExprArrayAttr arguments,
                                               bool resultSlot) {
  EvalResult<Operation *> function = resolveComptimeCallee(task, loc, callee);
  if (function.isError())
    return std::move(*function.error);
  AttrResult result = callComptime(task, loc, function.value, callee,
                                   arguments.getValue(), resultSlot);
  // The inner error becomes the cause of a general one placed at the operator's location.
  if (result.isError())
    return ElaborationError(loc, "interpreter failed.", std::move(*result.error));
  return result;
}

StepResult ParametricElaborator::evaluateParamApply(ElaborationTask &task,
                                                    ParamApplyOp op) {
  ElaboratorInterpreter &env = task.frames.back()->env;
  Location loc = op.getLoc();
  // Until the end of this method the operation stays untouched and nothing is bound, so a step
  // returned early lets the task come back and start over. Calls that already completed are then
  // answered from the call cache if their arguments allowed caching.
  AttrResult calleeValue = env.concretizeAttr(loc, op.getCalleeAttr());
  if (std::optional<StepResult> step = checkEvaluation(task, calleeValue))
    return *step;
  SymbolConstantAttr constant = resolveCalleeReference(calleeValue.value);
  if (!constant) {
    task.reportError(ElaborationError(
        loc, "'zado.param.apply' callee did not resolve to a function"));
    return StepResult::Stop;
  }
  AttrResult operands = env.concretizeAttr(loc, op.getOperandsAttr());
  if (std::optional<StepResult> step = checkEvaluation(task, operands))
    return *step;
  StringAttr name = constant.getSymbol().getRootReference();
  // callComptime is given a null callee below and relies on its own lookup to fill it in, so an
  // unknown name has to be turned away here.
  if (!lookupCalleeBody(name)) {
    task.reportError(ElaborationError(
        loc, ErrorOrSuccess(llvm::Twine("no function named '") + name.getValue() +
                            "' to apply")));
    return StepResult::Stop;
  }
  AttrResult result =
      callComptime(task, loc, nullptr, constant,
                   cast<ParameterExprArrayAttr>(operands.value).getValue(),
                   /*resultSlot=*/false);
  if (std::optional<StepResult> step = checkEvaluation(task, result))
    return *step;
  // The binding reads the declaration from the operation and so must come before the erase. Later
  // operations in this scope get the result through the environment.
  env.bindParam(op.getParamDecl(), cast<TypedAttr>(result.value));
  op.erase();
  return StepResult::Next;
}
