//===- ComptimeCalls.cpp - Running concrete functions at compile time -----===//
//
// A `zado.param.apply` calls a finished instance in the interpreter and binds
// the result to a parameter. Each function is prepared for the interpreter
// once (optionally from an optimised copy) and shared by every worker;
// results are memoised per (function, arguments), first in the worker's own
// cache and then in the elaborator's, so that one application made by many
// instances runs once.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/transforms/Passes.h"

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

InterpretedFunction::~InterpretedFunction() {
  if (optimisedCopy)
    optimisedCopy->erase();
}

namespace {
/// The compile-time interpreter of one evaluation: calls inside the running
/// code find the finished functions of the elaboration.
class ElaboratorComptime : public ComptimeInterpreter {
public:
  explicit ElaboratorComptime(Elaborator &elaborator)
      : ComptimeInterpreter(elaborator.getContext(), elaborator.getTargetInfo(),
                            elaborator),
        elaborator(elaborator) {}

  Region *lookupFunction(SymbolRefAttr callee) override {
    return elaborator.getCalleeRegion(callee.getRootReference());
  }

private:
  Elaborator &elaborator;
};

} // namespace

/// Whether the promotion between the two canonicalizations may change
/// \p copy: SROA splits only stack allocations, and mem-2-reg touches
/// nothing in a function without one or a region of several blocks.
static bool mayPromoteIn(Operation *copy) {
  auto concerns = [](Operation *op) {
    if (isa<POP::StackAllocationOp>(op))
      return true;
    return llvm::any_of(op->getRegions(), [](Region &region) {
      return !region.empty() && !region.hasOneBlock();
    });
  };
  return copy
      ->walk([&](Operation *op) {
        return concerns(op) ? WalkResult::interrupt() : WalkResult::advance();
      })
      .wasInterrupted();
}

struct InterpretationPipelines::Pipeline {
  explicit Pipeline(MLIRContext *context)
      : pm(context, OpPassManager::getAnyOpAnchorName()) {}
  PassManager pm;
  /// Set by the first canonicalization of a run: the copy is at its fixed
  /// point and the promotion leaves it so.
  bool settled = false;
};

InterpretationPipelines::InterpretationPipelines() = default;
InterpretationPipelines::~InterpretationPipelines() = default;

void InterpretationPipelines::run(Operation *copy) {
  std::unique_ptr<Pipeline> pipeline;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty()) {
      pipeline = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!pipeline) {
    // The interpreter runs fewer operations in the optimised copy. The
    // elaboration declares the canonicalizer's dialects, so they are loaded
    // before any copy is made; every run of a pass manager gathers and loads
    // what its passes declare, which cost more than most of the copies'
    // canonicalisations.
    pipeline = std::make_unique<Pipeline>(copy->getContext());
    Pipeline *state = pipeline.get();
    PassManager &pm = pipeline->pm;
    pm.enableVerifier(false);
    CanonicalizerRunHooks first, second;
    first.finished = [state](Operation *op, bool converged) {
      state->settled = converged && !mayPromoteIn(op);
    };
    second.shouldRun = [state](Operation *) { return !state->settled; };
    pm.addPass(V::ZADO::createCanonicalizerPassForLoadedDialects(first));
    pm.addPass(createSROAPass());
    pm.addPass(createMem2RegPass());
    pm.addPass(V::ZADO::createCanonicalizerPassForLoadedDialects(second));
    pm.addPass(mlir::createCSEPass());
  }
  pipeline->settled = false;
  (void)pipeline->pm.run(copy);
  std::lock_guard<std::mutex> lock(mutex);
  idle.push_back(std::move(pipeline));
}

