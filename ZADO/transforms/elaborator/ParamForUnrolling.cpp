//===- ParamForUnrolling.cpp - Unrolling compile-time loops ---------------===//
//
// A `zado.param.for` runs its iterator protocol (has-next and next-iterator
// functions) in the interpreter while the instance is elaborated, then
// becomes an `hlcf.loop` labelled "param_for_outer" holding one copy of the
// body per iterator value, each in a loop of its own and elaborated in its
// own scope with the loop variable bound. Once every copy is elaborated, the
// loop exits of the copies become structured exits and the wrappers that run
// exactly once are dissolved, so that a loop without `break` or `continue`
// leaves straight-line code.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

static constexpr llvm::StringLiteral kOuterLoopLabel = "param_for_outer";

namespace {
ElaboratorInterpreter &getEnv(ElaborationTask &task) {
  return task.frames.back()->env;
}

/// The function type \p function (a function or a generator run as one)
/// was generated with.
FuncType getGeneratedType(Operation *function) {
  if (auto func = dyn_cast_or_null<FuncOp>(function))
    return dyn_cast<FuncType>(func.getFuncTypeGenerator().getResultType());
  if (auto generator = dyn_cast_or_null<GeneratorOp>(function))
    return dyn_cast<FuncType>(generator.getFuncTypeGenerator().getResultType());
  return {};
}

std::optional<ArgConvention> getConvention(FuncType type, bool last) {
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  if (conventions.empty())
    return std::nullopt;
  return static_cast<ArgConvention>(last ? conventions.back()
                                         : conventions.front());
}

//===----------------------------------------------------------------------===//
// Completion of the copies and of the unrolled loop
//===----------------------------------------------------------------------===//

/// The value of the location \p loc in the task's scope; nothing once the
/// failure is reported.
std::optional<Location> concretizeDebugLoc(ElaborationTask &task, Location loc,
                                           Location errorLoc) {
  AttrResult value = getEnv(task).concretizeAttr(errorLoc, LocationAttr(loc));
  if (value.isError()) {
    task.reportError(std::move(*value.error));
    return std::nullopt;
  }
  auto concrete = dyn_cast_or_null<LocationAttr>(value.value);
  if (!concrete) {
    // A value still waited for is no value here: the debug information of
    // a finished scope cannot wait.
    task.reportError(ElaborationError(
        errorLoc, "concretized parameter expression in attribute is null"));
    return std::nullopt;
  }
  return Location(concrete);
}

/// Gives the debug information of \p op its values in the task's scope.
WalkResult concretizeDebugInfoOp(ElaborationTask &task, Operation *op) {
  std::optional<Location> loc = concretizeDebugLoc(task, op->getLoc(), op->getLoc());
  if (!loc)
    return WalkResult::interrupt();
  op->setLoc(*loc);
  if (isa<DebugInfo::ValueOp, DebugInfo::KillOp>(op)) {
    DictionaryAttr attrs = op->getDiscardableAttrDictionary();
    if (Attribute properties = op->getPropertiesAsAttribute()) {
      // The variable and its expression are properties: evaluated together
      // with the discardable attributes, written back the same way.
      AttrResult value = getEnv(task).concretizeAttr(*loc, properties);
      if (value.isError())
        task.reportError(std::move(*value.error));
      else if (!value.value)
        task.reportError(ElaborationError(
            *loc, "concretized parameter expression in attribute is null"));
      else if (failed(op->setPropertiesFromAttribute(value.value, nullptr)))
        task.reportError(ElaborationError(
            *loc, "concretized parameter expression in attribute is null"));
    }
    AttrResult value = getEnv(task).concretizeAttr(*loc, attrs);
    if (value.isError())
      task.reportError(std::move(*value.error));
    else if (auto dict = dyn_cast_or_null<DictionaryAttr>(value.value))
      op->setDiscardableAttrs(dict);
    else
      task.reportError(ElaborationError(
          *loc, "concretized parameter expression in attribute is null"));
    return WalkResult::advance();
  }
  if (isa<DebugInfo::InlinedSubprogramScoped>(op))
    if (LocationAttr callLoc = DebugInfo::getInlinedCallLoc(op))
      if (std::optional<Location> concrete =
              concretizeDebugLoc(task, Location(callLoc), *loc))
        DebugInfo::setInlinedCallLoc(op, *concrete);
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (BlockArgument argument : region.front().getArguments()) {
      std::optional<Location> argLoc =
          concretizeDebugLoc(task, argument.getLoc(), argument.getLoc());
      if (!argLoc)
        return WalkResult::interrupt();
      argument.setLoc(*argLoc);
    }
  }
  return isa<DeclInterface>(op) ? WalkResult::skip() : WalkResult::advance();
}

