//===- LowerLIT.cpp - lit declarations into flat zado generators ----------===//
//
// The front end nests declarations the way the source does: packages and
// file modules hold structs, traits and extensions, which hold methods.
// `lower-lit` makes every struct a `zado.struct.generator` and every
// function a `zado.generator`, all directly in the module under mangled
// names, records what the conversion of types needs in the struct table,
// and then removes origin parameters from every binding of the generators
// that lost them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITConversion.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/KindSlots.h"

#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSymbolNames.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERLIT
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

/// Where declarations hoisted out of `op`'s block go: before the outermost
/// package or file module around it, or before `op` itself at module level.
Operation *getAnchor(Operation *op, Operation *anchor) {
  return anchor ? anchor : op;
}

/// The name a declaration gets from its place among the declarations
/// around it.
StringAttr getMangledName(Operation *decl) {
  return SymbolNameRecord::mangledNameOf(cast<SymbolOpInterface>(decl));
}

/// Gives `decl` its mangled name and moves it into the module body before
/// the anchor; a declaration already at module level stays in place.
LogicalResult assignMangledName(LITLoweringState &state, Operation *decl,
                                Operation *anchor) {
  StringAttr name = getMangledName(decl);
  if (name == SymbolTable::getSymbolName(decl))
    return success();
  if (decl->getParentOp() == state.module.getOperation()) {
    state.symbolTable.remove(decl);
    anchor = decl->getNextNode();
  }
  decl->remove();
  SymbolTable::setSymbolName(decl, name);
  return insertLoweredSymbol(state, decl, anchor);
}

bool isContainer(Operation *op) { return isa<PackageOp, FileModuleOp>(op); }

/// Runs `visit` on each operation of `block`, entering packages and file
/// modules with the anchor of what they hold.
LogicalResult
walkDecls(Block &block, Operation *anchor,
          llvm::function_ref<LogicalResult(Operation *, Operation *)> visit) {
  for (Operation &op : llvm::make_early_inc_range(block)) {
    Operation *opAnchor = getAnchor(&op, anchor);
    if (isContainer(&op)) {
      if (!op.getRegion(0).empty() &&
          failed(walkDecls(op.getRegion(0).front(), opAnchor, visit)))
        return failure();
      continue;
    }
    if (failed(visit(&op, opAnchor)))
      return failure();
  }
  return success();
}

/// Moves a conformance into the struct generator it belongs to.
void moveConformance(ConformanceOp conformance, StructGeneratorOp generator) {
  conformance.removeTraitRefAttr();
  conformance->moveBefore(&generator.getBody().front(),
                          generator.getBody().front().end());
}

//===----------------------------------------------------------------------===//
// Structs
//===----------------------------------------------------------------------===//

/// The `i1` value that says whether values of the struct live in memory.
TypedAttr getMemoryOnlyValue(StructDeclOp decl) {
  Builder builder(decl.getContext());
  if (decl.getConvention() != TypeConvention::memory_only)
    return builder.getBoolAttr(false);
  if (ConstraintAttr constraint = decl.getRegisterPassableConstraintAttr())
    return ParamOperatorAttr::getNot(constraint.getProposition());
  return builder.getBoolAttr(true);
}

LogicalResult lowerStructDecl(LITLoweringState &state, StructDeclOp decl,
                              Operation *anchor) {
  MLIRContext *context = decl.getContext();
  Builder builder(context);
  Type typeType = TypeType::get(context);
  if (failed(assignMangledName(state, decl, anchor)))
    return failure();
  StringAttr name = decl.getSymNameAttr();
  if (decl->getParentOp() == state.module.getOperation())
    anchor = decl;

  StructLoweringInfo info{decl.getSourceNameAttr(),
                          decl.getParamsAttr(),
                          getMemoryOnlyValue(decl),
                          decl.getMinAlignmentAttr()
                              ? decl.getMinAlignmentAttr()
                              : builder.getIndexAttr(1),
                          decl.getLoc(),
                          {},
                          {}};
  SmallVector<StructDefFieldAttr> defFields;
  Block &body = decl.getFields().front();
  for (auto field : body.getOps<StructFieldOp>()) {
    StringAttr fieldName = field.getNameAttr();
    Type fieldType = field.getType();
    state.structs.fieldIndices[{name, fieldName}] = info.fields.size();
    info.fields.emplace_back(fieldName, fieldType);
    defFields.push_back(StructDefFieldAttr::get(
        context, fieldName, TypeParamAttr::get(fieldType, typeType)));
  }

  SmallVector<StringAttr> paramNames;
  SmallVector<TypedAttr> paramValues;
  for (ParamDeclAttr param : decl.getParamDecls()) {
    paramNames.push_back(param.getName());
    paramValues.push_back(
        ParamDeclRefAttr::get(context, param.getName(), param.getType()));
  }
  auto metaType = StructInstanceType::get(context, name, paramNames,
                                          paramValues, defFields,
                                          info.memoryOnly);
  OpBuilder detached(context);
  auto generator = StructGeneratorOp::create(
      detached, decl.getLoc(), name.getValue(), decl.getParamDecls(),
      typeType, metaType);
  if (generator.getBody().empty())
    generator.getBody().emplaceBlock();

  for (Operation &op : llvm::make_early_inc_range(body)) {
    if (isa<StructFieldOp>(op))
      continue;
    if (isa<AliasDeclOp>(op)) {
      op.erase();
      continue;
    }
    if (auto conformance = dyn_cast<ConformanceOp>(op)) {
      moveConformance(conformance, generator);
      continue;
    }
    if (auto method = dyn_cast<FnOp>(op)) {
      StringAttr methodName = getMangledName(method);
      method->remove();
      if (failed(lowerFunction(state, method, decl.getParamDecls(), anchor,
                               methodName))) {
        generator.erase();
        return failure();
      }
      continue;
    }
    op.emitError() << "unsupported op in lit lowering";
    generator.erase();
    return failure();
  }

  bool atModuleLevel = decl->getParentOp() == state.module.getOperation();
  Operation *insertBefore = atModuleLevel ? decl.getOperation() : anchor;
  if (atModuleLevel)
    state.symbolTable.remove(decl);
  if (failed(insertLoweredSymbol(state, generator, insertBefore))) {
    generator.erase();
    return failure();
  }
  info.generator = FlatSymbolRefAttr::get(generator.getSymNameAttr());
  decl.erase();
  state.structs.structs.insert({name, std::move(info)});
  return success();
}