InterpreterErrorOr<const ComptimeProgram *>
Elaborator::getProgram(Region &body) {
  std::shared_ptr<InterpretedFunction> entry;
  {
    std::shared_lock<std::shared_mutex> lock(registryMutex);
    entry = registry.lookup(&body);
  }
  if (!entry) {
    std::unique_lock<std::shared_mutex> lock(registryMutex);
    std::shared_ptr<InterpretedFunction> &slot = registry[&body];
    if (!slot)
      slot = std::make_shared<InterpretedFunction>();
    entry = slot;
  }
  if (entry->ready.load(std::memory_order_acquire))
    return entry->program.get();
  std::lock_guard<std::mutex> lock(entry->mutex);
  if (entry->ready.load(std::memory_order_acquire))
    return entry->program.get();
  Region *region = &body;
  if (passOptions.optimizeInterpret) {
    if (entry->optimisedCopy)
      entry->optimisedCopy->erase();
    entry->optimisedCopy = body.getParentOp()->clone();
    interpretationPipelines.run(entry->optimisedCopy);
    region = &entry->optimisedCopy->getRegion(0);
  }
  InterpreterErrorOr<std::unique_ptr<ComptimeProgram>> program =
      compileComptimeProgram(*region, targetInfo);
  if (program.failed())
    return program.takeError();
  entry->program = std::move(*program);
  entry->ready.store(true, std::memory_order_release);
  return entry->program.get();
}

Region *Elaborator::getCalleeRegion(StringAttr name) {
  auto &local = localCallees.get();
  if (Region *body = local.lookup(name))
    return body;
  Region *body = findFinishedBody(name);
  if (body)
    local[name] = body;
  return body;
}

Region *Elaborator::findFinishedBody(StringAttr name) {
  ElaborationTask *task = lookupFunction(name);
  if (!task)
    return nullptr;
  // A function still being elaborated is changing under its task; one that
  // is finished had its function set before it closed.
  {
    std::lock_guard<std::mutex> lock(task->instance.mutex);
    if (task->instance.state != Instance::State::Done)
      return nullptr;
  }
  if (task->hasFailed())
    return nullptr;
  auto function = dyn_cast_or_null<FuncOp>(task->function);
  return function ? &function.getBodyRegion() : nullptr;
}

AttrResult Elaborator::evaluateComptimeCall(Location loc, Operation *function,
                                            ArrayRef<TypedAttr> arguments) {
  SmallVector<Attribute, 6> values(arguments.begin(), arguments.end());
  ElaboratorComptime interpreter(*this);
  InterpreterErrorOr<SmallVector<Attribute>> results =
      interpreter.evaluateCall(function->getRegion(0), values);
  if (results.failed())
    return ElaborationError(loc, "failed to compile-time evaluate function call",
                            results.takeError());
  if (results->empty() || !isa_and_nonnull<TypedAttr>(results->front()))
    return ElaborationError(loc, "failed to compile-time evaluate function call");
  return results->front();
}

AttrResult Elaborator::evaluateComptimeCallWithResultSlot(
    Location loc, Operation *function, ArrayRef<TypedAttr> arguments) {
  Region &body = function->getRegion(0);
  PointerType slotType;
  if (!body.empty() && body.front().getNumArguments() != 0)
    slotType = dyn_cast<PointerType>(body.front().getArguments().back().getType());
  if (!slotType)
    return ElaborationError(function->getLoc(), "result argument is not a pointer");
  SmallVector<Attribute, 6> values(arguments.begin(), arguments.end());
  ElaboratorComptime interpreter(*this);
  InterpreterErrorOr<TypedAttr> result =
      interpreter.callIntoMemory(body, values, slotType.getElementType());
  if (result.failed())
    return ElaborationError(loc, "failed to compile-time evaluate function call",
                            result.takeError());
  return *result;
}

