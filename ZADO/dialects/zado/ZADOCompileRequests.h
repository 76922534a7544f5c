//===- ZADOCompileRequests.h - Values of compile-time compile requests ----===//
//
// Builders and operand tests shared by the requests that ask the compiler,
// for a target, to compile a function, name its linkage or lay out a struct.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCOMPILEREQUESTS_H
#define ZADO_DIALECTS_ZADO_ZADOCOMPILEREQUESTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

/// `!zado.string` in the attribute's context.
StringType getStringType(::mlir::Attribute attr);
/// Whether `type` is `!zado.target`.
bool isTargetTyped(::mlir::Type type);
/// Whether `value` is of type `!zado.string`.
bool isStringTyped(TypedAttr value);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCOMPILEREQUESTS_H
