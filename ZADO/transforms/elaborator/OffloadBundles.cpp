//===- OffloadBundles.cpp - Offload requests compiled as one bundle -------===//
//
// A `zado.compile_offload` asks for a function to be compiled for an
// accelerator. The body walk only resolves the function and collects the
// request; once every task has finished, the requests are bundled by target
// and pair of emission option texts, each kernel instance numbered within
// its group, and the whole bundle is handed to the object compiler's
// offload service at once. Its results then replace the requests in
// run-time code.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

#include <thread>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Collected diagnostics
//===----------------------------------------------------------------------===//

DiagnosticCollector::DiagnosticCollector(MLIRContext *context,
                                         bool thisThreadOnly)
    : context(context) {
  std::thread::id thread = std::this_thread::get_id();
  handler = context->getDiagEngine().registerHandler(
      [this, thread, thisThreadOnly](Diagnostic &diagnostic) {
        if (thisThreadOnly && std::this_thread::get_id() != thread)
          return failure();
        diagnostics.push_back(std::move(diagnostic));
        return success();
      });
}

DiagnosticCollector::~DiagnosticCollector() {
  context->getDiagEngine().eraseHandler(handler);
}

std::optional<std::string> DiagnosticCollector::getLast() const {
  if (diagnostics.empty())
    return std::nullopt;
  return diagnostics.back().str();
}

//===----------------------------------------------------------------------===//
// Collecting requests
//===----------------------------------------------------------------------===//

std::optional<ElaborationError>
Elaborator::resolveCompileOffloadFunc(CompileOffloadOp op,
                                      SymbolConstantAttr &callee,
                                      GeneratorOp &generator) {
  callee = resolveCalleeReference(op.getFunc());
  if (!callee)
    return ElaborationError(op.getLoc(), "'compile_offload' func argument did "
                                         "not resolve to a concrete function");
  StringAttr name = callee.getSymbol().getRootReference();
  if (auto type = dyn_cast<GeneratorType>(callee.getType())) {
    size_t open = type.getInputParams().size();
    size_t bound = std::min(open, callee.getParamValues().size());
    if (open > bound)
      return ElaborationError(
          op.getLoc(),
          ErrorOrSuccess(llvm::Twine("'compile_offload' func is not fully "
                                     "bound: ") +
                         name.getValue() + " missing " +
                         llvm::Twine(open - bound) + " parameter binding(s)"));
  }
  generator = dyn_cast_or_null<GeneratorOp>(lookupSymbol(name));
  if (!generator)
    return ElaborationError(
        op.getLoc(),
        ErrorOrSuccess(llvm::Twine("compile_offload must reference a valid "
                                   "GeneratorOp, but got ") +
                       name.getValue()));
  return std::nullopt;
}

StepResult Elaborator::elaborateCompileOffload(ElaborationTask &task,
                                               CompileOffloadOp op) {
  if (StepResult step = concretizeOperation(task, op); step != StepResult::Next)
    return step;
  SymbolConstantAttr callee;
  GeneratorOp generator;
  if (std::optional<ElaborationError> error =
          resolveCompileOffloadFunc(op, callee, generator)) {
    task.reportError(std::move(*error));
    return StepResult::Stop;
  }
  // A thunk offloads the function it forwards to.
  if (generator->hasAttr("zado.transparent_thunk_callee_expr")) {
    ElaboratorInterpreter &env = task.frames.back()->env;
    AttrResult thunk = env.evaluate<Attribute>(op.getLoc(), [&](ParamBinder &) {
      FailureOr<SymbolConstantAttr> resolved =
          env.resolveTransparentThunk(generator, callee);
      if (mlir::succeeded(resolved) && !*resolved)
        env.waiting = true;
      return mlir::succeeded(resolved) ? Attribute(*resolved) : Attribute();
    });
    if (std::optional<StepResult> step = checkEvaluation(task, thunk))
      return *step;
    op.setFuncAttr(cast<TypedAttr>(thunk.value));
  }
  std::lock_guard<std::mutex> lock(offloadMutex);
  compileOffloads.insert(op);
  return StepResult::Next;
}

//===----------------------------------------------------------------------===//
// Bundling
//===----------------------------------------------------------------------===//