//===----------------------------------------------------------------------===//
// The four walks
//===----------------------------------------------------------------------===//

/// Struct generators written as such lose their origin parameters and get
/// their mangled names.
LogicalResult lowerExistingStructGenerators(LITLoweringState &state,
                                            Operation *op, Operation *anchor) {
  auto generator = dyn_cast<StructGeneratorOp>(op);
  if (!generator)
    return success();
  SmallVector<ParamDeclAttr> params(generator.getParamDecls());
  size_t before = params.size();
  BitVector removed = eraseOriginParams(params, state.erasure);
  if (params.size() != before)
    generator.setInputParams(params);
  if (failed(assignMangledName(state, generator, anchor)))
    return failure();
  if (params.size() != before)
    state.erasedParams[generator.getSymNameAttr()] = std::move(removed);
  return success();
}

LogicalResult lowerExtension(LITLoweringState &state, Operation *op,
                             Operation *anchor) {
  auto extension = dyn_cast<ExtensionDeclOp>(op);
  if (!extension)
    return success();
  const StructLoweringInfo *info = nullptr;
  if (SymbolRefAttr target = extension.getTargetStructAttr())
    info = state.structs.lookup(flattenSymbolRef(target).getRootReference());
  Operation *targetOp =
      info ? state.symbolTable.lookup(info->generator.getAttr()) : nullptr;
  if (!targetOp)
    return extension.emitError() << "cannot find extension target struct";
  auto generator = dyn_cast<StructGeneratorOp>(targetOp);
  if (!generator)
    return extension.emitError() << "extension target is not a struct";

  SmallVector<ParamDeclAttr> outer(info->params.getValue());
  for (Operation &member :
       llvm::make_early_inc_range(extension.getFields().front())) {
    if (isa<AliasDeclOp>(member)) {
      member.erase();
      continue;
    }
    if (auto conformance = dyn_cast<ConformanceOp>(member)) {
      moveConformance(conformance, generator);
      continue;
    }
    if (auto method = dyn_cast<FnOp>(member)) {
      StringAttr name = getMangledName(method);
      method->remove();
      if (failed(lowerFunction(state, method, outer, anchor, name)))
        return failure();
      continue;
    }
    return member.emitError() << "unsupported op in lit lowering";
  }
  if (extension->getParentOp() == state.module.getOperation())
    state.symbolTable.erase(extension);
  else
    extension.erase();
  return success();
}

LogicalResult lowerRemainingDecls(LITLoweringState &state, Block &block,
                                  Operation *anchor);