Attribute Elaborator::replaceGeneratorRefs(ElaborationTask &task, Attribute attr,
                                           function_ref<bool(Instance &)> visit) {
  // Most values are numbers, which hold no function value: a replacer, set
  // up for each value, would walk one for nothing.
  if (V::isPlainBuiltinElement(attr))
    return attr;
  bool stopped = false;
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](SymbolConstantAttr constant)
                              -> std::optional<std::pair<Attribute, WalkResult>> {
    if (stopped)
      return std::make_pair(constant, WalkResult::skip());
    auto type = dyn_cast<GeneratorType>(constant.getType());
    if (!type || !type.getInputParams().empty())
      return std::nullopt;
    Operation *target =
        lookupSymbol(constant.getSymbol().getRootReference());
    if (!isa_and_nonnull<GeneratorOpInterface>(target))
      return std::nullopt;
    Instance *instance = getOrCreateInstance(
        ParameterExprArrayAttr::get(getContext(), constant.getParamValues()),
        target, task.instance.depth + 1);
    if (!visit(*instance)) {
      stopped = true;
      return std::make_pair(constant, WalkResult::skip());
    }
    return std::make_pair(
        SymbolConstantAttr::get(getContext(), instance->ref,
                                {}, constant.getType()),
        WalkResult::skip());
  });
  return replacer.replace(attr);
}

AttrResult Elaborator::instantiateSymbolRefs(ElaborationTask &task, Location loc,
                                             Attribute attr) {
  std::optional<ElaborationError> error;
  bool waiting = false;
  Attribute result = replaceGeneratorRefs(task, attr, [&](Instance &instance) {
    if (specializeGenerator(&task, instance, loc, /*wait=*/true) ==
        SpecializeResult::Pending) {
      waiting = true;
      return false;
    }
    error = getCallExpansionError(loc, instance);
    return !error;
  });
  if (error)
    return std::move(*error);
  if (waiting)
    return Attribute();
  return result;
}

AttrResult Elaborator::applyAtCompileTime(ElaborationTask &task, Location loc,
                                          Operation *function,
                                          Attribute arguments, bool resultSlot) {
  ApplicationKey key{function, arguments};
  if (TypedAttr result = applications.lookup(key))
    return result;
  AttrResult instantiated = instantiateSymbolRefs(task, loc, arguments);
  if (instantiated.isError() || !instantiated.value)
    return instantiated;
  ArrayRef<TypedAttr> values =
      cast<ParameterExprArrayAttr>(instantiated.value).getValue();
  AttrResult value =
      resultSlot ? evaluateComptimeCallWithResultSlot(loc, function, values)
                 : evaluateComptimeCall(loc, function, values);
  if (value.isError())
    return value;
  auto result = cast<TypedAttr>(value.value);
  // Filed under the key later look-ups use: the evaluated arguments, not
  // their instantiated form.
  auto [filed, inserted] = applications.insert(key, result);
  if (!inserted && filed != result)
    reportConflictingResults(filed, result, arguments, function);
  return filed;
}

void Elaborator::reportConflictingResults(TypedAttr first, TypedAttr second,
                                          Attribute operands,
                                          Operation *function) {
  // Compile-time code gave two answers to one question: a fault of the
  // interpreter or of the function, shown for whoever investigates. Reports
  // of several workers do not interleave.
  static std::mutex streamMutex;
  std::lock_guard<std::mutex> lock(streamMutex);
  llvm::errs() << "\nresult != value\nresult: " << first << "\nvalue: " << second
               << "\noperands: " << operands << "\n\n";
  if (function)
    llvm::errs() << *function << "\n";
}

AttrResult Elaborator::applyOperator(ElaborationTask &task, Location loc,
                                     SymbolConstantAttr callee,
                                     ParameterExprArrayAttr arguments,
                                     bool resultSlot) {
  EvalResult<Operation *> function = requireFunction(task, loc, callee);
  if (function.isError())
    return std::move(*function.error);
  if (!function.value)
    return Attribute();
  return applyAtCompileTime(task, loc, function.value, arguments, resultSlot);
}

EvalResult<Operation *>
Elaborator::resolveComptimeCallee(ElaborationTask &task, Location loc,
                                  SymbolConstantAttr callee) {
  return requireFunction(task, loc, callee);
}