SymbolConstantAttr Elaborator::rewriteKernelSymbol(OffloadOptionGroup &group,
                                                   SymbolConstantAttr kernel) {
  auto reference = [&](SymbolRefAttr symbol) {
    group.symbols.insert({symbol.getRootReference(), 0});
  };
  // The replacer tries the replacement added last first.
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](SymbolConstantAttr constant) {
    if (constant != kernel)
      reference(constant.getSymbol());
    return std::nullopt;
  });
  replacer.addReplacement([&](FuncSymbolAttr function) {
    reference(function.getSymbol());
    return std::nullopt;
  });
  replacer.addReplacement([&](TypeGeneratorRefAttr ref) {
    reference(ref.getSymbol());
    return std::nullopt;
  });
  // The device module has no struct instances: it instantiates the
  // generator itself.
  replacer.addReplacement([&](TypeInstanceRefAttr ref)
                              -> std::optional<std::pair<Attribute, WalkResult>> {
    ElaborationTask *task = lookupFunction(ref.getSymbol().getRootReference());
    if (!task)
      return std::nullopt;
    auto generator = dyn_cast<StructGeneratorOp>(task->instance.generator);
    if (!generator)
      return std::nullopt;
    auto generatorRef = TypeGeneratorRefAttr::get(
        getContext(), FlatSymbolRefAttr::get(generator.getSymNameAttr()),
        task->instance.params.getValue(), generator.getMetaType());
    return std::make_pair(replacer.replace(Attribute(generatorRef)),
                          WalkResult::skip());
  });
  return cast<SymbolConstantAttr>(replacer.replace(Attribute(kernel)));
}

std::optional<ElaborationError>
Elaborator::addToOffloadBundle(CompileOffloadOp op) {
  auto target = dyn_cast<TargetParamAttr>(op.getTargetType());
  auto kind = dyn_cast<IntegerAttr>(op.getEmissionKind());
  auto option = dyn_cast<StringAttr>(op.getEmissionOption());
  auto linkOption = dyn_cast<StringAttr>(op.getEmissionLinkOption());
  if (!target || !kind || !option || !linkOption)
    return ElaborationError(op.getLoc(), "'compile_offload' target and emission "
                                         "settings did not narrow to constants");
  SymbolConstantAttr callee;
  GeneratorOp generator;
  if (std::optional<ElaborationError> error =
          resolveCompileOffloadFunc(op, callee, generator))
    return error;
  auto name = StringAttr::get(
      getContext(), buildSpecializationName(generator, callee.getParamValues()));

  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(offloadMutex);
    OffloadTargetGroup &groups = offloadBundle[target.getTargetInfo()];
    auto [it, created] = groups.insert({{option, linkOption}, {}});
    OffloadOptionGroup &group = it->second;
    if (created) {
      // The pair of texts keys the group, so the key spells both apart.
      group.key = StringAttr::get(
          getContext(), llvm::Twine(option.getValue().size()) + ":" +
                            option.getValue() + linkOption.getValue());
      group.option = option;
      group.linkOption = linkOption;
    }
    group.symbols[generator.getSymNameAttr()] = 1;
    SymbolConstantAttr key = rewriteKernelSymbol(group, callee);
    auto [entry, inserted] = group.kernels.insert({key, {}});
    if (inserted) {
      entry->second.generator = generator;
      entry->second.symbol = key;
      entry->second.name = name;
      entry->second.id = group.kernels.size() - 1;
    }
    entry->second.kinds.insert(EmitAs(kind.getValue().getZExtValue()));
    id = entry->second.id;
  }
  op.setKernelIDAttr(IntegerAttr::get(IndexType::get(getContext()), id));
  return std::nullopt;
}