LogicalResult lowerRemainingDecl(LITLoweringState &state, Operation *op,
                                 Operation *anchor) {
  bool atModuleLevel = op->getParentOp() == state.module.getOperation();
  if (auto fn = dyn_cast<FnOp>(op)) {
    StringAttr name = fn.getSymNameAttr();
    if (!atModuleLevel) {
      name = getMangledName(fn);
      fn->remove();
    } else if (!name) {
      // A function named by a parameter declaration is not a symbol of the
      // module; it stays where it is.
      return success();
    }
    return lowerFunction(state, fn, {}, anchor, name);
  }
  if (isa<StructDeclOp, ExtensionDeclOp>(op))
    return op->emitError() << "internal error: declaration left after the "
                              "struct and extension walks";
  if (auto trait = dyn_cast<TraitDeclOp>(op)) {
    if (failed(assignMangledName(state, trait, anchor)))
      return failure();
    if (trait->getParentOp() == state.module.getOperation())
      anchor = trait;
    SmallVector<ParamDeclAttr> outer(trait.getParamDecls());
    for (auto method :
         llvm::make_early_inc_range(trait.getFields().front().getOps<FnOp>())) {
      Block &methodBody = method.getBodyRegion().front();
      // A requirement without a default body makes no generator.
      if (!methodBody.empty() && &methodBody.front() == &methodBody.back() &&
          isa<UnreachableOp>(methodBody.front()))
        continue;
      StringAttr name = getMangledName(method);
      method->remove();
      if (failed(lowerFunction(state, method, outer, anchor, name)))
        return failure();
    }
    if (trait->getParentOp() == state.module.getOperation())
      state.symbolTable.erase(trait);
    else
      trait.erase();
    return success();
  }
  if (isContainer(op)) {
    if (atModuleLevel)
      state.symbolTable.remove(op);
    Block &body = op->getRegion(0).front();
    if (failed(lowerRemainingDecls(state, body, anchor)))
      return failure();
    op->getBlock()->getOperations().splice(op->getIterator(),
                                           body.getOperations());
    op->erase();
    return success();
  }
  if (isa<AliasDeclOp, ImportOp, UnresolvedImportOp,
          UnresolvedWildcardImportOp>(op)) {
    op->erase();
    return success();
  }
  if (isa<SymbolOpInterface>(op) &&
      op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
    return assignMangledName(state, op, anchor);
  return success();
}

LogicalResult lowerRemainingDecls(LITLoweringState &state, Block &block,
                                  Operation *anchor) {
  for (Operation &op : llvm::make_early_inc_range(block))
    if (failed(lowerRemainingDecl(state, &op, getAnchor(&op, anchor))))
      return failure();
  return success();
}

//===----------------------------------------------------------------------===//
// Origin parameters out of every binding
//===----------------------------------------------------------------------===//

/// What the rewrite of bindings reads of the lowering: the erasure of
/// origin types, whose answers it remembers, and the erased parameters of
/// each generator, which no longer change.
struct OriginErasureView {
  OriginErasureInfo &erasure;
  const ErasedParamMap &erasedParams;
};

/// The values of a binding of `symbol` without those of its erased
/// parameters; nothing when it lost none or the count does not match.
std::optional<SmallVector<TypedAttr>>
dropErasedValues(OriginErasureView &state, SymbolRefAttr symbol,
                 ArrayRef<TypedAttr> values, AttrTypeReplacer &replacer) {
  auto it = state.erasedParams.find(symbol.getRootReference());
  if (it == state.erasedParams.end() || it->second.size() != values.size())
    return std::nullopt;
  SmallVector<TypedAttr> kept;
  for (auto [index, value] : llvm::enumerate(values))
    if (!it->second.test(index))
      kept.push_back(cast<TypedAttr>(replacer.replace(value)));
  return kept;
}

/// Binds the erased parameters among `params` to their replacement values
/// and leaves the others open. The value for a parameter is made for its
/// type as the binder sees it, with the references to the open parameters
/// before it renumbered: a replacement made for the declared type would
/// name them by their old positions and fail to bind (an origin whose
/// mutability is an earlier parameter). Nothing when no parameter is erased
/// or the binding fails.
std::optional<GeneratorBinding> bindErasedParams(OriginErasureView &state,
                                                 ArrayRef<Type> params) {
  if (llvm::none_of(params,
                    [&](Type param) { return state.erasure.isErasedType(param); }))
    return std::nullopt;
  GeneratorBinding binding;
  binding.binder.setDepthOffset(1);
  binding.boundMask.resize(params.size());
  ParamDepthShifter outward(-1);
  size_t numUnbound = 0;
  for (auto [i, param] : llvm::enumerate(params)) {
    Type declared = binding.binder.substituteType(param, 0);
    Type expected = declared ? outward.shiftType(declared, 0) : Type();
    if (!expected)
      return std::nullopt;
    if (!state.erasure.isErasedType(param)) {
      // Depth -1 plus the binder's offset of 1 is the depth of the residual
      // generator's own parameters.
      binding.binder.appendPositional(ParamIndexRefAttr::get(
          param.getContext(), size_t(-1), numUnbound++, expected));
      binding.unboundTypes.push_back(declared);
      continue;
    }
    TypedAttr value = state.erasure.getReplacementValue(expected);
    if (!value)
      return std::nullopt;
    binding.binder.appendPositional(value);
    binding.boundMask.set(i);
  }
  return binding;
}

/// The generator type with its erased parameters bound: what it generates
/// when none is left open.
Type rewriteGeneratorType(OriginErasureView &state, AttrTypeReplacer &replacer,
                          GeneratorType type) {
  SmallVector<Type> inputs;
  for (Type input : type.getInputParams())
    inputs.push_back(replacer.replace(input));
  Type result = replacer.replace(type.getResultType());
  std::optional<GeneratorBinding> binding = bindErasedParams(state, inputs);
  if (!binding) {
    // Most generators keep their parts: uniquing them again would give
    // back the same type.
    if (!type.getPogList() && result == type.getResultType() &&
        llvm::equal(inputs, type.getInputParams()))
      return type;
    return GeneratorType::get(type.getContext(), inputs, result,
                              PogListAttr());
  }
  Type bound = binding->binder.substituteType(result, 0);
  // A generator left without parameters is what it generates, unless it
  // generates a function type, which stays callable through a generator.
  if (binding->unboundTypes.empty() && !isa<FuncType>(bound))
    return bound;
  return GeneratorType::get(type.getContext(), binding->unboundTypes, bound,
                            PogListAttr());
}

/// The generator with its erased parameters bound: its body when none is
/// left open.
Attribute rewriteGenerator(OriginErasureView &state, AttrTypeReplacer &replacer,
                           GeneratorAttr generator) {
  SmallVector<Type> params;
  for (Type param : generator.getParamTypes())
    params.push_back(replacer.replace(param));
  auto body = cast<TypedAttr>(replacer.replace(generator.getBody()));
  auto rebuilt =
      GeneratorAttr::get(generator.getContext(), body, params, PogListAttr());
  std::optional<GeneratorBinding> binding = bindErasedParams(state, params);
  GeneratorAttr bound =
      binding ? rebuilt.applyBinding(*binding) : GeneratorAttr();
  if (!bound)
    return rebuilt;
  // A generator left without parameters is its body, brought out of the
  // generator's scope, unless the body is a function.
  if (bound.getParamTypes().empty() &&
      !isa<FuncType>(bound.getBody().getType()))
    return bound.getBodyOutsideScope();
  return bound;
}

/// The struct instance without the values of its erased parameters; nothing
/// when its struct lost none.
Type rewriteStructInstance(OriginErasureView &state, AttrTypeReplacer &replacer,
                           StructInstanceType type) {
  auto it = state.erasedParams.find(type.getName());
  if (it == state.erasedParams.end() ||
      it->second.size() != type.getParamValues().size())
    return {};
  SmallVector<StringAttr> names;
  SmallVector<TypedAttr> values;
  for (unsigned i = 0, e = type.getParamValues().size(); i < e; ++i) {
    if (it->second.test(i))
      continue;
    if (i < type.getParamNames().size())
      names.push_back(type.getParamNames()[i]);
    values.push_back(
        cast<TypedAttr>(replacer.replace(type.getParamValues()[i])));
  }
  SmallVector<StructDefFieldAttr> fields;
  for (StructDefFieldAttr field : type.getFields())
    fields.push_back(StructDefFieldAttr::get(
        field.getContext(), field.getName(),
        cast<TypedAttr>(replacer.replace(field.getTypeValue()))));
  return StructInstanceType::get(type.getContext(), type.getName(), names,
                                 values, fields, type.getIsMemoryOnly());
}

/// \p ref, a reference to a symbol with parameter values, without the values
/// of the symbol's erased parameters and with the type \p newType gives;
/// nothing when it binds none of them.
template <typename RefAttrT, typename TypeFn>
static Attribute rewriteSymbolBinding(OriginErasureView &state,
                                      AttrTypeReplacer &replacer, RefAttrT ref,
                                      TypeFn newType) {
  auto symbol = cast<SymbolRefAttr>(replacer.replace(ref.getSymbol()));
  if (auto kept =
          dropErasedValues(state, symbol, ref.getParamValues(), replacer))
    return RefAttrT::get(ref.getContext(), symbol, *kept, newType());
  return {};
}

/// A reference to a symbol, or a binding of a generator, without the values
/// of the erased parameters; nothing when it binds none of them.
Attribute rewriteBinding(OriginErasureView &state, AttrTypeReplacer &replacer,
                         TypedAttr attr) {
  if (auto constant = dyn_cast<SymbolConstantAttr>(attr))
    return rewriteSymbolBinding(state, replacer, constant, [&] {
      return cast<FuncTypeGeneratorType>(replacer.replace(constant.getType()));
    });
  if (auto symbolRef = dyn_cast<FuncSymbolAttr>(attr))
    return rewriteSymbolBinding(state, replacer, symbolRef, [&] {
      return cast<FuncType>(replacer.replace(symbolRef.getType()));
    });
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(attr))
    return rewriteSymbolBinding(state, replacer, ref,
                                [&] { return ref.getType(); });
  if (auto bind = dyn_cast<BindParamsAttr>(attr)) {
    // Values bound to erased parameters go with the parameters.
    auto generatorType = dyn_cast<GeneratorType>(stripSugarFromParamType(
        bind.getGenerator().getType(), /*aliasesOnly=*/false));
    if (!generatorType)
      return {};
    SmallVector<TypedAttr> kept;
    bool dropped = false;
    for (auto [value, paramType] :
         llvm::zip(bind.getParams(), generatorType.getInputParams())) {
      if (state.erasure.isErasedType(replacer.replace(paramType))) {
        dropped = true;
        continue;
      }
      kept.push_back(cast<TypedAttr>(replacer.replace(value)));
    }
    if (!dropped)
      return {};
    // Values past the generator's inputs are not the binding's to drop.
    ArrayRef<TypedAttr> values = bind.getParams();
    size_t inputs = generatorType.getInputParams().size();
    for (TypedAttr value : values.drop_front(std::min(inputs, values.size())))
      kept.push_back(cast<TypedAttr>(replacer.replace(value)));
    auto generator = cast<TypedAttr>(replacer.replace(bind.getGenerator()));
    return BindParamsAttr::get(generator, kept, {});
  }
  return {};
}

