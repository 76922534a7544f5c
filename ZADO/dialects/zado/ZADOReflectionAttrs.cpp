//===- ZADOReflectionAttrs.cpp - Type relations and reflection ------------===//
//
// Types and checks of the conformance, cast, witness, compile-request and
// reflection attributes. Their evaluation against a context lives with the
// evaluators; this file holds what every value of the kind must satisfy.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOReflectionAttrs.cpp.inc"

void V::ZADO::registerReflectionAttrs(ZADODialect *dialect) {
  dialect->addAttributeFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOReflectionAttrs.cpp.inc"
      >();
}

OptionalParseResult V::ZADO::parseReflectionAttr(AsmParser &parser,
                                                 StringRef mnemonic, Type type,
                                                 Attribute &result) {
  (void)&generatedAttributeParser;
  return parseAttrByMnemonic<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOReflectionAttrs.cpp.inc"
      >(parser, mnemonic, type, result);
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