std::optional<ElaborationError> Elaborator::bundleCompileOffloads() {
  // The order below prints every instance's parameter values: a module
  // with no request has nothing to order.
  if (compileOffloads.empty())
    return std::nullopt;
  // Tasks collect requests in the order they happen to run; kernel ids
  // follow the module instead, so that they do not depend on the workers.
  // Instances are ordered as the layout orders them, requests inside one
  // function by their position in it.
  llvm::DenseMap<Operation *, unsigned> generatorOrder;
  for (Operation &op : *module.getBody())
    generatorOrder.try_emplace(&op, generatorOrder.size());
  llvm::DenseMap<Operation *, std::pair<unsigned, std::string>> functionKey;
  for (auto &instance : instances)
    if (Operation *function = instance->task.function) {
      std::string params;
      llvm::raw_string_ostream os(params);
      Attribute(instance->params).print(os);
      functionKey[function] = {generatorOrder.lookup(instance->generator),
                               std::move(params)};
    }
  llvm::DenseMap<Operation *, unsigned> position;
  llvm::SmallPtrSet<Operation *, 4> walked;
  auto keyOf = [&](Operation *op) {
    // Instance functions stay outside the module until the layout.
    Operation *function = op;
    while (Operation *parent = function->getParentOp()) {
      if (parent == module.getOperation())
        break;
      function = parent;
    }
    if (walked.insert(function).second)
      function->walk([&](CompileOffloadOp request) {
        position.try_emplace(request, position.size());
      });
    auto it = functionKey.find(function);
    std::pair<unsigned, std::string> key =
        it != functionKey.end()
            ? it->second
            : std::make_pair(generatorOrder.lookup(function), std::string());
    return std::make_tuple(key.first, key.second, position.lookup(op));
  };
  llvm::SmallVector<std::pair<std::tuple<unsigned, std::string, unsigned>,
                              Operation *>>
      ordered;
  for (Operation *op : compileOffloads)
    ordered.push_back({keyOf(op), op});
  llvm::sort(ordered, [](const auto &lhs, const auto &rhs) {
    return lhs.first < rhs.first;
  });
  for (auto &[key, op] : ordered)
    if (std::optional<ElaborationError> error =
            addToOffloadBundle(cast<CompileOffloadOp>(op)))
      return error;
  return std::nullopt;
}

void Elaborator::reportGrouped(StringRef heading, ElaborationError error) {
  Location loc = error.location;
  emitError(ElaborationError(loc, ErrorOrSuccess(heading), std::move(error)));
}

bool Elaborator::compileOffloadBundle() {
  if (std::optional<ElaborationError> error = bundleCompileOffloads()) {
    reportGrouped("Bundle CompileOffload failed.", std::move(*error));
    return false;
  }
  // Nothing to compile: the offload services are not needed.
  if (offloadBundle.empty())
    return true;
  if (!callbacks.compileBundle) {
    reportGrouped("Compile offload failed.",
                  ElaborationError(compileOffloads.front()->getLoc(),
                                   "no offload compiler is available to this "
                                   "elaboration"));
    return false;
  }

  OffloadRequests requests;
  for (auto &[target, groups] : offloadBundle)
    for (auto &[texts, group] : groups) {
      OffloadRequestGroup &request = requests[target][group.key];
      request.emissionOptions = group.option.getValue().str();
      request.emissionLinkOptions = group.linkOption.getValue().str();
      for (auto [name, flag] : group.symbols)
        request.rootSymbols.insert({FlatSymbolRefAttr::get(name), flag});
      for (auto &[key, kernel] : group.kernels) {
        OffloadKernelInstance instance{kernel.symbol, kernel.name, kernel.id, {}};
        for (EmitAs kind : kernel.kinds)
          instance.emitKinds.insert(kind);
        request.kernels[kernel.generator].instances.push_back(
            std::move(instance));
      }
    }

  OffloadBundleRequest request{module, &requests, &symbolTable, options, {}};
  request.settings = passOptions;
  ErrorOrSuccess compiled = ErrorOrSuccess::success();
  std::vector<Diagnostic> diagnostics;
  {
    DiagnosticCollector collector(getContext(), /*thisThreadOnly=*/false);
    compiled = callbacks.compileBundle(request);
    diagnostics = std::move(collector.getDiagnostics());
  }
  if (compiled.isError()) {
    reportGrouped("Compile offload failed.",
                  ElaborationError(module.getLoc(), std::move(compiled)));
    // What the device compilation said explains the failure.
    for (Diagnostic &diagnostic : diagnostics)
      getContext()->getDiagEngine().emit(std::move(diagnostic));
    return false;
  }
  offloadResults = std::move(request.results);
  return true;
}

//===----------------------------------------------------------------------===//
// Results
//===----------------------------------------------------------------------===//