/// An origin equality tested outside a `where`, with the operation whose
/// elements held it.
struct MisplacedOriginEq {
  OriginEqAttr attr;
  Location loc;
};

/// The rewrite of attributes and types after the walks: symbol references
/// flattened, sugar removed, origin values replaced by their canonical
/// constants, function types without their lit metadata, and bindings of
/// generators without the values of erased parameters. What it replaced it
/// remembers; each thread that rewrites keeps its own.
class OriginRewriter {
public:
  OriginRewriter(OriginErasureInfo erasure, const ErasedParamMap &erasedParams,
                 MLIRContext *context);
  OriginRewriter(const OriginRewriter &) = delete;

  /// Rewrites `op` and what it holds, after what it holds; an origin
  /// equality met for the first time joins `misplaced`.
  void rewrite(Operation *op, SmallVectorImpl<MisplacedOriginEq> &misplaced);
  /// Rewrites the attributes, location and types of `op` itself.
  void rewriteOwnElements(Operation *op,
                          SmallVectorImpl<MisplacedOriginEq> &misplaced);
  /// Rewrites what the struct table holds of each struct.
  void rewriteStructInfo(StructLoweringTable &structs,
                         SmallVectorImpl<MisplacedOriginEq> &misplaced);

private:
  void addReplacements();

