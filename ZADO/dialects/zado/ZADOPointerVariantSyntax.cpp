//===- ZADOPointerVariantSyntax.cpp - Pointer and variant values in text ---===//
//
// Inside parameter expressions a pointer value is written as its address or
// as "store_to_mem(value)", memory that the interpreter still has to
// allocate; a variant value is written as "{payload, index}".
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOMemoryImages.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/InterpDialect.h"

using namespace mlir;
using namespace V::ZADO;

namespace {

struct PointerValueSyntax
    : public ParameterTypeInterface::ExternalModel<PointerValueSyntax, PointerType> {
  bool printParamValue(Type, AsmPrinter &printer, TypedAttr value) const {
    if (auto pointer = dyn_cast<V::PointerAttr>(value)) {
      printer << pointer.getAddr();
      return true;
    }
    if (auto store = dyn_cast<V::StoreToMemAttr>(value)) {
      printer << "store_to_mem(";
      printParamExpr(printer, store.getValue());
      printer << ')';
      return true;
    }
    return false;
  }

  OptionalParseResult parseParamValue(Type type, AsmParser &parser,
                                      TypedAttr &value) const {
    int64_t address;
    OptionalParseResult literal = parser.parseOptionalInteger(address);
    if (literal.has_value()) {
      if (failed(*literal))
        return failure();
      value = V::PointerAttr::get(type.getContext(), address, type);
      return success();
    }
    if (failed(parser.parseOptionalKeyword("store_to_mem")))
      return std::nullopt;
    TypedAttr stored;
    if (parser.parseLParen() ||
        parseParamExpr(parser, stored, cast<PointerType>(type).getElementType()) ||
        parser.parseRParen())
      return failure();
    value = V::StoreToMemAttr::get(type.getContext(), stored, type);
    return success();
  }
};

struct VariantValueSyntax
    : public ParameterTypeInterface::ExternalModel<VariantValueSyntax, VariantType> {
  bool printParamValue(Type, AsmPrinter &printer, TypedAttr value) const {
    auto variant = dyn_cast<VariantAttr>(value);
    if (!variant)
      return false;
    printer << '{';
    printParamExprWithOptionalType(printer, variant.getValue());
    printer << ", " << variant.getIndex() << '}';
    return true;
  }

  OptionalParseResult parseParamValue(Type type, AsmParser &parser,
                                      TypedAttr &value) const {
    SMLoc loc = parser.getCurrentLocation();
    if (failed(parser.parseOptionalLBrace()))
      return std::nullopt;
    TypedAttr payload;
    unsigned index;
    if (parseParamExprWithOptionalType(parser, payload) || parser.parseComma() ||
        parser.parseInteger(index) || parser.parseRBrace())
      return failure();
    auto variantType = cast<VariantType>(type);
    if (failed(VariantAttr::verify([&] { return parser.emitError(loc); }, payload,
                                   index, variantType)))
      return failure();
    value = VariantAttr::get(type.getContext(), payload, index, variantType);
    return success();
  }
};

} // namespace

void V::ZADO::registerZADOPointerAndVariantSyntax(MLIRContext *context) {
  PointerType::attachInterface<PointerValueSyntax>(*context);
  VariantType::attachInterface<VariantValueSyntax>(*context);
}
