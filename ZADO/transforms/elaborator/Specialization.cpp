//===- Specialization.cpp - Generators into concrete operations -----------===//
//
// The first request for an instance starts its task, whose first run creates
// the concrete operation: a copy of the generator's body in a new
// `zado.func` (or an empty `zado.struct.instance`), and the task's first
// frame, in which the generator's parameters are bound to the instance's
// values. Exactly one request starts it; the others wait for the instance or
// read its result.
// New operations stay outside the module until the driver lays it out, so
// that parallel tasks never insert into one block.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"

#include "mlir/IR/IRMapping.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// The operations of \p region and of the regions nested in it, in body
/// order. The regions of compile-time branches and loops are scopes of
/// their own and are walked when the branch or loop is elaborated.
void collectRegionOps(Region &region, SmallVectorImpl<Operation *> &ordered) {
  for (Block &block : region)
    for (Operation &op : block) {
      ordered.push_back(&op);
      if (!isa<ParamIfOp, ParamForOp>(op))
        for (Region &nested : op.getRegions())
          collectRegionOps(nested, ordered);
    }
}

/// The entry of \p record's region, for the copy \p mapping made of it, or
/// for the region itself without a mapping.
void addRegionIndexEntry(ElaborationTask &task, const ParamScopeVerifier &record,
                         const IRMapping *mapping) {
  auto copyOf = [&](auto *original) {
    return mapping ? mapping->lookupOrNull(original) : original;
  };
  Block *entryBlock =
      record.region->empty() ? nullptr : copyOf(&record.region->front());
  if (!entryBlock)
    return;
  RegionIndexEntry &entry = task.regionIndex[entryBlock->getParent()];
  for (Operation *op : record.ops)
    if (Operation *copy = copyOf(op))
      entry.ops.push_back(copy);
  for (StringAttr name : record.defOrder) {
    auto it = record.defs.find(name);
    if (it == record.defs.end() || !it->second.op)
      continue;
    // The scope's owner (a generator, a loop) binds what it declares itself.
    if (Operation *copy = copyOf(it->second.op))
      if (!llvm::is_contained(entry.definitions, copy))
        entry.definitions.push_back(copy);
  }
}

/// Sets the operands and successors of \p op, and of the operations nested
/// in it in pre-order, again: each use goes to the front of its value's
/// list, as it does when a copy sets it.
void setUsesInCopyOrder(Operation *op) {
  for (OpOperand &operand : op->getOpOperands())
    operand.set(operand.get());
  for (BlockOperand &successor : op->getBlockOperands())
    successor.set(successor.get());
  // In pre-order, as a walk would take them, without a callback for each.
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        setUsesInCopyOrder(&nested);
}

/// Gives \p func the body of \p generator in place of a copy of it. The
/// body's use lists are then put in the order a copy's would have, since
/// later passes follow them: a copy sets the operands of the body's
/// operations in pre-order, operand by operand, each use going to the front
/// of its value's list, and the successors of a region's operations in
/// block order. The generator is isolated from above, so every use of a
/// value of the body is in it.
void takeGeneratorBody(GeneratorOp generator, FuncOp func) {
  Region &body = func.getBodyRegion();
  body.takeBody(generator.getBodyRegion());
  for (Block &block : body)
    for (Operation &op : block)
      setUsesInCopyOrder(&op);
}
} // namespace