  /// What the replacer makes of `element`. The results met lately stand in
  /// a slot each, by the element's address: neighbouring operations repeat
  /// most of their types and attributes, a slot is cheaper to ask than the
  /// replacer's memo, and the replacer's answer for an element, once given,
  /// stays the same.
  template <typename ElementT> ElementT replaceLately(ElementT element) {
    return ElementT::getFromOpaquePointer(
        recent.get(element.getAsOpaquePointer(), [&] {
          return replacer.replace(element).getAsOpaquePointer();
        }));
  }
  /// The location, result types and block arguments of `op` replaced, in
  /// the order replaceElementsIn replaces them.
  void replaceLocationAndTypes(Operation *op);

  OriginErasureInfo erasure;
  OriginErasureView state;
  AttrTypeReplacer replacer;
  V::AddressSlots<const void *, 256> recent;
  Location currentLoc;
  SmallVectorImpl<MisplacedOriginEq> *misplaced = nullptr;
};

OriginRewriter::OriginRewriter(OriginErasureInfo erasure,
                               const ErasedParamMap &erasedParams,
                               MLIRContext *context)
    : erasure(std::move(erasure)), state{this->erasure, erasedParams},
      currentLoc(UnknownLoc::get(context)) {
  addReplacements();
}

void OriginRewriter::addReplacements() {
  using AttrResult = std::optional<std::pair<Attribute, WalkResult>>;
  using TypeResult = std::optional<std::pair<Type, WalkResult>>;

  // Rules are tried from the last added to the first. The replacer calls a
  // rule once for each element: an origin equality is recorded where it is
  // first met.
  replacer.addReplacement([this](OriginEqAttr attr) -> AttrResult {
    misplaced->push_back({attr, currentLoc});
    return {{BoolAttr::get(attr.getContext(), false), WalkResult::skip()}};
  });
  replacer.addReplacement([](SymbolRefAttr ref) -> AttrResult {
    return {{flattenSymbolRef(ref), WalkResult::advance()}};
  });
  replacer.addReplacement([this](FuncType type) -> TypeResult {
    auto function = cast<FunctionType>(replacer.replace(type.getFunctionType()));
    // A function type without metadata whose signature stays is the type
    // FuncType::get would make again (its conventions are one per input
    // and its argument metadata is set).
    if (function == type.getFunctionType() && !type.getMetadata() &&
        type.getPogList() &&
        type.getArgConventions().size() == function.getNumInputs())
      return {{type, WalkResult::skip()}};
    return {{FuncType::get(function, type.getArgConventions(), type.getFlags(),
                           FnMetadataAttrInterface(), type.getPogList()),
             WalkResult::skip()}};
  });
  replacer.addReplacement([this](GeneratorType type) -> TypeResult {
    return {{rewriteGeneratorType(state, replacer, type), WalkResult::skip()}};
  });
  replacer.addReplacement([this](GeneratorAttr generator) -> AttrResult {
    return {{rewriteGenerator(state, replacer, generator), WalkResult::skip()}};
  });
  replacer.addReplacement([this](StructInstanceType type) -> TypeResult {
    if (Type rewritten = rewriteStructInstance(state, replacer, type))
      return {{rewritten, WalkResult::skip()}};
    return {{type, WalkResult::advance()}};
  });
  replacer.addReplacement([this](BindParamsAttr bind) -> AttrResult {
    DenseBoolArrayAttr mask = bind.getDischargedMask();
    if (!mask || mask.empty())
      return std::nullopt;
    auto generator = cast<TypedAttr>(replacer.replace(bind.getGenerator()));
    return {{BindParamsAttr::get(generator, bind.getParams(), {}),
             WalkResult::skip()}};
  });
  replacer.addReplacement([this](SugarAttr sugar) -> AttrResult {
    return {{replacer.replace(sugar.getExpanded()), WalkResult::advance()}};
  });
  replacer.addReplacement([this](TypedAttr attr) -> AttrResult {
    if (attr.getDialect().getNamespace() == "debuginfo")
      return std::nullopt;
    if (state.erasure.isErasedType(attr.getType()))
      return {{state.erasure.getReplacementValue(attr.getType()),
               WalkResult::advance()}};
    if (Attribute rewritten = rewriteBinding(state, replacer, attr))
      return {{rewritten, WalkResult::skip()}};
    return std::nullopt;
  });
  // Tried first: a plain builtin element, which stays as it is (see below),
  // is a name or an integer of its own in most operations, and asking the
  // other rules about it costs more than this one question.
  replacer.addReplacement([](Attribute attr) -> AttrResult {
    if (!V::isPlainBuiltinElement(attr))
      return std::nullopt;
    return {{attr, WalkResult::skip()}};
  });
}

