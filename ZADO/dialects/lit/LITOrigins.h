//===- LITOrigins.h - The algebra of origins ------------------------------===//
//
// Origins say where the storage behind a reference comes from. They are
// built only through normalising builders, so that equal origin expressions
// are one uniqued attribute and equality of origins is identity. The
// builders never fail: every combination of inputs yields an origin.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITORIGINS_H
#define ZADO_DIALECTS_LIT_LITORIGINS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"

namespace V::ZADO::LIT {

/// The one-lane boolean constant of `isMutable`, the type of mutabilities.
TypedAttr getMutabilityConstant(::mlir::MLIRContext *context, bool isMutable);
/// The value of a constant mutability (sugar looked through): true for a
/// SIMD constant whose lanes are all one, false for any other SIMD constant;
/// nothing for a symbolic one.
std::optional<bool> getConstantMutability(TypedAttr isMutable);

/// The empty `#lit.origin.set`.
TypedAttr getEmptyOriginSet(::mlir::MLIRContext *context);

/// The origin type that `type` stands for once sugar is removed; null when it
/// is none.
OriginType getDesugaredOriginType(Type type);

/// The mutability value of an origin's type, as a one-lane boolean value.
/// `needsCast` is set when the origin's type, as passed, is not literally a
/// `!lit.origin`.
TypedAttr getOriginMutability(TypedAttr origin, bool &needsCast);

/// `origin` seen as a value of `type`: a mutability cast, then a `rebind`
/// when the types still differ.
TypedAttr castOriginTo(TypedAttr origin, OriginType type);
/// `origin` with the constant mutability `isMutable`.
TypedAttr castOriginToMutability(TypedAttr origin, bool isMutable);
inline TypedAttr castOriginMutability(TypedAttr origin, bool isMutable) {
  return castOriginToMutability(origin, isMutable);
}

/// The origin of field `field` of storage with origin `origin`.
TypedAttr getFieldOrigin(TypedAttr origin, StringAttr field);
/// The origin of the storage reached through a reference with `origin`.
TypedAttr getIndirectOrigin(TypedAttr origin);
/// One origin of type `type` for the members of the origin-set value `set`.
TypedAttr originFromOriginSet(TypedAttr set, OriginType type);

/// The origin with `rebind` operators and mutability casts removed.
TypedAttr stripOriginCasts(TypedAttr origin);
/// Whether the origin's type has the constant mutability `isMutable`.
bool originHasMutability(TypedAttr origin, bool isMutable);

/// The origins a group of types and values mentions, each once, depth
/// first in the order met: through nested types and attributes, through the
/// capture origins (only) of function-type generators, through the result
/// type (only) of `apply`, `apply_result_slot` and `load_from_mem`
/// expressions. A union contributes its members; implicit origin references
/// are not collected. Elements found empty are added to \p excluded, which
/// the caller may keep across calls to skip them again.
::llvm::SmallVector<TypedAttr, 3>
collectReachableAttrs(::llvm::DenseSet<const void *> &excluded,
                      ::llvm::ArrayRef<Type> types,
                      ::llvm::ArrayRef<TypedAttr> attrs = {});

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITORIGINS_H
