//===- LegalSymbolNames.h - Linkage names usable as symbols ---------------===//
//
// Functions specialised during elaboration are named after their source names
// and compile-time parameters; these names must become symbols made only of
// ASCII letters, digits and underscores, not starting with a digit, and of
// bounded length. Escape codes keep names that differ only in punctuation
// distinct; long names are cut and made unique with a hash.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_LEGALSYMBOLNAMES_H
#define ZADO_SUPPORT_LEGALSYMBOLNAMES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace V {

/// Replaces each run of bytes other than letters, digits and '_' that is
/// followed by a valid byte with one '_'; with \p escape, appends a
/// two-character code for every such byte.
std::string legalizeSymbolText(llvm::StringRef text, bool escape);

/// A legal symbol name for \p name; a name longer than \p maxLength bytes is
/// cut to that length and followed by "_" and its hash.
mlir::StringAttr legalizeSymbolName(mlir::StringAttr name,
                                    std::optional<size_t> maxLength,
                                    bool escape);
mlir::StringAttr legalizeSymbolNameEscaped(mlir::StringAttr name,
                                           std::optional<size_t> maxLength);
mlir::StringAttr legalizeSymbolNamePlain(mlir::StringAttr name,
                                         std::optional<size_t> maxLength);

/// \p name, "_" and the low 32 bits of the hash of \p first followed by
/// \p second, as 8 hexadecimal digits. \p name is not legalised.
mlir::StringAttr appendHashSuffix(mlir::StringAttr name, llvm::StringRef first,
                                  llvm::StringRef second);

} // namespace V

#endif // ZADO_SUPPORT_LEGALSYMBOLNAMES_H