// Of the rules, only the one for typed attributes can see a plain builtin
// element (an integer, a float, a plain string): its type is builtin, never
// an erased one, and it is no binding, so the element stays as it is.
//
// An operation's attributes are taken in the order it holds them, not
// sorted by name: no rule fails, each answers by the element alone (and the
// walks' results, which the rewrite does not change), and the one record a
// rule keeps, an origin equality, carries the operation's position alone.
// The equalities an operation records are those its attributes hold and no
// earlier operation met, whatever the order its attributes are taken in,
// and their reports at that position all read the same.
void OriginRewriter::rewrite(Operation *op,
                             SmallVectorImpl<MisplacedOriginEq> &found) {
  misplaced = &found;
  auto rewriteOne = [&](Operation *nested) {
    currentLoc = nested->getLoc();
    // The attributes of the most frequent kinds are taken from their
    // properties.
    auto replaceAttr = [&](Attribute attr) {
      return V::isPlainBuiltinElement(attr) ? attr : replaceLately(attr);
    };
    if (!replaceKnownAttributes(nested, replaceAttr))
      (void)V::replaceAttributesInAnyOrder(nested, replaceAttr);
    replaceLocationAndTypes(nested);
  };
  V::walkInLine<mlir::WalkOrder::PostOrder>(op, rewriteOne);
}

void OriginRewriter::replaceLocationAndTypes(Operation *op) {
  // A replacement that fails, or gives the element itself, keeps the
  // element, as replaceElementsIn does.
  auto replaceLoc = [&](Location loc) -> Attribute {
    if (V::isPlainBuiltinElement(loc))
      return nullptr;
    auto replaced =
        dyn_cast_if_present<LocationAttr>(replaceLately(Attribute(loc)));
    return replaced != loc ? replaced : nullptr;
  };
  auto replaceType = [&](Type type) -> Type {
    Type replaced = replaceLately(type);
    return replaced != type ? replaced : nullptr;
  };
  if (Attribute loc = replaceLoc(op->getLoc()))
    op->setLoc(cast<LocationAttr>(loc));
  V::replaceValueElementsIn(op, /*replaceLocs=*/true, /*replaceTypes=*/true,
                            replaceLoc, replaceType);
}

void OriginRewriter::rewriteOwnElements(
    Operation *op, SmallVectorImpl<MisplacedOriginEq> &found) {
  misplaced = &found;
  currentLoc = op->getLoc();
  V::replaceElementsIn(replacer, op, /*replaceAttrs=*/true,
                       /*replaceLocs=*/true, /*replaceTypes=*/true,
                       V::isPlainBuiltinElement, /*anyAttributeOrder=*/true);
}

void OriginRewriter::rewriteStructInfo(
    StructLoweringTable &structs, SmallVectorImpl<MisplacedOriginEq> &found) {
  misplaced = &found;
  for (auto &[name, info] : structs.structs) {
    info.params = cast<ParamDeclArrayAttr>(replacer.replace(info.params));
    info.memoryOnly = cast<TypedAttr>(replacer.replace(info.memoryOnly));
    info.alignment = cast<TypedAttr>(replacer.replace(info.alignment));
    for (auto &field : info.fields)
      field.second = replacer.replace(field.second);
  }
}

