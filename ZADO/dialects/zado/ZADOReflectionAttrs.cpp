//===- ZADOReflectionAttrs.cpp - Type relations and reflection ------------===//
//
// Types and checks of the conformance, cast, witness, compile-request and
// reflection attributes. Their evaluation against a context lives with the
// evaluators; this file holds what every value of the kind must satisfy.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrFamily.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interfaces/CheckedRebuild.h"
#include "ZADO/support/ir/TrailingType.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOReflectionAttrs.cpp.inc"

using ReflectionAttrFamily = AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOReflectionAttrs.cpp.inc"
    >;

void V::ZADO::registerReflectionAttrs(ZADODialect *dialect) {
  ReflectionAttrFamily::addTo(dialect, getCheckedRebuildInterface(dialect));
}

OptionalParseResult V::ZADO::parseReflectionAttr(AsmParser &parser,
                                                 StringRef mnemonic, Type type,
                                                 Attribute &result) {
  (void)&generatedAttributeParser;
  return ReflectionAttrFamily::parse(parser, mnemonic, type, result);
}

LogicalResult V::ZADO::printReflectionAttr(Attribute attr,
                                           AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

Type TypeConformsToTraitAttr::getType() const {
  return SIMDType::getScalarBool(getContext());
}

Type IsRefinedTypeAttr::getType() const {
  return SIMDType::getScalarBool(getContext());
}

Type LinkageNameAttr::getType() const { return StringType::get(getContext()); }

Type StructFieldOffsetByIndexAttr::getType() const {
  return IndexType::get(getContext());
}

Type StructFieldOffsetByNameAttr::getType() const {
  return IndexType::get(getContext());
}

Type GetBaseTypeNameAttr::getType() const {
  return StringType::get(getContext());
}

static LogicalResult verifyTarget(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr target) {
  if (!isa<TargetType>(target.getType()))
    return emitError() << "target operand must be of `!zado.target` type";
  return success();
}

LogicalResult CompileOffloadClosureAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr target,
    TypedAttr func, Type type) {
  return verifyTarget(emitError, target);
}

LogicalResult
GetLinkageNameAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           TypedAttr target, TypedAttr func, Type type) {
  return verifyTarget(emitError, target);
}

LogicalResult
CompileAssemblyAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            TypedAttr target, TypedAttr emissionKind,
                            TypedAttr emissionOptions, BoolAttr propagateError,
                            TypedAttr func, Type type) {
  if (failed(verifyTarget(emitError, target)))
    return failure();
  if (!isa<IndexType>(emissionKind.getType()))
    return emitError() << "emissionKind operand should have index type";
  if (auto constant = dyn_cast<IntegerAttr>(emissionKind)) {
    int64_t kind = constant.getValue().getSExtValue();
    if (kind < 0 || kind > 5)
      return emitError() << "emissionKind operand should evaluate to either "
                            "'asm', 'llvm', 'llvm-opt', 'object', "
                            "'llvm-bitcode', or 'llvm-opt-bitcode'";
  }
  if (!isa<StringType>(emissionOptions.getType()))
    return emitError()
           << "emissionOptions operand must be of `!zado.string` type";
  return success();
}

LogicalResult StructFieldOffsetByIndexAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr typeValue,
    TypedAttr fieldIndex, TypedAttr target) {
  return verifyTarget(emitError, target);
}

LogicalResult StructFieldOffsetByNameAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr typeValue,
    TypedAttr fieldName, TypedAttr target) {
  return verifyTarget(emitError, target);
}

//===----------------------------------------------------------------------===//
// Casts and witness lookups
//===----------------------------------------------------------------------===//

static TypedAttr withoutSugar(TypedAttr value) {
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value))
    value = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  return value;
}

template <typename CastT>
static TypedAttr retypeList(ParamListAttr list, Type type) {
  auto listType = dyn_cast<ParamListType>(type);
  if (!listType)
    return {};
  SmallVector<TypedAttr> elements;
  for (TypedAttr element : list.getElements())
    elements.push_back(CastT::getFolded(listType.getElementType(), element));
  return ParamListAttr::get(type.getContext(), elements, listType);
}

