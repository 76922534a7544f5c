//===- ZADOSignature.h - Argument conventions and display names -----------===//
//
// Small pieces of the signature model that front ends and printers share:
// the source keyword of an argument convention and the user-visible form of
// a compiler symbol name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIGNATURE_H
#define ZADO_DIALECTS_ZADO_ZADOSIGNATURE_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace V::ZADO {

/// The keyword the source language uses for argument convention `code`
/// (0 to 9); the empty text for any other code.
const char *getConventionSourceKeyword(uint32_t code);

/// `name` cut before its first backquote; with `lastComponent`, only the
/// text after the last `.` of that.
::llvm::StringRef getDisplayName(::llvm::StringRef name, bool lastComponent);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIGNATURE_H