size_t V::ZADO::buildRegionWorklist(ElaborationTask &task, Region &region,
                                    SmallVectorImpl<Operation *> &worklist) {
  SmallVector<Operation *> ordered;
  auto found = task.regionIndex.find(&region);
  if (found == task.regionIndex.end()) {
    collectRegionOps(region, ordered);
    worklist.append(ordered.rbegin(), ordered.rend());
    return 0;
  }
  // A scope's worklist is built once; the entry goes, so that a region
  // made later at the same address does not find it.
  RegionIndexEntry entry = std::move(found->second);
  task.regionIndex.erase(found);
  // An emptied table gives its buckets back while the task waits on others.
  if (task.regionIndex.empty())
    task.regionIndex = decltype(task.regionIndex)();
  // Whether a region is `region` or nested in it. Most operations stand a
  // level or two below the scope and are answered by climbing; but they
  // can stand deep in nested regions (each branch of an `elif` chain in the
  // one before), and climbing the whole nest for each would cost the
  // square of its depth: past a few levels the answer is kept for every
  // region met.
  llvm::SmallDenseMap<Region *, bool, 4> inScope;
  SmallVector<Region *, 8> climbed;
  auto isInScope = [&](Region *nested) {
    for (unsigned level = 0; nested && level < 4;
         ++level, nested = nested->getParentRegion())
      if (nested == &region)
        return true;
    bool result = false;
    climbed.clear();
    for (; nested; nested = nested->getParentRegion()) {
      if (nested == &region) {
        result = true;
        break;
      }
      auto known = inScope.find(nested);
      if (known != inScope.end()) {
        result = known->second;
        break;
      }
      climbed.push_back(nested);
    }
    for (Region *each : climbed)
      inScope[each] = result;
    return result;
  };
  Operation *owner = region.getParentOp();
  SmallVector<Operation *> definitions;
  for (Operation *op : entry.definitions)
    if (op != owner && isInScope(op->getParentRegion()))
      definitions.push_back(op);
  llvm::SmallPtrSet<Operation *, 8> moved(definitions.begin(), definitions.end());
  for (Operation *op : entry.ops) {
    // What was moved out of the region since (a decided branch's operations
    // now stand in its parent) is no longer the scope's.
    if (moved.contains(op) || !isInScope(op->getParentRegion()))
      continue;
    ordered.push_back(op);
    // Other declaring operations' regions are walked with their parent
    // (most operations have none: their interfaces are not searched).
    if (op->getNumRegions() != 0 && isa<DeclInterface>(op) &&
        !isa<ParamIfOp, ParamForOp>(op))
      for (Region &nested : op->getRegions())
        collectRegionOps(nested, ordered);
  }
  worklist.append(ordered.rbegin(), ordered.rend());
  // The definitions are visited first, in evaluation order.
  worklist.append(definitions.rbegin(), definitions.rend());
  return definitions.size();
}

void V::ZADO::copyRegionIndexEntries(ElaborationTask &task, Region &source,
                                     const IRMapping &mapping) {
  SmallVector<std::pair<Region *, RegionIndexEntry>> copies;
  source.walk([&](Operation *op) {
    if (!isa<DeclInterface>(op))
      return;
    for (Region &nested : op->getRegions()) {
      auto found = task.regionIndex.find(&nested);
      Block *entryBlock =
          nested.empty() ? nullptr : mapping.lookupOrNull(&nested.front());
      if (!entryBlock)
        continue;
      RegionIndexEntry copy;
      if (found == task.regionIndex.end()) {
        // An entry left at the copy's address belonged to a region gone.
        task.regionIndex.erase(entryBlock->getParent());
        continue;
      }
      for (Operation *original : found->second.ops)
        if (Operation *cloned = mapping.lookupOrNull(original))
          copy.ops.push_back(cloned);
      for (Operation *original : found->second.definitions)
        if (Operation *cloned = mapping.lookupOrNull(original))
          copy.definitions.push_back(cloned);
      copies.emplace_back(entryBlock->getParent(), std::move(copy));
    }
  });
  for (auto &[region, entry] : copies)
    task.regionIndex[region] = std::move(entry);
}

/// The concrete `zado.func` of \p generator, outside any block; \p mapping
/// takes the generator's body to the function's. The function takes the
/// generator's own attributes where they are the same (its decorators,
/// inline level, export kind, external mark and linkage name) and the
/// elaborator's empty ones, rather than each made anew from its value.
static FuncOp createInstanceFunction(GeneratorOp generator, StringAttr name,
                                     const InstanceFunctionAttrs &empty,
                                     IRMapping *mapping,
                                     ConcretizationScratch &scratch) {
  auto generated = cast<FuncType>(generator.getFuncTypeGenerator().getResultType());
  FunctionType functionType = generator.getFunctionType();
  // Made of the generated type's conventions and flags and the generator's
  // function type alone; generators of one signature mostly share both.
  TypeAttr &funcTypeGenerator = scratch.instanceFuncTypes[{
      generated.getAsOpaquePointer(), functionType.getAsOpaquePointer()}];
  if (!funcTypeGenerator) {
    FuncType type = FuncType::get(functionType, generated.getArgConventions(),
                                  generated.getFlags());
    funcTypeGenerator = TypeAttr::get(
        GeneratorType::get(generator.getContext(), {}, type, PogListAttr()));
  }
  // Made from its properties, as a builder makes it from an operation
  // state, without looking the kind up by its name.
  FuncOp::Properties props;
  props.sym_name = name;
  props.funcTypeGenerator = funcTypeGenerator;
  props.decorators = generator.getDecoratorsAttr();
  props.inlineLevel = generator.getInlineLevelAttr();
  props.exportKind = generator.getExportKindAttr();
  props.external = generator.getExternalAttr();
  props.LLVMMetadata = empty.dictionary;
  props.LLVMArgMetadata = empty.array;
  props.crossDeviceCaptures = empty.captures;
  props.linkageName = generator.getLinkageNameAttr();
  auto func = cast<FuncOp>(Operation::create(
      generator.getLoc(), empty.funcName, /*resultTypes=*/{}, /*operands=*/{},
      empty.dictionary, &props, /*successors=*/{}, /*numRegions=*/1));
  if (!generator.getLLVMMetadataArray().empty())
    func->setAttr(kLLVMMetadataArrayAttr, generator.getLLVMMetadataArray());
  if (!generator.getLLVMArgMetadataArray().empty())
    func->setAttr(kLLVMArgMetadataArrayAttr, generator.getLLVMArgMetadataArray());
  if (mapping)
    generator.getBodyRegion().cloneInto(&func.getBodyRegion(), *mapping);
  return func;
}

