//===- LowerLITFunctions.cpp - lit functions into zado generators --------===//
//
// Every function and method of a lit module becomes a `zado.generator`
// whose parameters are those of the declarations around it followed by its
// own, without the implicit origin declarations and without parameters that
// only carry origins. Calls, closures and nested functions of its body take
// their zado forms on the way; the remaining operations are converted later
// with the types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LITLowering.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

/// `params` without the trailing implicit origin declarations that the
/// function type of `generator` counts.
static SmallVector<ParamDeclAttr>
dropImplicitOriginDecls(ArrayRef<ParamDeclAttr> params, Type generator) {
  uint64_t implicit = 0;
  if (auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(generator))
    implicit = getFuncTypeNumImplicitOriginDecls(funcGenerator.getFuncType());
  size_t kept = params.size() - std::min<uint64_t>(implicit, params.size());
  return SmallVector<ParamDeclAttr>(params.take_front(kept));
}

/// The parameter list of a source signature without defaults and
/// constraints, as a generator records it. A list that has none is that
/// list already.
static PogListAttr stripPogList(PogListAttr list) {
  if (!list)
    return {};
  if (list.getBodyConstraints().empty() &&
      llvm::all_of(list.getPogs(), [](PogMetadataAttr pog) {
        return !pog.getDefaultValue() && pog.getConstraints().empty();
      }))
    return list;
  SmallVector<PogMetadataAttr> pogs;
  for (PogMetadataAttr pog : list.getPogs())
    pogs.push_back(PogMetadataAttr::get(pog.getContext(), pog.getName(),
                                        pog.getPassingKind(), pog.getVariadic(),
                                        TypedAttr(), {}));
  return PogListAttr::get(list.getContext(), pogs, {}, list.getConvention());
}

/// A nested function becomes a parameter declared by its region.
static void lowerNestedFunction(OriginErasureInfo &erasure, FnOp fn) {
  OpBuilder builder(fn);
  SmallVector<ParamDeclAttr> params =
      dropImplicitOriginDecls(fn.getParamDecls(), fn.getFuncTypeGenerator());
  (void)eraseOriginParams(params, erasure);
  ParamDeclAttr decl = fn.getParamDeclAttr();
  StringRef sourceName = fn.getSourceName()
                             ? *fn.getSourceName()
                             : (decl ? decl.getName().getValue() : StringRef());
  auto region = ParamDeclareRegionOp::create(
      builder, fn.getLoc(), decl, sourceName, fn.getFuncTypeGenerator(),
      fn.getFunctionType(), params, fn.getInlineLevel(),
      fn.getLinkageNameAttr(), fn.getLLVMMetadataArray(),
      fn.getLLVMArgMetadataArray(), /*isolated=*/false);
  region.getBodyRegion().takeBody(fn.getBodyRegion());
  fn.erase();
}

static void lowerClosure(OriginErasureInfo &erasure,
                         LIT::ClosureInitOp closure) {
  OpBuilder builder(closure);
  SmallVector<Attribute> moveOrCopy;
  for (Attribute convention : closure.getCaptureConventions()) {
    bool keep = isa<UnitAttr, MemSymbolTripleAttr>(convention);
    moveOrCopy.push_back(keep ? convention : builder.getUnitAttr());
  }
  SmallVector<ParamDeclAttr> params = dropImplicitOriginDecls(
      closure.getInputParams().getValue(), closure.getFuncTypeGenerator());
  (void)eraseOriginParams(params, erasure);
  auto lowered = ZADO::ClosureInitOp::create(
      builder, closure.getLoc(), closure.getType(),
      closure.getFuncTypeGenerator(), closure.getFunctionType(),
      builder.getArrayAttr(moveOrCopy), closure.getCaptures(), params,
      closure.getInlineLevel(), closure.getCaptureTypes(),
      closure.getCaptureNames(), closure.getTypeValue(),
      closure.getNestedFnScopeAttr(), closure.getLLVMMetadataArray(),
      closure.getLLVMArgMetadataArray(), closure.getHoistedCapturesAttr(),
      closure.getLinkageNameAttr());
  lowered.getBodyRegion().takeBody(closure.getBodyRegion());
  closure->replaceAllUsesWith(lowered->getResults());
  closure.erase();
}

