//===- MLIRText.h - MLIR syntax from outside, checked first -----*- C++ -*-===//
//
// Text that reaches MLIR's parser from a user (inline MLIR in Zelk source, a
// symbol name to demangle) or from a file is checked here first for what
// the parser cannot survive: it recurses once per nested bracket with no
// limit of its own, so deep nesting overflows the stack, and it aborts on a
// dense array of `index` elements, whose element type it asks for a bit
// width.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_MLIRTEXT_H
#define ZADO_SUPPORT_IR_MLIRTEXT_H

#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace V {

/// The deepest nesting of brackets accepted in MLIR text, as in Zelk text.
constexpr unsigned kMaxMLIRTextNesting = 256;

/// Why MLIR's parser must not be given \p text, as the error it would have
/// reported; nothing when the text may be parsed.
std::optional<std::string> checkMLIRTextForParser(llvm::StringRef text);

} // namespace V

#endif // ZADO_SUPPORT_IR_MLIRTEXT_H
