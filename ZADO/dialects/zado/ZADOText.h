//===- ZADOText.h - The text of zado values for messages ---------*- C++ -*-===//
//
// What code outside the dialects' parsers and printers needs of the zado
// syntax: the text of an expression or a type, for a message or a name, and
// the escaping of a quoted string. It stands apart from ZADOSyntax.h so that
// such code does not see the parsers.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOTEXT_H
#define ZADO_DIALECTS_ZADO_ZADOTEXT_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <string>

namespace mlir {
class AsmState;
} // namespace mlir

namespace V::ZADO {

/// The text of `attr` for messages: typed values in parameter-expression
/// syntax, anything else in MLIR's generic attribute syntax with its type.
std::string paramExprToString(Attribute attr);
/// The same, with what MLIR prints of it printed through `state`, a state
/// made for the context: it prints as the fresh one each print would make,
/// whose setting up cost more than the text of most values.
std::string paramExprToString(Attribute attr, ::mlir::AsmState &state);
/// The text of an expression or a type, as a string attribute.
StringAttr paramExprToStringAttr(TypedAttr value);
StringAttr zadoTypeToStringAttr(Type type);
/// Writes `text` as the inside of a quoted string, escaping what is not
/// printable.
void printEscapedString(::llvm::StringRef text, ::llvm::raw_ostream &os);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOTEXT_H
