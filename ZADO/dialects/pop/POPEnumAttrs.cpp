//===- POPEnumAttrs.cpp - The enumeration attributes -----------------------===//
//
// The nine enumeration attributes are generated whole; this file registers
// them, gives the dialect their syntax entries and writes their keywords
// where other attributes and operations embed them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPAttrSupport.h"
#include "ZADO/dialects/zado/ZADOAttrFamily.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO::POP;

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPEnumAttrs.cpp.inc"

using EnumAttrFamily = ::V::ZADO::AttrFamily<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/pop/POPEnumAttrs.cpp.inc"
    >;

void V::ZADO::POP::registerEnumAttrs(POPDialect *dialect) {
  EnumAttrFamily::addTo(dialect);
}

OptionalParseResult V::ZADO::POP::parseEnumAttr(AsmParser &parser,
                                                StringRef mnemonic, Type type,
                                                Attribute &result) {
  (void)&generatedAttributeParser;
  return EnumAttrFamily::parse(parser, mnemonic, type, result);
}

LogicalResult V::ZADO::POP::printEnumAttr(Attribute attr, AsmPrinter &printer) {
  return generatedAttributePrinter(attr, printer);
}

void V::ZADO::POP::printEnumKeyword(AsmPrinter &printer, Attribute attr) {
  std::string keyword =
      TypeSwitch<Attribute, std::string>(attr)
          .Case<FastmathFlagsAttr, GlobalAllocAddressSpaceAttr,
                AtomicOrderingAttr, AtomicBinOpAttr, IntLiteralBinKindAttr,
                IntLiteralCmpPredAttr, FloatLiteralSpecialValuesAttr,
                FloatLiteralBinKindAttr, FloatLiteralCmpPredAttr>(
              [](auto enumAttr) {
                return std::string(stringifyEnum(enumAttr.getValue()));
              })
          .Default([](Attribute) { return std::string(); });
  // A value without a keyword can only be written in full.
  if (keyword.empty())
    printer.printAttribute(attr);
  else
    printer << keyword;
}
