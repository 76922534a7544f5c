//===- ZADORebuild.cpp - Rebuilding values from new sub-elements ----------===//
//
// When parameters are substituted, desugared or shifted, every value is
// rebuilt from its rewritten sub-elements. The classes below are rebuilt
// through their folding or simplifying builders instead of the plain uniquer,
// so that an expression folds as soon as its operands become literal: binding
// N to 1 turns `eq(N, 1)` into `true`, a cast of a constant into the constant.
// A rebuild may therefore give a value of another class.
//
// The replacements are taken back in walk order by SubElementReplacements; a
// replacement of the wrong kind fails the rebuild (null) rather than
// reaching a builder that assumes well-formed operands.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/support/ir/SubElementReplacements.h"

using namespace mlir;
using namespace V::ZADO;

using V::SubElementReplacements;

/// Whether the class verifier accepts the new parts; what it reports is kept
/// from the user, since a failed rebuild is only a failed rewrite.
template <typename AttrT, typename... Parts>
static bool verifiesQuietly(MLIRContext *context, Parts... parts) {
  ::V::ThisThreadDiagnosticSilencer silence(context);
  return succeeded(AttrT::verify(
      [&] { return mlir::emitError(UnknownLoc::get(context)); }, parts...));
}

Attribute ParamOperatorAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto op = cast<ParamOperatorAttr>(attr);
  SubElementReplacements next(attrs, types);
  SmallVector<TypedAttr> operands = next.attrList(op.getOperands().size());
  Type type = next.type<Type>(op.getType());
  if (!next.ok())
    return {};
  return simplifyParamOperator(op.getContext(), op.getOpcode(), operands,
                               type);
}

Attribute ParamListTabulateAttr::rebuildFromSubElements(
    Attribute attr, ArrayRef<Attribute> attrs, ArrayRef<Type> types) {
  auto tabulate = cast<ParamListTabulateAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto type = next.type<ParamListType>(tabulate.getType());
  auto count = next.attr<TypedAttr>(tabulate.getCount());
  auto generator = next.attr<TypedAttr>(tabulate.getGenerator());
  if (!next.ok() || !verifiesQuietly<ParamListTabulateAttr>(
                        attr.getContext(), type, count, generator))
    return {};
  return getFolded(type, count, generator);
}

Attribute ParamListSizeAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  SubElementReplacements next(attrs, types);
  auto list = next.attr<TypedAttr>(cast<ParamListSizeAttr>(attr).getParamList());
  if (!next.ok())
    return {};
  return getFolded(list);
}

Attribute ParamListGetAttr::rebuildFromSubElements(Attribute attr,
                                                   ArrayRef<Attribute> attrs,
                                                   ArrayRef<Type> types) {
  auto get = cast<ParamListGetAttr>(attr);
  SubElementReplacements next(attrs, types);
  // The element type follows from the new list; the stored one only serves
  // when the list's type says nothing.
  Type type = next.type<Type>(get.getType());
  auto list = next.attr<TypedAttr>(get.getParamList());
  auto index = next.attr<TypedAttr>(get.getIndex());
  if (!next.ok())
    return {};
  return getFolded(list, index, type);
}

Attribute ParamListConcatAttr::rebuildFromSubElements(
    Attribute attr, ArrayRef<Attribute> attrs, ArrayRef<Type> types) {
  auto concat = cast<ParamListConcatAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto type = next.type<ParamListType>(concat.getType());
  auto lists = next.attr<TypedAttr>(concat.getParamLists());
  if (!next.ok() ||
      !verifiesQuietly<ParamListConcatAttr>(attr.getContext(), type, lists))
    return {};
  return getFolded(type, lists);
}

Attribute TypeParamAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto typeParam = cast<TypeParamAttr>(attr);
  SubElementReplacements next(attrs, types);
  Type value = next.type<Type>(typeParam.getValue());
  Type sugared = next.type<Type>(typeParam.getSugaredValue());
  Type type = next.type<Type>(typeParam.getType());
  if (!next.ok())
    return {};
  return getWithSugared(value, sugared, type);
}

Attribute UpcastAttr::rebuildFromSubElements(Attribute attr,
                                             ArrayRef<Attribute> attrs,
                                             ArrayRef<Type> types) {
  auto upcast = cast<UpcastAttr>(attr);
  SubElementReplacements next(attrs, types);
  Type type = next.type<Type>(upcast.getType());
  auto input = next.attr<TypedAttr>(upcast.getInputTypeValue());
  if (!next.ok() || !verifiesQuietly<UpcastAttr>(attr.getContext(), type, input))
    return {};
  return getFolded(type, input);
}

