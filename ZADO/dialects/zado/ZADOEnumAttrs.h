//===- ZADOEnumAttrs.h - Enumerations held in builtin integers ------------===//
//
// The inline level of a function and the emission kind of a compile request
// are stored as builtin integer attributes; these views recognise the values
// that are valid for them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOENUMATTRS_H
#define ZADO_DIALECTS_ZADO_ZADOENUMATTRS_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

/// A signless 32-bit integer holding an `InlineLevel` (0 to 4).
class InlineLevelAttr : public ::mlir::IntegerAttr {
public:
  using ::mlir::IntegerAttr::IntegerAttr;
  static bool classof(::mlir::Attribute attr);
  static InlineLevelAttr get(::mlir::MLIRContext *context, InlineLevel level);
  InlineLevel getValue() const;
};

/// An index integer holding an `EmissionKind` (0 to 5).
class EmissionKindAttr : public ::mlir::IntegerAttr {
public:
  using ::mlir::IntegerAttr::IntegerAttr;
  static bool classof(::mlir::Attribute attr);
  static EmissionKindAttr get(::mlir::MLIRContext *context, EmissionKind kind);
  int64_t getValue() const;
};

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOENUMATTRS_H