namespace {
/// What the lowering of one function body reads from one operation to the
/// next: the erasure's answers, the parts every `zado.call` made shares,
/// and what each kind of operation met lately becomes.
struct BodyLowering {
  OriginErasureInfo &erasure;
  const LoweredOpParts &parts;
  BodyKindSlots &kinds;
};

/// What the lowering makes of an operation of a body, by its kind. Every
/// kind rewritten is a lit one but `hlcf.elif`: the others, most of a body,
/// are passed over by their dialect.
enum class BodyOpKind : uint8_t {
  Kept,
  Erased,
  LoadConsume,
  Call,
  CallIndirect,
  AsyncCall,
  ErrorReturn,
  Elif,
  NestedFunction,
  Closure,
};

BodyOpKind classifyBodyOperation(Operation *op) {
  if (!isa_and_present<LITDialect>(op->getDialect()))
    return isa<V::HLCF::ElifOp>(op) ? BodyOpKind::Elif : BodyOpKind::Kept;
  if (isa<AliasDeclOp, OwnershipUseOp, OwnershipMarkInitializedOp,
          OwnershipMarkDestroyedOp, OwnershipMarkConsumedOp, ImportOp,
          UnresolvedImportOp, UnresolvedWildcardImportOp>(op))
    return BodyOpKind::Erased;
  if (isa<LoadConsumeOp>(op))
    return BodyOpKind::LoadConsume;
  if (isa<LIT::CallOp>(op))
    return BodyOpKind::Call;
  if (isa<LIT::CallIndirectOp>(op))
    return BodyOpKind::CallIndirect;
  if (isa<AsyncCallOp>(op))
    return BodyOpKind::AsyncCall;
  if (isa<ErrorReturnOp>(op))
    return BodyOpKind::ErrorReturn;
  if (isa<FnOp>(op))
    return BodyOpKind::NestedFunction;
  if (isa<LIT::ClosureInitOp>(op))
    return BodyOpKind::Closure;
  return BodyOpKind::Kept;
}
} // namespace

/// A `zado.call` of \p symbol, as ZADO::CallOp::create makes it (a call
/// without a tail kind gets the default one), made from its properties.
static Operation *createZADOCall(OpBuilder &builder, BodyLowering &body,
                                 Location loc, LIT::CallOp call,
                                 SymbolConstantAttr symbol) {
  const LoweredOpParts &parts = body.parts;
  ZADO::CallOp::Properties properties;
  properties.callee = symbol;
  properties.tailKind = call.getTailKindAttr()
                            ? call.getTailKindAttr()
                            : cast<TailKindAttr>(parts.noTailKind);
  return builder.insert(Operation::create(
      loc, parts.callName, call.getResultTypes(), call.getArgs(),
      parts.noAttributes, &properties, /*successors=*/{}, /*numRegions=*/0));
}

/// Rewrites one operation of a function body into its zado form, or erases
/// what only the front end and the lifetime checker needed. A call hands its
/// tail-kind attribute over as it is (the two dialects hold the same one);
/// the zado builders give a call without one the default kind.
static void lowerBodyOperation(BodyLowering &body, Operation *op) {
  auto kind = static_cast<BodyOpKind>(body.kinds.get(op->getName(), [op] {
    return static_cast<uint8_t>(classifyBodyOperation(op));
  }));
  switch (kind) {
  case BodyOpKind::Kept:
    return;
  case BodyOpKind::Erased:
    op->erase();
    return;
  case BodyOpKind::Elif:
    (void)cast<V::HLCF::ElifOp>(op).convertToNestedIfs();
    return;
  case BodyOpKind::NestedFunction:
    lowerNestedFunction(body.erasure, cast<FnOp>(op));
    return;
  case BodyOpKind::Closure:
    lowerClosure(body.erasure, cast<LIT::ClosureInitOp>(op));
    return;
  default:
    break;
  }
  OpBuilder builder(op);
  Location loc = op->getLoc();
  Operation *replacement = nullptr;
  switch (kind) {
  case BodyOpKind::LoadConsume:
    replacement =
        RefLoadOp::create(builder, loc, cast<LoadConsumeOp>(op).getRef());
    break;
  case BodyOpKind::Call: {
    auto call = cast<LIT::CallOp>(op);
    if (auto symbol = dyn_cast<SymbolConstantAttr>(call.getCallee()))
      replacement = createZADOCall(builder, body, loc, call, symbol);
    else
      replacement = CallParamOp::create(builder, loc, call.getResultTypes(),
                                        call.getCallee(), call.getArgs(),
                                        call.getTailKindAttr());
    break;
  }
  case BodyOpKind::CallIndirect: {
    auto call = cast<LIT::CallIndirectOp>(op);
    replacement = ZADO::CallIndirectOp::create(
        builder, loc, call.getResultTypes(), call.getCallee(),
        call.getTailKindAttr(), call.getArgs());
    break;
  }
  case BodyOpKind::AsyncCall: {
    auto call = cast<AsyncCallOp>(op);
    replacement =
        CO::InvokeOp::create(builder, loc, call.getCallee(), call.getArgs());
    break;
  }
  case BodyOpKind::ErrorReturn:
    ZADO::ReturnOp::create(builder, loc, cast<ErrorReturnOp>(op).getValue());
    op->erase();
    return;
  default:
    llvm_unreachable("kind handled above");
  }
  op->replaceAllUsesWith(replacement->getResults());
  op->erase();
}

