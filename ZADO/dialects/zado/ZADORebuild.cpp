//===- ZADORebuild.cpp - Rebuilding values from new sub-elements ----------===//
//
// When parameters are substituted, desugared or shifted, every value is
// rebuilt from its rewritten sub-elements. The classes below are rebuilt
// through their folding or simplifying builders instead of the plain uniquer,
// so that an expression folds as soon as its operands become literal: binding
// N to 1 turns `eq(N, 1)` into `true`, a cast of a constant into the constant.
// A rebuild may therefore give a value of another class.
//
// The replacements are taken back in walk order by rebuildFromParts; a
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


/// Whether the class verifier accepts the new parts; what it reports is kept
/// from the user, since a failed rebuild is only a failed rewrite.
template <typename AttrT, typename... Parts>
static bool verifiesQuietly(MLIRContext *context, Parts... parts) {
  ::V::ThisThreadDiagnosticSilencer silence(context);
  return succeeded(AttrT::verify(
      [&] { return mlir::emitError(UnknownLoc::get(context)); }, parts...));
}

/// The rebuild of a class whose verifier checks its new parameters, in walk
/// order, before its folding builder takes them as they are.
template <typename AttrT, typename... Parts>
static Attribute rebuildVerifiedFolded(Attribute attr, ArrayRef<Attribute> attrs,
                                       ArrayRef<Type> types, const Parts &...old) {
  return V::rebuildFromParts(
      attrs, types,
      [&](const auto &...parts) -> Attribute {
        if (!verifiesQuietly<AttrT>(attr.getContext(), parts...))
          return {};
        return AttrT::getFolded(parts...);
      },
      old...);
}

Attribute ParamOperatorAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto op = cast<ParamOperatorAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [&](ArrayRef<TypedAttr> operands, Type type) -> Attribute {
        return simplifyParamOperator(op.getContext(), op.getOpcode(), operands,
                                     type);
      },
      op.getOperands(), op.getType());
}

Attribute ParamListTabulateAttr::rebuildFromSubElements(
    Attribute attr, ArrayRef<Attribute> attrs, ArrayRef<Type> types) {
  auto tabulate = cast<ParamListTabulateAttr>(attr);
  return rebuildVerifiedFolded<ParamListTabulateAttr>(
      attr, attrs, types, tabulate.getType(), tabulate.getCount(),
      tabulate.getGenerator());
}

Attribute ParamListSizeAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  return V::rebuildFromParts(
      attrs, types, [](TypedAttr list) -> Attribute { return getFolded(list); },
      cast<ParamListSizeAttr>(attr).getParamList());
}

Attribute ParamListGetAttr::rebuildFromSubElements(Attribute attr,
                                                   ArrayRef<Attribute> attrs,
                                                   ArrayRef<Type> types) {
  auto get = cast<ParamListGetAttr>(attr);
  // The element type follows from the new list; the stored one only serves
  // when the list's type says nothing.
  return V::rebuildFromParts(
      attrs, types,
      [](Type type, TypedAttr list, TypedAttr index) -> Attribute {
        return getFolded(list, index, type);
      },
      get.getType(), get.getParamList(), get.getIndex());
}

Attribute ParamListConcatAttr::rebuildFromSubElements(
    Attribute attr, ArrayRef<Attribute> attrs, ArrayRef<Type> types) {
  auto concat = cast<ParamListConcatAttr>(attr);
  return rebuildVerifiedFolded<ParamListConcatAttr>(
      attr, attrs, types, concat.getType(), concat.getParamLists());
}

Attribute TypeParamAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto typeParam = cast<TypeParamAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](Type value, Type sugared, Type type) -> Attribute {
        return getWithSugared(value, sugared, type);
      },
      typeParam.getValue(), typeParam.getSugaredValue(), typeParam.getType());
}

Attribute UpcastAttr::rebuildFromSubElements(Attribute attr,
                                             ArrayRef<Attribute> attrs,
                                             ArrayRef<Type> types) {
  auto upcast = cast<UpcastAttr>(attr);
  return rebuildVerifiedFolded<UpcastAttr>(attr, attrs, types, upcast.getType(),
                                           upcast.getInputTypeValue());
}