AttrResult Elaborator::callComptime(ElaborationTask &, Location loc,
                                    Operation *callee, SymbolConstantAttr,
                                    ArrayRef<TypedAttr> arguments,
                                    bool resultSlot) {
  return resultSlot ? evaluateComptimeCallWithResultSlot(loc, callee, arguments)
                    : evaluateComptimeCall(loc, callee, arguments);
}

StepResult Elaborator::applyParamAtCompileTime(ElaborationTask &task,
                                               ParamApplyOp op,
                                               Operation *function) {
  ElaboratorInterpreter &env = task.frames.back()->env;
  AttrResult operands = env.concretizeAttr(op.getLoc(), op.getOperandsAttr());
  if (std::optional<StepResult> step = checkEvaluation(task, operands))
    return *step;
  AttrResult result = applyAtCompileTime(task, op.getLoc(), function,
                                         operands.value, /*resultSlot=*/false);
  if (std::optional<StepResult> step = checkEvaluation(task, result))
    return *step;
  env.bindParam(op.getParamDecl(), cast<TypedAttr>(result.value));
  op.erase();
  return StepResult::Next;
}

//===----------------------------------------------------------------------===//
// Interpreter memory seen by parameter values
//===----------------------------------------------------------------------===//

ErrorOr<TypedAttr> Elaborator::loadFromMemory(Attribute reference, Type type) {
  ElaboratorComptime interpreter(*this);
  return interpreter.loadFromPointer(reference, type);
}

ErrorOr<TypedAttr> Elaborator::getStringAddress(StringAttr text, Type type) {
  ElaboratorComptime interpreter(*this);
  llvm::scope_exit release([&] { interpreter.resetMemory(); });
  std::string bytes = text.getValue().str();
  if (!bytes.empty())
    bytes.push_back('\0');
  ErrorOr<int64_t> address = InterpreterMemory::getConstantAddress(
      interpreter, MemoryHandleAttr::get(getContext(), bytes));
  if (address.isError())
    return address.takeError();
  Attribute values[] = {PointerAttr::get(*address, type)};
  InterpreterMemory::exportMemoryReferences(interpreter, values);
  return cast<TypedAttr>(values[0]);
}

ErrorOr<std::string> Elaborator::readMemoryBytes(MemRefAttr data, uint64_t length) {
  // Text that lies whole at the start of a plain blob is read in place.
  ArrayRef<MemoryBlobAttr> blobs = data.getModel().getMemory().getValue();
  if (data.getOffset() == 0 && data.getIndex() >= 0 &&
      uint64_t(data.getIndex()) < blobs.size()) {
    MemoryBlobAttr blob = blobs[data.getIndex()];
    ArrayRef<char> bytes = blob.getMemory().getMemory().bytes;
    if (bytes.size() >= length && blob.getPointers().empty() &&
        blob.getSymbolOffsets().empty())
      return std::string(bytes.data(), length);
  }
  ElaboratorComptime interpreter(*this);
  llvm::scope_exit release([&] { interpreter.resetMemory(); });
  Attribute values[] = {data};
  if (InterpreterMemory::importMemoryReferences(interpreter, values).isError())
    return ErrorOrSuccess::staticError("'data_to_str' failed to read data");
  auto pointer = dyn_cast<PointerAttr>(values[0]);
  if (!pointer)
    return ErrorOrSuccess::staticError("'data_to_str' failed to read data");
  std::string text;
  text.reserve(length);
  Type byteType = IntegerType::get(getContext(), 8);
  for (uint64_t i = 0; i < length; ++i) {
    ErrorOr<TypedAttr> byte = InterpreterMemory::readAttribute(
        interpreter, pointer.getAddr() + int64_t(i), byteType);
    auto value = byte.isError() ? IntegerAttr() : dyn_cast<IntegerAttr>(*byte);
    if (!value)
      return ErrorOrSuccess::staticError("'data_to_str' failed to read data");
    text.push_back(char(value.getValue().getZExtValue()));
  }
  return text;
}