LoweredOpParts::LoweredOpParts(MLIRContext *context)
    : callName(ZADO::CallOp::getOperationName(), context),
      generatorName(GeneratorOp::getOperationName(), context),
      noAttributes(DictionaryAttr::get(context)),
      noElements(ArrayAttr::get(context, {})),
      noTailKind(TailKindAttr::get(context, TailKind::none)) {}

void V::ZADO::LIT::lowerFunctionBody(OriginErasureInfo &erasure,
                                     const LoweredOpParts &parts,
                                     BodyKindSlots &kinds, Operation *fn) {
  BodyLowering body{erasure, parts, kinds};
  auto lower = [&](Operation *nested) { lowerBodyOperation(body, nested); };
  for (Block &block : cast<FnOp>(fn).getBodyRegion())
    for (Operation &bodyOp : llvm::make_early_inc_range(block))
      V::walkInLine<mlir::WalkOrder::PostOrder>(&bodyOp, lower);
}

/// replaceKnownAttributes for an operation of kind `OpT`, whose inherent
/// attributes are the properties `fields`, in the order the kind names
/// them.
template <typename OpT, typename... Fields>
static LogicalResult
replacePropertyAttributes(Operation *op,
                          function_ref<Attribute(Attribute)> replace,
                          Fields OpT::Properties::*...fields) {
  assert(op->getName().getAttributeNames().size() == sizeof...(fields) &&
         "an inherent attribute that is not replaced");
  SmallVector<NamedAttribute, 2> discardable;
  for (NamedAttribute attr : op->getRawDictionaryAttrs()) {
    Attribute replaced = replace(attr.getValue());
    if (!replaced)
      return failure();
    if (replaced != attr.getValue())
      discardable.push_back(NamedAttribute(attr.getName(), replaced));
  }
  // Each inherent attribute that changes is set as setInherentAttr sets it.
  auto *stored = op->getPropertiesStorage().as<typename OpT::Properties *>();
  typename OpT::Properties properties = *stored;
  bool failedOne = false;
  auto replaceOne = [&](auto &value) {
    if (failedOne || !value)
      return;
    Attribute replaced = replace(value);
    if (!replaced) {
      failedOne = true;
      return;
    }
    if (replaced != value)
      value = dyn_cast<std::remove_reference_t<decltype(value)>>(replaced);
  };
  (replaceOne(properties.*fields), ...);
  if (failedOne)
    return failure();
  *stored = properties;
  for (NamedAttribute attr : discardable)
    op->setAttr(attr.getName(), attr.getValue());
  return success();
}

std::optional<LogicalResult> V::ZADO::LIT::replaceKnownAttributes(
    Operation *op, function_ref<Attribute(Attribute)> replace) {
  using GeneratorProperties = GeneratorOp::Properties;
  using CallProperties = ZADO::CallOp::Properties;
  using LoadProperties = POP::LoadOp::Properties;
  using StoreProperties = POP::StoreOp::Properties;
  if (isa<GeneratorOp>(op))
    return replacePropertyAttributes<GeneratorOp>(
        op, replace, &GeneratorProperties::LLVMArgMetadataArray,
        &GeneratorProperties::LLVMMetadataArray,
        &GeneratorProperties::decorators, &GeneratorProperties::exportKind,
        &GeneratorProperties::external,
        &GeneratorProperties::funcTypeGenerator,
        &GeneratorProperties::functionType, &GeneratorProperties::inlineLevel,
        &GeneratorProperties::inlinedForm, &GeneratorProperties::inputParams,
        &GeneratorProperties::linkageName, &GeneratorProperties::sourceName,
        &GeneratorProperties::sourceParamList, &GeneratorProperties::sym_name);
  if (isa<ZADO::CallOp>(op))
    return replacePropertyAttributes<ZADO::CallOp>(
        op, replace, &CallProperties::callee, &CallProperties::tailKind);
  if (isa<ParamConstantOp>(op))
    return replacePropertyAttributes<ParamConstantOp>(
        op, replace, &ParamConstantOp::Properties::value);
  if (isa<POP::LoadOp>(op))
    return replacePropertyAttributes<POP::LoadOp>(
        op, replace, &LoadProperties::alignment, &LoadProperties::isInvariant,
        &LoadProperties::isNonTemporal, &LoadProperties::isVolatile,
        &LoadProperties::ordering, &LoadProperties::syncscope);
  if (isa<POP::StoreOp>(op))
    return replacePropertyAttributes<POP::StoreOp>(
        op, replace, &StoreProperties::alignment,
        &StoreProperties::isNonTemporal, &StoreProperties::isVolatile,
        &StoreProperties::ordering, &StoreProperties::syncscope);
  return std::nullopt;
}

