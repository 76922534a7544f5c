//===- POPAttrSupport.cpp - Shared machinery of the pop attributes --------===//

#include "ZADO/dialects/pop/POPAttrSupport.h"

#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V::ZADO::POP;

ParseResult V::ZADO::POP::emitParamFailure(AsmParser &parser, StringRef attrName,
                                           StringRef param, StringRef kind) {
  // The diagnostic converts to a failed ParseResult, so callers can return this call directly.
  return parser.emitError(parser.getCurrentLocation(), "failed to parse ")
         << attrName << " parameter '" << param << "' which is to be a `"
         << kind << "`";
}

ParseResult V::ZADO::POP::parseTypedAttrParam(AsmParser &parser,
                                              TypedAttr &result,
                                              StringRef attrName,
                                              StringRef param) {
  // This also fails when an attribute was read that is not a TypedAttr. The parser has then
  // reported its own error, and this message adds which parameter was being read.
  if (failed(parser.parseAttribute(result)))
    return emitParamFailure(parser, attrName, param, "TypedAttr");
  return success();
}

// Builds the text by printing the attribute into a string, for messages that are assembled as
// plain strings.
std::string V::ZADO::POP::attrToString(Attribute attr) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << attr;
  return text;
}