/// Casts keep a value a list exactly when it was one.
static LogicalResult
verifyListCast(function_ref<InFlightDiagnostic()> emitError, Type type,
               TypedAttr value) {
  if (isa<ParamListType>(type) != isa<ParamListType>(value.getType()))
    return emitError() << "must be casting from a variadic type to a "
                          "variadic type";
  return success();
}

LogicalResult UpcastAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 Type type, TypedAttr inputTypeValue) {
  return verifyListCast(emitError, type, inputTypeValue);
}

LogicalResult
DowncastAttr::verify(function_ref<InFlightDiagnostic()> emitError, Type type,
                     TypedAttr inputTypeValue) {
  return verifyListCast(emitError, type, inputTypeValue);
}

TypedAttr UpcastAttr::getFolded(Type type, TypedAttr value) {
  if (value.getType() == type)
    return value;
  TypedAttr stripped = withoutSugar(value);
  if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
    return TypeParamAttr::getWithSugared(typeParam.getValue(),
                                         typeParam.getSugaredValue(), type);
  if (auto list = dyn_cast<ParamListAttr>(stripped))
    if (TypedAttr retyped = retypeList<UpcastAttr>(list, type))
      return retyped;
  if (auto upcast = dyn_cast<UpcastAttr>(stripped))
    return getFolded(type, upcast.getInputTypeValue());
  return get(type.getContext(), type, value);
}

TypedAttr DowncastAttr::getFolded(Type type, TypedAttr value) {
  if (value.getType() == type)
    return value;
  TypedAttr stripped = withoutSugar(value);
  if (auto list = dyn_cast<ParamListAttr>(stripped))
    if (TypedAttr retyped = retypeList<DowncastAttr>(list, type))
      return retyped;
  if (auto downcast = dyn_cast<DowncastAttr>(stripped))
    return getFolded(type, downcast.getInputTypeValue());
  if (auto upcast = dyn_cast<UpcastAttr>(stripped))
    return getFolded(type, upcast.getInputTypeValue());
  return get(type.getContext(), type, value);
}

GetWitnessAttr GetWitnessAttr::getFolded(TypedAttr typeValue,
                                         StringAttr traitName,
                                         StringAttr witnessName, Type type) {
  if (auto upcast = dyn_cast<UpcastAttr>(typeValue))
    typeValue = upcast.getInputTypeValue();
  if (auto downcast = dyn_cast<DowncastAttr>(typeValue))
    typeValue = downcast.getInputTypeValue();
  return get(type.getContext(), typeValue, traitName, witnessName, type);
}

Attribute UpcastAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type)))
    return {};
  TypedAttr input;
  if (parser.parseLess())
    return {};
  if (parser.parseCustomAttributeWithFallback(input)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_UpcastAttr parameter "
                     "'inputTypeValue' which is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseGreater() ||
      failed(verify([&] { return parser.emitError(loc); }, type, input)))
    return {};
  return getFolded(type, input);
}

void UpcastAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getInputTypeValue());
  printer << '>';
}

Attribute DowncastAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type)))
    return {};
  TypedAttr input;
  if (parser.parseLess() || parseTypeValueExpr(parser, input) ||
      parser.parseGreater() ||
      failed(verify([&] { return parser.emitError(loc); }, type, input)))
    return {};
  return getFolded(type, input);
}

void DowncastAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeValueExpr(printer, getInputTypeValue());
  printer << '>';
}

Attribute GetWitnessAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (failed(checkTrailingType(parser, loc, type)))
    return {};
  TypedAttr typeValue;
  StringAttr traitName, witnessName;
  if (parser.parseLess() || parseTypeValueExpr(parser, typeValue) ||
      parser.parseComma())
    return {};
  if (parser.parseCustomAttributeWithFallback(traitName)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_GetWitnessAttr parameter "
                     "'traitName' which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseComma())
    return {};
  if (parser.parseCustomAttributeWithFallback(witnessName)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_GetWitnessAttr parameter "
                     "'witnessName' which is to be a `StringAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getFolded(typeValue, traitName, witnessName, type);
}

void GetWitnessAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeValueExpr(printer, getTypeValue());
  printer << ", ";
  printer.printAttribute(getTraitName());
  printer << ", ";
  printer.printAttribute(getWitnessName());
  printer << '>';
}