/// Whether a struct declaration is left anywhere in the module, a body's
/// included, once the struct walk is done. Nothing after that walk makes
/// one, so a search that found none answers for the rest of the run.
class StructDeclSearch {
public:
  bool anyLeft(ModuleOp module) {
    if (noneLeft)
      return false;
    noneLeft = !V::nestsOperationOf<StructDeclOp>(module);
    return !noneLeft;
  }

private:
  bool noneLeft = false;
};

/// Which of `count` items the workers take `index`-th: the one at
/// `largest` first, then the others in module order. Taken in module order,
/// the largest function, which is often `main` and comes late, starts when
/// the others are nearly done and then runs alone while the pass waits.
size_t getTakenItem(size_t index, size_t largest) {
  if (index == 0)
    return largest;
  return index <= largest ? index - 1 : index;
}

/// Rewrites every attribute and type of the module after the walks (see
/// OriginRewriter); false when an origin equality was tested outside a
/// `where`.
///
/// The module's operations are rewritten after what they hold, the module
/// last, then the struct table. Those isolated from above are rewritten on
/// the context's threads, each worker with its own rewriter: a rule's answer
/// depends on the element alone and on what the walks that lowered the
/// declarations left (the struct table and the erased parameters, which the
/// rewrite does not change). The other operations, which may share values
/// with their neighbours, are rewritten on the pass's thread. An erased
/// struct not in the table is looked up in the module, where a struct
/// declaration left inside a function could be rewritten at the same time:
/// a module that has one is rewritten on one thread.
///
/// A rewriter records an origin equality the first time it meets it, and
/// each worker takes its operations in module order; keeping, in that order,
/// the first record of each equality gives the errors a single rewriter
/// would have reported, in the same order, at the same places. The
/// operation that holds `largestBody` (the body of the largest function,
/// when the bodies were lowered ahead) is taken first, by a rewriter of its
/// own: the worker that takes it goes on with operations before it, which
/// its own rewriter then still takes in module order.
bool rewriteOrigins(LITLoweringState &state, StructDeclSearch &structDecls,
                    Block *largestBody) {
  ModuleOp module = state.module;
  MLIRContext *context = module.getContext();
  SmallVector<Operation *> items;
  // The positions in `items` of the operations isolated from above.
  SmallVector<size_t> isolated;
  // Asking a kind for a trait searches its list of traits; the module holds
  // a few kinds, generators most.
  V::KindSlots<bool, 8> isolatedKinds;
  for (Operation &op : *module.getBody()) {
    if (isolatedKinds.get(op.getName(), [&] {
          return op.hasTrait<OpTrait::IsIsolatedFromAbove>();
        }))
      isolated.push_back(items.size());
    items.push_back(&op);
  }
  std::vector<SmallVector<MisplacedOriginEq, 0>> found(items.size() + 1);

  OriginRewriter own(state.erasure, state.erasedParams, context);
  // With one worker every operation is rewritten here, in module order, by
  // this one rewriter: a worker's rewriter of its own would replace again
  // every element the operations share with those rewritten here. Only more
  // than one worker needs the module searched for a struct declaration.
  bool oneThread = V::getWorkerCount(context, isolated.size()) <= 1 ||
                   structDecls.anyLeft(module);
  if (oneThread)
    isolated.clear();
  // The others are rewritten here, in module order.
  for (size_t index = 0, next = 0; index < items.size(); ++index) {
    if (next < isolated.size() && isolated[next] == index)
      ++next;
    else
      own.rewrite(items[index], found[index]);
  }
  // The position in `isolated` of the operation to take first.
  size_t largest = 0;
  if (largestBody)
    for (auto [position, item] : llvm::enumerate(isolated)) {
      Operation *op = items[item];
      if (op->getNumRegions() && !op->getRegion(0).empty() &&
          &op->getRegion(0).front() == largestBody) {
        largest = position;
        break;
      }
    }
  (void)V::forEachWithWorkerState<std::unique_ptr<OriginRewriter>>(
      context, isolated.size(),
      [&] {
        return std::make_unique<OriginRewriter>(state.erasure,
                                                state.erasedParams, context);
      },
      [&](size_t index, std::unique_ptr<OriginRewriter> &rewriter) {
        size_t item = isolated[getTakenItem(index, largest)];
        if (index == 0 && largest != 0)
          OriginRewriter(state.erasure, state.erasedParams, context)
              .rewrite(items[item], found[item]);
        else
          rewriter->rewrite(items[item], found[item]);
      });
  // The module's own elements come last, as in a walk of the module.
  own.rewriteOwnElements(module, found.back());
  own.rewriteStructInfo(state.structs, found.back());

  llvm::DenseSet<Attribute> reported;
  for (const auto &list : found)
    for (const MisplacedOriginEq &entry : list)
      if (reported.insert(entry.attr).second)
        mlir::emitError(entry.loc)
            << "origin equality may only be tested in 'where' clauses";
  return reported.empty();
}