void Elaborator::placeOffloadFunctionBodies() {
  for (auto &[target, groups] : offloadResults)
    for (auto &[key, kernels] : groups)
      for (auto &[id, kernel] : kernels) {
        auto compiled = dyn_cast_or_null<FuncOp>(kernel.populateFunction.get());
        if (!compiled)
          continue;
        auto declared =
            dyn_cast_or_null<FuncOp>(symbolTable.lookup(compiled.getSymNameAttr()));
        if (!declared)
          continue;
        Region &body = declared.getBodyRegion();
        body.dropAllReferences();
        body.getBlocks().clear();
        body.takeBody(compiled.getBodyRegion());
      }
}

void Elaborator::applyCompileOffloadResult(CompileOffloadOp op) {
  auto missing = [&](const llvm::Twine &message) {
    reportGrouped("Compile offload failed.",
                  ElaborationError(module.getLoc(), ErrorOrSuccess(message)));
  };
  // Only requests that elaboration bundled have settled values and an id;
  // one in a function no task walked has neither.
  auto targetParam = dyn_cast<TargetParamAttr>(op.getTargetType());
  auto kindAttr = dyn_cast<IntegerAttr>(op.getEmissionKind());
  auto option = dyn_cast<StringAttr>(op.getEmissionOption());
  auto linkOption = dyn_cast<StringAttr>(op.getEmissionLinkOption());
  auto idAttr = dyn_cast_or_null<IntegerAttr>(op.getKernelIDAttr());
  if (!targetParam)
    return missing("compile offload result missing target");
  if (!kindAttr || !option || !linkOption || !idAttr)
    return missing("compile offload result missing kernelId");
  TargetInfoAttr target = targetParam.getTargetInfo();
  auto kind = EmitAs(kindAttr.getValue().getZExtValue());
  int64_t id = idAttr.getValue().getSExtValue();

  auto *groups = offloadResults.find(target);
  if (groups == offloadResults.end())
    return missing("compile offload result missing target");
  // Results are filed under the bundle's key of the pair of texts.
  StringAttr key;
  if (auto *bundled = offloadBundle.find(target); bundled != offloadBundle.end())
    if (auto group = bundled->second.find({option, linkOption});
        group != bundled->second.end())
      key = group->second.key;
  auto *kernels = key ? groups->second.find(key) : groups->second.end();
  if (kernels == groups->second.end())
    return missing("compile offload result missing emissionOptions \"" +
                   option.getValue() + linkOption.getValue() + "\"");
  auto kernel = kernels->second.find(uint64_t(id));
  if (kernel == kernels->second.end())
    return missing("compile offload result missing kernelId " + llvm::Twine(id));
  OffloadKernelResult &result = kernel->second;

  MLIRContext *context = getContext();
  Location loc = op.getLoc();
  OpBuilder builder(op);
  auto artefact = [&](const llvm::DenseMap<EmitAs, StringAttr> &values) {
    // A kind the compilation did not produce reads as empty.
    StringAttr value = values.lookup(kind);
    return createParamConstant(builder, loc,
                               value ? value : StringAttr::get("", StringType::get(context)));
  };
  Value code = artefact(result.artefacts);
  Value digest = artefact(result.digests);
  Value count = createParamConstant(builder, loc, result.captureCount);

  Type i64 = builder.getI64Type();
  Value sizes = POP::StackAllocationOp::create(
      builder, loc, PointerType::get(i64, /*addressSpace=*/0, /*nonNull=*/false),
      builder.getIndexAttr(result.captureCount.getValue().getZExtValue()),
      TypedAttr(), UnitAttr());
  for (auto [index, size] : llvm::enumerate(result.captureSizes.asArrayRef())) {
    Value position = createParamConstant(builder, loc, builder.getIndexAttr(index));
    Value address = POP::OffsetOp::create(builder, loc, sizes, position);
    createPlainStore(builder, loc,
                     createParamConstant(builder, loc, builder.getI64IntegerAttr(size)),
                     address);
  }
  Type bufferType = PointerType::get(ZADO::NoneType::get(context), 0, false);
  Value buffer = POP::PointerBitcastOp::create(builder, loc, bufferType, sizes);

  SmallVector<Value> fields = {code, digest, count, buffer};
  SmallVector<Type> fieldTypes(ValueRange(fields).getTypes());
  auto type = StructType::get(context, fieldTypes,
                              /*memoryOnly=*/false, TypedAttr());
  Value value = StructCreateOp::create(builder, loc, type, fields);
  op.getResult().replaceAllUsesWith(value);
  op.erase();
}