/// Makes the task's debug information concrete while \p walk runs: the
/// evaluations it makes never wait.
bool withDebugConcretisation(ElaborationTask &task,
                             llvm::function_ref<void()> walk) {
  bool wasSet = task.concretizingDebugInfo;
  task.concretizingDebugInfo = true;
  walk();
  task.concretizingDebugInfo = wasSet;
  return !task.hasFailed();
}

/// The loop exits of an elaborated copy: a break leaves the whole unrolled
/// loop, a continue leaves the copy's own loop so the next copy runs.
bool completeLoopCopy(ElaborationTask &task, bool debugInfo, Region &copy,
                      StringAttr outerLabel) {
  if (debugInfo && !concretizeDebugInfo(task, copy.front()))
    return false;
  IRRewriter rewriter(copy.getContext());
  StringAttr copyLabel = cast<HLCF::LoopOp>(copy.getParentOp()).getLabelAttr();
  copy.walk([&](Operation *op) {
    if (isa<ParamForOp>(op))
      return WalkResult::skip();
    StringAttr label;
    if (isa<ParamForBreakOp>(op))
      label = outerLabel;
    else if (isa<ParamForContinueOp>(op))
      label = copyLabel;
    else
      return WalkResult::advance();
    rewriter.setInsertionPoint(op);
    rewriter.replaceOpWithNewOp<HLCF::BreakOp>(op, op->getOperands(), label);
    return WalkResult::skip();
  });
  return true;
}

HLCF::BreakOp getTrailingBreak(Block &block, StringAttr label) {
  if (block.empty())
    return {};
  auto exit = dyn_cast<HLCF::BreakOp>(block.back());
  return exit && exit.getLabelAttr() == label ? exit : HLCF::BreakOp();
}

/// Inlines \p loop into \p outer's body when it runs its body exactly once;
/// true when the rest of \p outer's body was erased with it.
bool dissolveLoop(HLCF::LoopOp loop, HLCF::LoopOp outer) {
  StringAttr label = loop.getLabelAttr();
  unsigned exits = 0;
  loop.getBody().walk([&](HLCF::BreakOp exit) {
    if (exit.getLabelAttr() == label)
      ++exits;
  });
  Block &body = loop.getBody().front();
  auto forwardArguments = [&] {
    for (auto [argument, init] :
         llvm::zip(body.getArguments(), loop.getInitArgs()))
      argument.replaceAllUsesWith(init);
  };
  Block &outerBody = outer.getBody().front();
  if (exits == 0 && getTrailingBreak(outerBody, outer.getLabelAttr())) {
    // The loop never exits through its own label: nothing after it in the
    // outer loop can run.
    forwardArguments();
    outerBody.getOperations().splice(loop->getIterator(), body.getOperations());
    while (true) {
      Operation &last = outerBody.back();
      bool reached = &last == loop.getOperation();
      last.dropAllUses();
      last.erase();
      if (reached)
        return true;
    }
  }
  HLCF::BreakOp exit = getTrailingBreak(body, label);
  if (exits != 1 || !exit)
    return false;
  forwardArguments();
  for (auto [result, value] : llvm::zip(loop.getResults(), exit.getOperands()))
    result.replaceAllUsesWith(value);
  exit.erase();
  loop->getBlock()->getOperations().splice(loop->getIterator(),
                                           body.getOperations());
  loop.erase();
  return false;
}

bool completeParamFor(ParamForOp op, HLCF::LoopOp outer) {
  op.erase();
  for (auto loop : llvm::make_early_inc_range(
           outer.getBody().front().getOps<HLCF::LoopOp>()))
    if (dissolveLoop(loop, outer))
      break;
  dissolveLoop(outer, outer);
  return true;
}
} // namespace

bool V::ZADO::concretizeDebugInfo(ElaborationTask &task, Block &block) {
  return withDebugConcretisation(task, [&] {
    // A walk that stops ends only its own operation's walk.
    for (Operation &op : block)
      op.walk<WalkOrder::PostOrder>(
          [&](Operation *nested) { return concretizeDebugInfoOp(task, nested); });
  });
}