/// Names \p func in its debug information as the instance of \p params:
/// the source name shows the values, the linkage name is the symbol.
static void nameInstanceSubprogram(FuncOp func, ParameterExprArrayAttr params) {
  auto fused = dyn_cast<FusedLoc>(func.getLoc());
  auto subprogram =
      fused ? dyn_cast_or_null<DebugInfo::DISubprogramAttr>(fused.getMetadata())
            : DebugInfo::DISubprogramAttr();
  if (!subprogram)
    return;
  MLIRContext *context = func.getContext();
  DebugInfo::SourceNameAttr old = subprogram.getSourceName();
  SmallVector<StringAttr> values(old.getParamValues());
  for (TypedAttr value : params.getValue()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    values.push_back(StringAttr::get(context, text));
  }
  auto sourceName = DebugInfo::SourceNameAttr::get(
      context, old.getName(), old.getParamTypes(), old.getArgTypes(), values,
      old.getParent(), old.getKind(), old.getDecorators());
  // A concrete function made from a generator of no parameters is known by
  // the generator's own name.
  StringRef linkageName = func.getSymName();
  if (params.getValue().empty())
    linkageName.consume_back("_concrete");
  DebugInfo::renameFunctionSubprogram(func, StringAttr::get(context, linkageName),
                                      sourceName);
}

SpecializeResult Elaborator::specializeGenerator(ElaborationTask *requester,
                                                 Instance &instance,
                                                 Location loc, bool wait) {
  switch (instance.getSettledState()) {
  case Instance::State::Cancelled:
    return SpecializeResult::Cancelled;
  case Instance::State::Done:
    return SpecializeResult::Complete;
  case Instance::State::Open:
    break;
  }
  {
    std::lock_guard<std::mutex> lock(instance.mutex);
    if (instance.started) {
      if (instance.state == Instance::State::Cancelled)
        return SpecializeResult::Cancelled;
      if (instance.state == Instance::State::Done)
        return SpecializeResult::Complete;
      if (wait && requester && !requester->awaited &&
          !requester->concretizingDebugInfo) {
        requester->awaited = &instance;
        requester->awaitedAt = loc;
        instance.waiters.push_back([this, requester] {
          requester->awaited = nullptr;
          post(*requester);
        });
      }
      return SpecializeResult::Pending;
    }
    instance.started = true;
  }

  ElaborationTask &task = instance.task;
  if (const ParamScopeSummary *scope = getGeneratorScope(instance.generator))
    task.runsOnDriver = scope->ops.size() >= kDriverBodyOps;
  if (wait && requester && !requester->awaited &&
      !requester->concretizingDebugInfo) {
    requester->awaited = &instance;
    requester->awaitedAt = loc;
    addWaiter(instance, [this, requester] {
      requester->awaited = nullptr;
      post(*requester);
    });
  }
  // The copy of the generator's body is made by the instance's own task, on
  // whichever worker runs it: a caller of many new instances (a program's
  // main, say) would otherwise copy every callee's body on its own thread,
  // one after the other.
  post(task);
  return SpecializeResult::Pending;
}

