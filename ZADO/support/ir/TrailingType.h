//===- TrailingType.h - The type a typed attribute is read with -*- C++ -*-===//
//
// A typed attribute's hand-written parser is given the type written after
// it, or none; every such parser checks it before reading its body, with the
// same two messages, so that a missing or foreign type reads alike in every
// dialect.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_TRAILINGTYPE_H
#define ZADO_SUPPORT_IR_TRAILINGTYPE_H

#include "mlir/IR/OpImplementation.h"

namespace V {

/// "expected a trailing type" without \p type, "invalid kind of type
/// specified" when \p kindMatches is false; reported at \p loc.
inline llvm::LogicalResult checkTrailingType(mlir::AsmParser &parser,
                                             llvm::SMLoc loc, mlir::Type type,
                                             bool kindMatches = true) {
  if (!type)
    return parser.emitError(loc, "expected a trailing type");
  if (!kindMatches)
    return parser.emitError(loc, "invalid kind of type specified");
  return llvm::success();
}

/// \p type as a \p TypeT, checked as above; null after the report.
template <typename TypeT>
TypeT checkTrailingType(mlir::AsmParser &parser, llvm::SMLoc loc,
                        mlir::Type type) {
  auto typed = llvm::dyn_cast_if_present<TypeT>(type);
  if (failed(checkTrailingType(parser, loc, type, bool(typed))))
    return {};
  return typed;
}

} // namespace V

#endif // ZADO_SUPPORT_IR_TRAILINGTYPE_H