bool V::ZADO::concretizeDebugInfo(ElaborationTask &task, Operation *op) {
  return withDebugConcretisation(task, [&] {
    op->walk<WalkOrder::PostOrder>(
        [&](Operation *nested) { return concretizeDebugInfoOp(task, nested); });
  });
}

//===----------------------------------------------------------------------===//
// The unroller
//===----------------------------------------------------------------------===//

EvalResult<Operation *> Elaborator::requireFunction(ElaborationTask &task,
                                                    Location loc,
                                                    SymbolConstantAttr callee) {
  StringAttr name = callee.getSymbol().getRootReference();
  Operation *target = lookupSymbol(name);
  if (!isa_and_nonnull<GeneratorOpInterface>(target)) {
    ElaborationTask *function = lookupFunction(name);
    if (!function || !function->function)
      return ElaborationError(loc, "failed to elaborate callee function");
    return function->function;
  }
  Instance *instance = getOrCreateInstance(
      ParameterExprArrayAttr::get(getContext(), callee.getParamValues()), target,
      task.instance.depth + 1);
  switch (specializeGenerator(&task, *instance, loc, /*wait=*/true)) {
  case SpecializeResult::Cancelled:
    return ElaborationError(loc, "failed to elaborate callee function");
  case SpecializeResult::Pending:
    return static_cast<Operation *>(nullptr);
  case SpecializeResult::Complete:
    break;
  }
  ElaborationTask &calleeTask = instance->task;
  if (calleeTask.hasFailed()) {
    ElaborationError error(target->getLoc(), "function instantiation failed");
    if (calleeTask.error)
      error.notes.push_back(*calleeTask.error);
    return error;
  }
  return calleeTask.function;
}