LogicalResult V::ZADO::LIT::insertLoweredSymbol(LITLoweringState &state,
                                               Operation *symbol,
                                               Operation *anchor) {
  // Two declarations that mangle alike would otherwise both survive under
  // one name made unique behind the user's back, and references meant for
  // one would reach the other.
  StringAttr name = SymbolTable::getSymbolName(symbol);
  if (Operation *existing = state.symbolTable.lookup(name)) {
    InFlightDiagnostic diag = symbol->emitError()
                              << "mangled name '" << name.getValue()
                              << "' collides with another declaration";
    diag.attachNote(existing->getLoc()) << "the other declaration is here";
    return failure();
  }
  Block &body = state.module.getBodyRegion().front();
  state.symbolTable.insert(symbol,
                           anchor ? anchor->getIterator() : body.end());
  return success();
}

LogicalResult V::ZADO::LIT::lowerFunction(LITLoweringState &state,
                                          Operation *op,
                                          ArrayRef<ParamDeclAttr> outer,
                                          Operation *anchor, StringAttr name) {
  auto fn = cast<FnOp>(op);
  // A function lowered in place goes where it stood.
  if (anchor == op)
    anchor = op->getNextNode();
  if (fn.getSymNameAttr() != name) {
    fn.setSymNameAttr(name);
    V::DebugInfo::renameFunctionSubprogram(fn, name);
  }

  if (!state.loweredBodies.erase(op))
    lowerFunctionBody(state.erasure, state.parts, state.bodyKinds, op);

  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  SmallVector<ParamDeclAttr> params(outer);
  if (!outer.empty())
    generator = substituteFuncTypeParams(
        generator, outer, state.getOuterParamSubstituter(outer));
  llvm::append_range(params, dropImplicitOriginDecls(fn.getParamDecls(),
                                                     fn.getFuncTypeGenerator()));
  PogListAttr sourceParamList = stripPogList(generator.getPogList());

  size_t before = params.size();
  BitVector removed = eraseOriginParams(params, state.erasure);
  if (params.size() != before)
    state.erasedParams[name] = std::move(removed);
  // Without outer parameters, and none dropped, the generator has the
  // declaration's own.
  ParamDeclArrayAttr paramsAttr =
      outer.empty() && params.size() == fn.getParamDecls().size()
          ? fn.getParamsAttr()
          : ParamDeclArrayAttr::get(fn.getContext(), params);

  // The generator takes the declaration's own attributes where they stay
  // the same, rather than making each anew from its value. It is made from
  // its properties as GeneratorOp::create makes it (missing metadata arrays
  // are empty ones), outside any block, where it would go back once made.
  TypeAttr generatorAttr = generator == fn.getFuncTypeGenerator()
                               ? fn.getFuncTypeGeneratorAttr()
                               : TypeAttr::get(generator);
  const LoweredOpParts &parts = state.parts;
  GeneratorOp::Properties properties;
  properties.sym_name = name;
  properties.sourceName = fn.getSourceNameAttr();
  properties.funcTypeGenerator = generatorAttr;
  properties.functionType = fn.getFunctionTypeAttr();
  properties.inputParams = paramsAttr;
  properties.decorators = fn.getDecoratorsAttr();
  properties.inlineLevel = fn.getInlineLevelAttr();
  properties.exportKind = fn.getExportKindAttr();
  properties.external = fn.getExternalAttr();
  properties.inlinedForm = TypedAttr();
  properties.linkageName = fn.getLinkageNameAttr();
  properties.LLVMMetadataArray = fn.getLLVMMetadataArrayAttr()
                                     ? fn.getLLVMMetadataArrayAttr()
                                     : parts.noElements;
  properties.LLVMArgMetadataArray = fn.getLLVMArgMetadataArrayAttr()
                                        ? fn.getLLVMArgMetadataArrayAttr()
                                        : parts.noElements;
  properties.sourceParamList = sourceParamList;
  auto lowered = cast<GeneratorOp>(Operation::create(
      fn.getLoc(), parts.generatorName, /*resultTypes=*/{}, /*operands=*/{},
      parts.noAttributes, &properties, /*successors=*/{}, /*numRegions=*/1));
  // Attributes of other dialects travel with the function; the lit
  // declaration's own properties do not.
  for (NamedAttribute attr : fn->getDiscardableAttrs())
    if (attr.getName().getValue().contains('.'))
      lowered->setAttr(attr.getName(), attr.getValue());
  lowered.getBodyRegion().takeBody(fn.getBodyRegion());

  if (fn->getParentOp() == state.module.getOperation())
    state.symbolTable.remove(fn);
  fn.erase();
  if (succeeded(insertLoweredSymbol(state, lowered, anchor)))
    return success();
  lowered.erase();
  return failure();
}