Attribute DowncastAttr::rebuildFromSubElements(Attribute attr,
                                               ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  auto downcast = cast<DowncastAttr>(attr);
  SubElementReplacements next(attrs, types);
  Type type = next.type<Type>(downcast.getType());
  auto input = next.attr<TypedAttr>(downcast.getInputTypeValue());
  if (!next.ok() ||
      !verifiesQuietly<DowncastAttr>(attr.getContext(), type, input))
    return {};
  return getFolded(type, input);
}

Attribute GetWitnessAttr::rebuildFromSubElements(Attribute attr,
                                                 ArrayRef<Attribute> attrs,
                                                 ArrayRef<Type> types) {
  auto witness = cast<GetWitnessAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto typeValue = next.attr<TypedAttr>(witness.getTypeValue());
  auto traitName = next.attr<StringAttr>(witness.getTraitName());
  auto witnessName = next.attr<StringAttr>(witness.getWitnessName());
  Type type = next.type<Type>(witness.getType());
  if (!next.ok())
    return {};
  return getFolded(typeValue, traitName, witnessName, type);
}

Attribute SugarAttr::rebuildFromSubElements(Attribute attr,
                                            ArrayRef<Attribute> attrs,
                                            ArrayRef<Type> types) {
  auto sugar = cast<SugarAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto memberName = next.attr<StringAttr>(sugar.getMemberName());
  auto sugared = next.attr<TypedAttr>(sugar.getSugared());
  auto expanded = next.attr<TypedAttr>(sugar.getExpanded());
  // The desugared form is recomputed from the new expanded value.
  (void)next.attr<TypedAttr>(sugar.getDesugared());
  if (!next.ok())
    return {};
  return get(sugar.getKind(), memberName, sugared, expanded);
}

Attribute CastFromBuiltinAttr::rebuildFromSubElements(Attribute attr,
                                                      ArrayRef<Attribute> attrs,
                                                      ArrayRef<Type> types) {
  auto castAttr = cast<CastFromBuiltinAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto arg = next.attr<TypedAttr>(castAttr.getArg());
  auto type = next.type<SIMDType>(castAttr.getType());
  if (!next.ok())
    return {};
  // The class has no verifier; its builder from text checks that the builtin
  // and SIMD types may be cast into each other. A rewrite that changes the
  // argument's type must pass the same check, or a bound value of another
  // type would leave an ill-typed cast behind.
  if (arg.getType() != castAttr.getArg().getType()) {
    ::V::QuietEmitter emitError(attr.getContext());
    if (failed(checkSIMDBuiltinCompatibility(emitError, type, arg.getType(),
                                             /*simdIsSource=*/false)))
      return {};
  }
  return toSIMDForm(arg, type);
}

Attribute CastToBuiltinAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto castAttr = cast<CastToBuiltinAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto arg = next.attr<TypedAttr>(castAttr.getArg());
  Type type = next.type<Type>(castAttr.getType());
  if (!next.ok())
    return {};
  return castParamToType(arg, type);
}

Attribute SIMDSplatAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto splat = cast<SIMDSplatAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto arg = next.attr<TypedAttr>(splat.getArg());
  auto type = next.type<SIMDType>(splat.getType());
  if (!next.ok())
    return {};
  TypedAttr constant = isa<SIMDAttr>(stripSugar(arg)) ? arg : TypedAttr();
  if (std::optional<TypedAttr> folded = foldSIMDSplat(arg, constant, type))
    return *folded;
  return get(arg.getContext(), arg, type);
}

Attribute StructExtractAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto extract = cast<StructExtractAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto structValue = next.attr<TypedAttr>(extract.getStructValue());
  auto fieldNo = next.attr<TypedAttr>(extract.getFieldNo());
  Type type = next.type<Type>(extract.getType());
  if (!next.ok())
    return {};
  return get(structValue, fieldNo, type);
}

Attribute BindParamsAttr::rebuildFromSubElements(Attribute attr,
                                                 ArrayRef<Attribute> attrs,
                                                 ArrayRef<Type> types) {
  auto bind = cast<BindParamsAttr>(attr);
  SubElementReplacements next(attrs, types);
  auto generator = next.attr<TypedAttr>(bind.getGenerator());
  SmallVector<TypedAttr> params = next.attrList(bind.getParams().size());
  auto mask = next.attr<DenseBoolArrayAttr>(bind.getDischargedMask());
  if (!next.ok())
    return {};
  return get(generator, params, mask, /*evaluator=*/nullptr);
}