StepResult Elaborator::unrollParamFor(ElaborationTask &task, ParamForOp op) {
  ElaboratorInterpreter &env = getEnv(task);
  Location loc = op.getLoc();
  AttrResult initial = env.concretizeAttr(loc, op.getInitial());
  if (std::optional<StepResult> step = checkEvaluation(task, initial))
    return *step;
  AttrResult hasNextRef = env.concretizeAttr(loc, op.getHasNext());
  if (std::optional<StepResult> step = checkEvaluation(task, hasNextRef))
    return *step;
  AttrResult nextRef = env.concretizeAttr(loc, op.getGetNextIter());
  if (std::optional<StepResult> step = checkEvaluation(task, nextRef))
    return *step;
  SmallVector<Type> resultTypes;
  if (std::optional<StepResult> step =
          concretizeTypes(task, loc, op.getResultTypes(), resultTypes))
    return *step;
  // Evaluated before anything is built: once the copies exist, the walk can
  // no longer wait for it.
  TypeResult varType = env.concretizeType(loc, op.getParamDecl().getType());
  if (std::optional<StepResult> step = checkEvaluation(task, varType))
    return *step;

  SymbolConstantAttr hasNextConstant = resolveCalleeReference(hasNextRef.value);
  SymbolConstantAttr getNextConstant = resolveCalleeReference(nextRef.value);
  auto requireProtocolFunction =
      [&](SymbolConstantAttr callee, const char *unresolved) -> EvalResult<Operation *> {
    if (!callee)
      return ElaborationError(loc, unresolved);
    return resolveComptimeCallee(task, loc, callee);
  };
  EvalResult<Operation *> hasNext = requireProtocolFunction(
      hasNextConstant,
      "INTERNAL ERROR: paramfor_has_next should resolve to a concrete function");
  if (std::optional<StepResult> step = checkEvaluation(task, hasNext))
    return *step;
  EvalResult<Operation *> getNext = requireProtocolFunction(
      getNextConstant,
      "INTERNAL ERROR: paramfor_get_next_iter should resolve to a concrete "
      "function");
  if (std::optional<StepResult> step = checkEvaluation(task, getNext))
    return *step;

  FuncType hasNextType = getGeneratedType(hasNext.value);
  FuncType getNextType = getGeneratedType(getNext.value);
  if (!hasNextType || getConvention(hasNextType, /*last=*/true) ==
                          ArgConvention::byref_result) {
    task.reportError(ElaborationError(loc, hasNextInMemoryMessage(hasNext.value)));
    return StepResult::Stop;
  }
  if (!getNextType || getConvention(getNextType, /*last=*/true) !=
                          ArgConvention::byref_result)
    if (const char *message = nextNotInMemoryMessage(getNext.value)) {
      task.reportError(ElaborationError(loc, message));
      return StepResult::Stop;
    }

  // The protocol. Each value, the last (for which has-next said no)
  // included, gets a body copy.
  uint32_t threshold = passOptions.loopUnrollingWarnThreshold;
  std::optional<ArgConvention> hasNextConvention =
      getConvention(hasNextType, /*last=*/false);
  bool hasNextInMemory = hasNextConvention &&
                         *hasNextConvention != ArgConvention::read &&
                         *hasNextConvention != ArgConvention::owned;
  SmallVector<TypedAttr, 3> values;
  auto current = cast<TypedAttr>(initial.value);
  for (uint64_t count = 0;; ++count) {
    values.push_back(current);
    TypedAttr argument = current;
    if (hasNextInMemory)
      argument = storeArgumentInMemory(current, hasNextType.getInputs().front());
    AttrResult more = callComptime(task, loc, hasNext.value, hasNextConstant,
                                   {argument}, /*resultSlot=*/false);
    if (std::optional<StepResult> step = checkEvaluation(task, more))
      return *step;
    if (!decideCondition(more.value).value_or(false))
      break;
    // An endless protocol would never come back to warn: the loop stops as
    // the threshold is crossed.
    if (threshold != 0 && count + 1 > threshold) {
      mlir::emitWarning(loc)
          << "comptime for unrolling loop more than " << threshold
          << " times may cause long compilation time and large code size. "
             "(use '--loop-unrolling-warn-threshold' to increase the threshold "
             "or set to `0` to disable this warning)";
      task.reportError(ElaborationError(
          loc, ErrorOrSuccess(llvm::Twine("comptime for unrolling stopped after ") +
                              llvm::Twine(threshold) + " iterations")));
      return StepResult::Stop;
    }
    TypedAttr iterator = StoreToMemAttr::get(
        current, PointerType::get(current.getType(), 0, /*nonNull=*/false));
    AttrResult next = callComptime(task, loc, getNext.value, getNextConstant,
                                   {iterator}, /*resultSlot=*/true);
    if (std::optional<StepResult> step = checkEvaluation(task, next))
      return *step;
    current = cast<TypedAttr>(next.value);
  }

  // The unrolled structure: an outer loop holding one loop per value.
  OpBuilder builder(op);
  StringAttr outerLabel = builder.getStringAttr(kOuterLoopLabel);
  auto outer = HLCF::LoopOp::create(builder, loc, resultTypes, outerLabel);
  builder.setInsertionPointToStart(&outer.getBody().emplaceBlock());
  task.frames.back()->worklist.pop_back();
  auto outerFrame = std::make_unique<ElaborationFrame>(env);
  outerFrame->onComplete = [op, outer](ElaborationTask &) mutable {
    return completeParamFor(op, outer);
  };
  ElaboratorInterpreter &outerEnv = outerFrame->env;
  task.frames.push_back(std::move(outerFrame));

  SmallVector<Operation *> worklist;
  buildRegionWorklist(task, op.getBody(), worklist);
  SmallVector<Value> carried(op.getInits());
  bool debugInfo = passOptions.elaborateDebugInfo;
  IRMapping mapping;
  for (TypedAttr value : values) {
    auto copy = HLCF::LoopOp::create(builder, loc, resultTypes, StringAttr());
    mapping.clear();
    op.getBody().cloneInto(&copy.getBody(), mapping);
    Block &entry = copy.getBody().front();
    for (auto [argument, init] : llvm::zip(entry.getArguments(), carried))
      argument.replaceAllUsesWith(init);
    entry.eraseArguments(0, entry.getNumArguments());
    carried.assign(copy.getResults().begin(), copy.getResults().end());

    auto frame = std::make_unique<ElaborationFrame>(outerEnv);
    Region *copyRegion = &copy.getBody();
    frame->onComplete = [debugInfo, copyRegion, outerLabel](ElaborationTask &task) {
      return completeLoopCopy(task, debugInfo, *copyRegion, outerLabel);
    };
    for (Operation *original : worklist)
      frame->worklist.push_back(mapping.lookup(original));
    copyRegionIndexEntries(task, op.getBody(), mapping);
    frame->env.bindParam(op.getParamDecl(), value);
    task.frames.push_back(std::move(frame));
  }
  HLCF::BreakOp::create(builder, loc, carried, outerLabel);
  op->replaceAllUsesWith(outer.getResults());
  return StepResult::Restart;
}