/// The named functions of `block` and of the packages and file modules in
/// it, in order; lowerRemainingDecls hands each to lowerFunction.
void collectNamedFunctions(Block &block, SmallVectorImpl<Operation *> &out) {
  for (Operation &op : block) {
    if (isContainer(&op)) {
      if (!op.getRegion(0).empty())
        collectNamedFunctions(op.getRegion(0).front(), out);
      continue;
    }
    if (auto fn = dyn_cast<FnOp>(op); fn && fn.getSymNameAttr())
      out.push_back(fn);
  }
}

/// Lowers the bodies of the module's own functions, and of those its
/// packages and file modules hold, on the context's threads, each worker
/// with its own copy of the origin-erasure answers, before
/// lowerRemainingDecls lowers their declarations in module order. A body's
/// lowering touches only that body, the use lists of the values it uses
/// included (a body uses no value of another function's body, so no two
/// workers edit one list), reads the erasure's answers, which depend on the
/// struct table and the module's structs alone, and reports nothing;
/// lowering the declarations reads no body. A function in a package or file
/// module is renamed after its body is lowered rather than before: the
/// renaming replaces its subprogram in the positions of the body's
/// operations and in its debug-information operations, and the lowering
/// only copies positions and touches no debug-information operation, so the
/// body ends the same. A module that still holds a struct declaration, whose
/// fields the erasure may read, keeps the lowering of each body with its
/// declaration.
///
/// The body with the most operations of its own is taken first (the
/// bodies' order changes nothing, each worker's erasure answering by the
/// type alone); it is returned, or null when no body was lowered here.
Block *lowerModuleFunctionBodies(LITLoweringState &state,
                                 StructDeclSearch &structDecls) {
  MLIRContext *context = state.module.getContext();
  // On one thread there is nothing to gather the functions for.
  if (!context->isMultithreadingEnabled())
    return nullptr;
  SmallVector<Operation *> functions;
  collectNamedFunctions(*state.module.getBody(), functions);
  if (V::getWorkerCount(context, functions.size()) <= 1 ||
      structDecls.anyLeft(state.module))
    return nullptr;
  // The operations directly in a body's blocks tell the largest well
  // enough without a walk of everything the body holds.
  size_t largest = 0, largestSize = 0;
  for (auto [index, fn] : llvm::enumerate(functions)) {
    size_t size = 0;
    for (Block &block : cast<FnOp>(fn).getBodyRegion())
      size += block.getOperations().size();
    if (size > largestSize) {
      largest = index;
      largestSize = size;
    }
  }
  struct BodyWorker {
    OriginErasureInfo erasure;
    BodyKindSlots kinds;
  };
  (void)V::forEachWithWorkerState<std::unique_ptr<BodyWorker>>(
      context, functions.size(),
      [&] { return std::make_unique<BodyWorker>(BodyWorker{state.erasure, {}}); },
      [&](size_t index, std::unique_ptr<BodyWorker> &worker) {
        lowerFunctionBody(worker->erasure, state.parts, worker->kinds,
                          functions[getTakenItem(index, largest)]);
      });
  state.loweredBodies.insert(functions.begin(), functions.end());
  Region &largestBody = cast<FnOp>(functions[largest]).getBodyRegion();
  return largestBody.empty() ? nullptr : &largestBody.front();
}

struct LowerLIT : public V::ZADO::impl::LowerLITBase<LowerLIT> {
  using LowerLITBase::LowerLITBase;

  void runOnOperation() override {
    LITLoweringState state(getOperation());
    Block &body = getOperation().getBodyRegion().front();
    auto walk = [&](auto visit) {
      return walkDecls(body, nullptr, [&](Operation *op, Operation *anchor) {
        return visit(state, op, anchor);
      });
    };
    if (failed(walk(lowerExistingStructGenerators)) ||
        failed(walk([](LITLoweringState &state, Operation *op,
                       Operation *anchor) -> LogicalResult {
          auto decl = dyn_cast<StructDeclOp>(op);
          return decl ? lowerStructDecl(state, decl, anchor) : success();
        })) ||
        failed(walk(lowerExtension)))
      return signalPassFailure();
    StructDeclSearch structDecls;
    Block *largestBody = lowerModuleFunctionBodies(state, structDecls);
    if (failed(lowerRemainingDecls(state, body, nullptr)))
      return signalPassFailure();
    if (!rewriteOrigins(state, structDecls, largestBody))
      return signalPassFailure();
    SymbolTableCollection symbols;
    if (!convertLITModule(getOperation(), state.structs, symbols))
      return signalPassFailure();
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerLITPass(DebugInfoLang language) {
  LowerLITOptions options;
  options.debugInfoLanguage = language;
  return std::make_unique<LowerLIT>(options);
}
