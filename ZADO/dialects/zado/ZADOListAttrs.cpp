//===- ZADOListAttrs.cpp - Lists, declarations and references ------------===//
//
// Builders, checks and textual forms of the first family of zado
// attributes: predicates, plain lists, parameter declarations, parameter
// lists and the operations on them, placeholders and references.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/zado/ZADOListAttrs.cpp.inc"

void V::ZADO::registerListAttrs(ZADODialect *dialect) {
  dialect->addAttributeFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOListAttrs.cpp.inc"
      >();
}

OptionalParseResult V::ZADO::parseListAttr(AsmParser &parser,
                                           StringRef mnemonic, Type type,
                                           Attribute &result) {
  (void)&generatedAttributeParser;
  return parseAttrByMnemonic<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/zado/ZADOListAttrs.cpp.inc"
      >(parser, mnemonic, type, result);
}

LogicalResult V::ZADO::printListAttr(Attribute attr, AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

/// "[" ( "]" | element {"," element} "]" ), reporting `failMessage` after an
/// element that does not read.
template <typename ElementFn>
static ParseResult parseBracketList(AsmParser &parser, ElementFn &&element,
                                    StringRef failMessage,
                                    AsmParser::Delimiter open =
                                        AsmParser::Delimiter::Square) {
  bool square = open == AsmParser::Delimiter::Square;
  if (square ? parser.parseLSquare() : parser.parseLParen())
    return failure();
  if (square ? succeeded(parser.parseOptionalRSquare())
             : succeeded(parser.parseOptionalRParen()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        if (failed(element())) {
          parser.emitError(parser.getCurrentLocation(), failMessage);
          return failure();
        }
        return success();
      }))
    return failure();
  return square ? parser.parseRSquare() : parser.parseRParen();
}

//===----------------------------------------------------------------------===//
// exprs, param.decl, param.decls
//===----------------------------------------------------------------------===//

Attribute ParameterExprArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<TypedAttr> values;
  if (parseBracketList(
          parser,
          [&]() -> ParseResult {
            TypedAttr value;
            if (parser.parseCustomAttributeWithFallback(value))
              return failure();
            values.push_back(value);
            return success();
          },
          "failed to parse ZADO_ParameterExprArrayAttr parameter 'value' "
          "which is to be a `::llvm::ArrayRef<TypedAttr>`"))
    return {};
  return get(parser.getContext(), values);
}

void ParameterExprArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer,
                        [&](TypedAttr v) { printer.printAttribute(v); });
  printer << ']';
}

ParamDeclAttr ParamDeclAttr::parseShort(AsmParser &parser) {
  StringAttr name;
  Type type;
  if (parseStringOrKeywordAttr(parser, name) || parser.parseColon())
    return {};
  if (parser.parseType(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse ZADO_ParamDeclAttr parameter 'type' "
                     "which is to be a `Type`");
    return {};
  }
  return get(parser.getContext(), name, type);
}

void ParamDeclAttr::printShort(AsmPrinter &printer) const {
  printIdentifierOrString(printer, getName());
  printer << " : ";
  printer.printType(getType());
}

Attribute ParamDeclAttr::parse(AsmParser &parser, Type) {
  return parseShort(parser);
}

void ParamDeclAttr::print(AsmPrinter &printer) const {
  printer << ' ';
  printShort(printer);
}

Attribute ParamDeclArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<ParamDeclAttr> decls;
  if (parseBracketList(
          parser,
          [&]() -> ParseResult {
            SMLoc loc = parser.getCurrentLocation();
            ParamDeclAttr decl;
            Attribute attr;
            OptionalParseResult full = parser.parseOptionalAttribute(attr);
            if (full.has_value()) {
              if (failed(*full))
                return failure();
              decl = dyn_cast<ParamDeclAttr>(attr);
              if (!decl)
                return parser.emitError(loc,
                                        "invalid kind of attribute specified");
            } else {
              decl = ParamDeclAttr::parseShort(parser);
              if (!decl)
                return failure();
            }
            decls.push_back(decl);
            return success();
          },
          "failed to parse ZADO_ParamDeclArrayAttr parameter 'value' which is "
          "to be a `::llvm::ArrayRef<ParamDeclAttr>`"))
    return {};
  return get(parser.getContext(), decls);
}

void ParamDeclArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer, [&](ParamDeclAttr decl) {
    if (failed(printer.printAlias(decl)))
      decl.printShort(printer);
  });
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Parameter lists
//===----------------------------------------------------------------------===//

Attribute ParamListAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  auto listType = dyn_cast<ParamListType>(type);
  if (!listType) {
    parser.emitError(loc, "invalid kind of type specified");
    return {};
  }
  SmallVector<TypedAttr> elements;
  if (parser.parseLess())
    return {};
  if (failed(parser.parseOptionalGreater())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          TypedAttr element;
          if (parseParamExpr(parser, element, listType.getElementType()))
            return failure();
          elements.push_back(element);
          return success();
        }) ||
        parser.parseGreater())
      return {};
  }
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    elements, listType);
}

void ParamListAttr::print(AsmPrinter &printer) const {
  printer << '<';
  llvm::interleaveComma(getElements(), printer,
                        [&](TypedAttr v) { printParamExpr(printer, v); });
  printer << '>';
}

LogicalResult ParamListAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                    ArrayRef<TypedAttr> elements,
                                    ParamListType type) {
  Type elementType = type.getElementType();
  for (auto [index, element] : llvm::enumerate(elements))
    if (element.getType() != elementType)
      return emitError() << "variadic sequence element #" << index
                         << " has type " << element.getType()
                         << " but expected " << elementType;
  return success();
}

LogicalResult
ParamListReduceAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                            Type type, TypedAttr base, TypedAttr paramList,
                            TypedAttr generator) {
  if (base.getType() != type)
    return emitError() << "mismatch between reduce base value type and output "
                          "type, expected output type: "
                       << type << ", got: " << base.getType();
  if (!isa<GeneratorType>(generator.getType()) ||
      !isa<ParamListType>(paramList.getType()))
    return emitError() << "expected an input of variadic type and a "
                          "GeneratorAttr for the mapper";
  return success();
}

Type ParamListSizeAttr::getType() const {
  return IndexType::get(getContext());
}

LogicalResult
ParamListSizeAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          TypedAttr paramList) {
  if (!isa<ParamListType>(paramList.getType()))
    return emitError() << "expected a 'variadic' type for the count, got: "
                       << paramList.getType();
  return success();
}

//===----------------------------------------------------------------------===//
// Placeholders and references
//===----------------------------------------------------------------------===//

Type NoneAttr::getType() const { return NoneType::get(getContext()); }

ParamDeclRefAttr ParamDeclRefAttr::getFromString(StringRef name, Type type) {
  MLIRContext *context = type.getContext();
  return get(context, StringAttr::get(context, name), type);
}