void Elaborator::startInstance(Instance &instance) {
  ElaborationTask &task = instance.task;
  auto frame = std::make_unique<ElaborationFrame>(ElaboratorInterpreter(*this, task));
  if (auto generator = dyn_cast<GeneratorOp>(instance.generator)) {
    // The only instance of a generator of no parameters may take its body:
    // nothing reads the body afterwards.
    bool takesBody = lendsGeneratorBodies && instance.params.getValue().empty() &&
                     generator.getInputParams().getValue().empty();
    IRMapping mapping;
    FuncOp func = createInstanceFunction(generator, instance.name,
                                         emptyFunctionAttrs,
                                         takesBody ? nullptr : &mapping,
                                         getScratch(task));
    task.function = func;
    // The scope walk of the generator, carried over to this copy of its
    // body (or to the body itself), is the task's region index.
    const IRMapping *copy = takesBody ? nullptr : &mapping;
    if (const ParamScopeSummary *scope = getGeneratorScope(generator)) {
      addRegionIndexEntry(task, *scope, copy);
      for (const auto &[region, child] : scope->children)
        addRegionIndexEntry(task, *child, copy);
    }
    if (takesBody) {
      // Read by this instance alone, the summary goes now, on this worker,
      // rather than with the elaborator on the pass's thread.
      if (auto found = generatorScopes.find(generator);
          found != generatorScopes.end())
        found->second.reset();
      takeGeneratorBody(generator, func);
      // The nested regions stay where they are; the body's blocks are now
      // the function's region's.
      auto top = task.regionIndex.find(&generator.getBodyRegion());
      if (top != task.regionIndex.end()) {
        RegionIndexEntry entry = std::move(top->second);
        task.regionIndex.erase(top);
        task.regionIndex[&func.getBodyRegion()] = std::move(entry);
      }
    }
    nameInstanceSubprogram(func, instance.params);
    size_t definitions =
        buildRegionWorklist(task, func.getBodyRegion(), frame->worklist);
    // The function itself is visited after the definitions of its body's
    // parameters, whose values its signature may name (an application
    // lifted out of the result type is defined at the start of the body),
    // and before any other operation of its body, which then finds its
    // attributes and argument types concrete.
    frame->worklist.insert(frame->worklist.end() - definitions, func);
  } else {
    auto structGenerator = cast<StructGeneratorOp>(instance.generator);
    OpBuilder builder(getContext());
    auto structInstance = StructInstanceOp::create(
        builder, structGenerator.getLoc(), instance.name.getValue(),
        structGenerator.getValueDomainType(), structGenerator.getMetaType());
    structInstance.getBody().emplaceBlock();
    task.function = structInstance;
    frame->worklist.push_back(structInstance);
  }

  ArrayRef<ParamDeclAttr> decls = instance.getGenerator().getParamDecls();
  ArrayRef<TypedAttr> values = instance.params.getValue();
  for (auto [decl, value] : llvm::zip(decls, values))
    frame->env.bindParam(decl, value);
  // Once the body is concrete, so are the parameter references its debug
  // information holds.
  if (passOptions.elaborateDebugInfo && isa<FuncOp>(task.function))
    frame->onComplete = [](ElaborationTask &task) {
      return concretizeDebugInfo(task, task.function);
    };
  else
    frame->onComplete = [](ElaborationTask &) { return true; };
  task.frames.push_back(std::move(frame));
}

Instance *Elaborator::getStructInstance(ElaborationTask &task,
                                        TypeGeneratorRefAttr ref) {
  Operation *generator = lookupSymbol(ref.getSymbol().getRootReference());
  if (!isa_and_nonnull<StructGeneratorOp>(generator))
    return nullptr;
  return getOrCreateInstance(
      ParameterExprArrayAttr::get(getContext(), ref.getParamValues()), generator,
      task.instance.depth + 1);
}

AttrResult Elaborator::instantiateStructType(ElaborationTask &task,
                                             Location loc,
                                             TypeGeneratorRefAttr ref) {
  Instance *instance = getStructInstance(task, ref);
  if (!instance)
    return Attribute(ref);
  switch (specializeGenerator(&task, *instance, loc, /*wait=*/false)) {
  case SpecializeResult::Cancelled:
    return ElaborationError(instance->generator->getLoc(),
                            "struct type instantiation failed");
  case SpecializeResult::Pending:
    // The reference names the instance already; the task completes after it.
    deferCallee(task, loc, *instance);
    break;
  case SpecializeResult::Complete:
    recordCallSite(*instance, task.instance, loc);
    if (std::optional<ElaborationError> error =
            getCallExpansionError(loc, *instance))
      return std::move(*error);
    break;
  }
  return Attribute(TypeInstanceRefAttr::get(
      getContext(), instance->ref, ref.getType()));
}

EvalResult<Operation *> Elaborator::concretizeStructType(ElaborationTask &task,
                                                         Location loc,
                                                         TypeInstanceRefAttr ref,
                                                         bool wait) {
  ElaborationTask *entry = lookupFunction(ref.getSymbol().getRootReference());
  if (!entry || !isa<StructGeneratorOp>(entry->instance.generator))
    return ElaborationError(loc, "failed to concretize struct type");
  switch (specializeGenerator(&task, entry->instance, loc, wait)) {
  case SpecializeResult::Cancelled:
    return ElaborationError(loc, "failed to concretize struct type");
  case SpecializeResult::Pending:
    return static_cast<Operation *>(nullptr);
  case SpecializeResult::Complete:
    break;
  }
  return entry->function;
}
