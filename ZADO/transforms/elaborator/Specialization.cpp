//===- Specialization.cpp - Generators into concrete operations -----------===//
//
// The first request for an instance creates its concrete operation: a copy
// of the generator's body in a new `zado.func` (or an empty
// `zado.struct.instance`), and the first frame of its task, in which the
// generator's parameters are bound to the instance's values. Exactly one
// request does this; the others wait for the instance or read its result.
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
/// order, reversed (the next to visit at the back). The regions of
/// compile-time branches and loops are scopes of their own and are walked
/// when the branch or loop is elaborated.
void collectWorklist(Region &region, SmallVectorImpl<Operation *> &worklist) {
  SmallVector<Operation *> ordered;
  auto visit = [&](Region &r, auto &self) -> void {
    for (Block &block : r)
      for (Operation &op : block) {
        ordered.push_back(&op);
        if (!isa<ParamIfOp, ParamForOp>(op))
          for (Region &nested : op.getRegions())
            self(nested, self);
      }
  };
  visit(region, visit);
  worklist.append(ordered.rbegin(), ordered.rend());
}
} // namespace

/// Puts the operations that define the body's parameters at the back of
/// \p worklist, in the order the scope walk evaluates them, so that they are
/// visited before the operations that use them wherever they stand.
static void moveDefinitionsFirst(const ParamScopeSummary *scope,
                                 const IRMapping &mapping,
                                 SmallVectorImpl<Operation *> &worklist) {
  if (!scope)
    return;
  SmallVector<Operation *> definitions;
  for (StringAttr name : llvm::reverse(scope->defOrder)) {
    auto it = scope->defs.find(name);
    if (it == scope->defs.end() || !it->second.op)
      continue;
    // The generator defines its own parameters: they are bound already.
    Operation *definition = mapping.lookupOrNull(it->second.op);
    if (definition && !llvm::is_contained(definitions, definition))
      definitions.push_back(definition);
  }
  if (definitions.empty())
    return;
  llvm::SmallPtrSet<Operation *, 8> moved(definitions.begin(), definitions.end());
  llvm::erase_if(worklist, [&](Operation *op) { return moved.contains(op); });
  worklist.append(definitions.begin(), definitions.end());
}

void V::ZADO::buildRegionWorklist(Region &region,
                                  SmallVectorImpl<Operation *> &worklist) {
  collectWorklist(region, worklist);
}

/// The concrete `zado.func` of \p generator, outside any block; \p mapping
/// takes the generator's body to the function's.
static FuncOp createInstanceFunction(GeneratorOp generator, StringAttr name,
                                     IRMapping &mapping) {
  MLIRContext *context = generator.getContext();
  auto generated = cast<FuncType>(generator.getFuncTypeGenerator().getResultType());
  FuncType type = FuncType::get(generator.getFunctionType(),
                                generated.getArgConventions(),
                                generated.getFlags());
  OpBuilder builder(context);
  auto func = FuncOp::create(
      builder, generator.getLoc(), name, type, generator.getInlineLevel(),
      generator.getExportKind(), generator.getExternal(), /*convergent=*/false,
      generator.getLinkageNameAttr(), generator.getDecorators(),
      DictionaryAttr::get(context), ArrayAttr::get(context, {}));
  if (!generator.getLLVMMetadataArray().empty())
    func->setAttr(kLLVMMetadataArrayAttr, generator.getLLVMMetadataArray());
  if (!generator.getLLVMArgMetadataArray().empty())
    func->setAttr(kLLVMArgMetadataArrayAttr, generator.getLLVMArgMetadataArray());
  generator.getBodyRegion().cloneInto(&func.getBodyRegion(), mapping);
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
  auto frame = std::make_unique<ElaborationFrame>(ElaboratorInterpreter(*this, task));
  if (auto generator = dyn_cast<GeneratorOp>(instance.generator)) {
    IRMapping mapping;
    FuncOp func = createInstanceFunction(generator, instance.name, mapping);
    nameInstanceSubprogram(func, instance.params);
    task.function = func;
    collectWorklist(func.getBodyRegion(), frame->worklist);
    moveDefinitionsFirst(getGeneratorScope(generator), mapping, frame->worklist);
    // The function itself is visited first: its attributes and argument
    // types are concrete before any operation of its body.
    frame->worklist.push_back(func);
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

  if (wait && requester && !requester->awaited &&
      !requester->concretizingDebugInfo) {
    requester->awaited = &instance;
    requester->awaitedAt = loc;
    addWaiter(instance, [this, requester] {
      requester->awaited = nullptr;
      post(*requester);
    });
  }
  post(task);
  return SpecializeResult::Pending;
}

AttrResult Elaborator::instantiateStructType(ElaborationTask &task,
                                             Location loc,
                                             TypeGeneratorRefAttr ref) {
  Operation *generator = lookupSymbol(ref.getSymbol().getRootReference());
  if (!isa_and_nonnull<StructGeneratorOp>(generator))
    return Attribute(ref);
  Instance *instance = getOrCreateInstance(
      ParameterExprArrayAttr::get(getContext(), ref.getParamValues()), generator,
      task.instance.depth + 1);
  switch (specializeGenerator(&task, *instance, loc, /*wait=*/false)) {
  case SpecializeResult::Cancelled:
    return ElaborationError(generator->getLoc(),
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
      getContext(), FlatSymbolRefAttr::get(instance->name), ref.getType()));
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
