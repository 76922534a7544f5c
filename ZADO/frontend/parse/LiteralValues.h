//===- LiteralValues.h - Values of literal tokens ---------------*- C++ -*-===//
//
// The lexer checks the form of literals and keeps only their spelling; these
// pure functions compute the values when a literal is emitted. Integers are
// arbitrary-precision magnitudes, floating-point literals exact fractions (no
// rounding happens in the front end), strings decoded bytes in UTF-8.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_LITERALVALUES_H
#define ZADO_FRONTEND_LITERALVALUES_H

#include "ZADO/support/ir/WideInt.h"

#include "llvm/ADT/StringRef.h"

#include <string>

namespace V::ZADO {

/// The unsigned magnitude of an integer literal. Its width is what
/// StringRef::getAsInteger gives: 64 bits for zero, else the significant
/// digits times the bits per digit.
llvm::APInt integerLiteralValue(llvm::StringRef text);

/// The exact value of a floating-point literal, in lowest terms.
Rational floatLiteralValue(llvm::StringRef text);

/// The decoded value of a whole string token (prefix and quotes included).
std::string stringLiteralValue(llvm::StringRef text);

/// Decodes a body without quotes (the literal pieces of t-strings); raw
/// bodies are taken as written.
std::string decodeStringBody(llvm::StringRef body, bool raw);

/// Decodes a literal piece of a t-string into its format text, where `{{`
/// and `}}` stand for one brace and `{}` for an interpolation: the doubled
/// braces of the source are kept as written, and a brace that an escape
/// spells (`\x7b`) is doubled, so that it stays a literal brace.
std::string decodeTStringPiece(llvm::StringRef body, bool raw);

/// The first character of a string token's body, after its prefix and
/// opening quote(s).
const char *getStringBodyStart(llvm::StringRef text);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_LITERALVALUES_H
