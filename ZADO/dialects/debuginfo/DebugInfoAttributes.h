//===- DebugInfoAttributes.h - Attributes of debuginfo ----------*- C++ -*-===//
//
// Scope attributes and their two scope classes, source names, local
// variables, call-site markers and the conversion expressions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOATTRIBUTES_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOATTRIBUTES_H

#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/support/async/ErrorOr.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"

#include <functional>
#include <string>

namespace V::DebugInfo {

using mlir::LocationAttr;

/// A compile unit, a file, a lexical block or a subprogram.
class DIScopeAttr : public mlir::Attribute {
public:
  using mlir::Attribute::Attribute;
  /// Implicit from the concrete scope attributes.
  template <typename AttrT,
            typename = std::enable_if_t<
                std::is_base_of_v<mlir::Attribute, AttrT> &&
                !std::is_same_v<AttrT, mlir::Attribute> &&
                !std::is_base_of_v<DIScopeAttr, AttrT>>>
  DIScopeAttr(AttrT attr) : mlir::Attribute(attr) {
    assert((!attr || classof(attr)) && "not a debug scope");
  }
  static bool classof(mlir::Attribute attr);
};

/// A lexical block or a subprogram.
class DILocalScopeAttr : public DIScopeAttr {
public:
  using DIScopeAttr::DIScopeAttr;
  /// Implicit from lexical blocks and subprograms.
  template <typename AttrT,
            typename = std::enable_if_t<
                std::is_base_of_v<mlir::Attribute, AttrT> &&
                !std::is_same_v<AttrT, mlir::Attribute> &&
                !std::is_base_of_v<DIScopeAttr, AttrT>>>
  DILocalScopeAttr(AttrT attr) : DIScopeAttr(mlir::Attribute(attr).getImpl()) {
    assert((!attr || classof(attr)) && "not a local debug scope");
  }
  static bool classof(mlir::Attribute attr);
};

} // namespace V::DebugInfo

#include "ZADO/dialects/debuginfo/DebugInfoAttrInterfaces.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h.inc"

namespace V::DebugInfo {

/// Replaces the leaf (`expr.irvalue`) of conversion expressions through a
/// callback of the leaf's type; the links above it are rebuilt through the
/// folding builders.
class LeafReplacer {
public:
  using LeafCallback = std::function<V::ErrorOr<DIExprAttr>(mlir::Type)>;
  explicit LeafReplacer(LeafCallback callback);
  V::ErrorOr<DIExprAttr> replace(DIExprAttr expr);

private:
  std::string message;
  LeafCallback callback;
  mlir::AttrTypeReplacer replacer;
};

} // namespace V::DebugInfo

#endif