Attribute DowncastAttr::rebuildFromSubElements(Attribute attr,
                                               ArrayRef<Attribute> attrs,
                                               ArrayRef<Type> types) {
  auto downcast = cast<DowncastAttr>(attr);
  return rebuildVerifiedFolded<DowncastAttr>(attr, attrs, types,
                                             downcast.getType(),
                                             downcast.getInputTypeValue());
}

Attribute GetWitnessAttr::rebuildFromSubElements(Attribute attr,
                                                 ArrayRef<Attribute> attrs,
                                                 ArrayRef<Type> types) {
  auto witness = cast<GetWitnessAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr typeValue, StringAttr traitName, StringAttr witnessName,
         Type type) -> Attribute {
        return getFolded(typeValue, traitName, witnessName, type);
      },
      witness.getTypeValue(), witness.getTraitName(), witness.getWitnessName(),
      witness.getType());
}

Attribute SugarAttr::rebuildFromSubElements(Attribute attr,
                                            ArrayRef<Attribute> attrs,
                                            ArrayRef<Type> types) {
  auto sugar = cast<SugarAttr>(attr);
  // The desugared form is recomputed from the new expanded value.
  return V::rebuildFromParts(
      attrs, types,
      [&](StringAttr memberName, TypedAttr sugared, TypedAttr expanded,
          TypedAttr) -> Attribute {
        return get(sugar.getKind(), memberName, sugared, expanded);
      },
      sugar.getMemberName(), sugar.getSugared(), sugar.getExpanded(),
      sugar.getDesugared());
}

Attribute CastFromBuiltinAttr::rebuildFromSubElements(Attribute attr,
                                                      ArrayRef<Attribute> attrs,
                                                      ArrayRef<Type> types) {
  auto castAttr = cast<CastFromBuiltinAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [&](TypedAttr arg, SIMDType type) -> Attribute {
        // The class has no verifier; its builder from text checks that the
        // builtin and SIMD types may be cast into each other. A rewrite that
        // changes the argument's type must pass the same check, or a bound
        // value of another type would leave an ill-typed cast behind.
        if (arg.getType() != castAttr.getArg().getType()) {
          ::V::QuietEmitter emitError(attr.getContext());
          if (failed(checkSIMDBuiltinCompatibility(emitError, type, arg.getType(),
                                                   /*simdIsSource=*/false)))
            return {};
        }
        return toSIMDForm(arg, type);
      },
      castAttr.getArg(), castAttr.getType());
}

Attribute CastToBuiltinAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto castAttr = cast<CastToBuiltinAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr arg, Type type) -> Attribute {
        return castParamToType(arg, type);
      },
      castAttr.getArg(), castAttr.getType());
}

Attribute SIMDSplatAttr::rebuildFromSubElements(Attribute attr,
                                                ArrayRef<Attribute> attrs,
                                                ArrayRef<Type> types) {
  auto splat = cast<SIMDSplatAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr arg, SIMDType type) -> Attribute {
        TypedAttr constant = isa<SIMDAttr>(stripSugar(arg)) ? arg : TypedAttr();
        if (std::optional<TypedAttr> folded = foldSIMDSplat(arg, constant, type))
          return *folded;
        return get(arg.getContext(), arg, type);
      },
      splat.getArg(), splat.getType());
}

Attribute StructExtractAttr::rebuildFromSubElements(Attribute attr,
                                                    ArrayRef<Attribute> attrs,
                                                    ArrayRef<Type> types) {
  auto extract = cast<StructExtractAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr structValue, TypedAttr fieldNo, Type type) -> Attribute {
        return get(structValue, fieldNo, type);
      },
      extract.getStructValue(), extract.getFieldNo(), extract.getType());
}

Attribute BindParamsAttr::rebuildFromSubElements(Attribute attr,
                                                 ArrayRef<Attribute> attrs,
                                                 ArrayRef<Type> types) {
  auto bind = cast<BindParamsAttr>(attr);
  return V::rebuildFromParts(
      attrs, types,
      [](TypedAttr generator, ArrayRef<TypedAttr> params,
         DenseBoolArrayAttr mask) -> Attribute {
        return get(generator, params, mask, /*evaluator=*/nullptr);
      },
      bind.getGenerator(), bind.getParams(), bind.getDischargedMask());
}
