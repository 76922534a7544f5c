//===- ZADOSIMDCasts.h - SIMD constants across the builtin border ---------===//
//
// Compile-time SIMD values meet MLIR's builtin integers, floats, indices and
// vectors wherever inline MLIR, intrinsics or the lowering take over. These
// are the rule for which types may be cast into each other and the folds of
// the casts and of splats over constants.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIMDCASTS_H
#define ZADO_DIALECTS_ZADO_ZADOSIMDCASTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <optional>

namespace V::ZADO {

/// Whether a SIMD type and a builtin type may be cast into each other; one
/// diagnostic on failure. `simdIsSource` tells the direction for the message.
::llvm::LogicalResult checkSIMDBuiltinCompatibility(
    ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError, SIMDType simd,
    Type builtin, bool simdIsSource);

/// A SIMD constant (or the argument of an inverse cast) seen as a builtin
/// constant of `builtin`; nothing when it does not fold.
std::optional<TypedAttr> foldCastToBuiltin(TypedAttr arg, Type builtin);
/// The most lanes a fold writes out one by one. A SIMD type's size is any
/// index value, and a fold that materialised four billion lanes would only
/// exhaust memory: above this the unfolded value stays, meaning the same.
constexpr int64_t kMaxFoldedSIMDLanes = 1 << 16;

/// A builtin constant seen as a SIMD constant of `type`.
std::optional<TypedAttr> foldCastFromBuiltin(TypedAttr arg, SIMDType type);
/// A splat of `operand` (whose constant value is `constant` when known).
std::optional<TypedAttr> foldSIMDSplat(TypedAttr operand, TypedAttr constant,
                                       SIMDType type);

/// The SIMD type of constant size and DType matching a builtin type.
SIMDType getSIMDTypeForBuiltinType(Type builtin);
/// A builtin-typed value made a SIMD value of `size` elements.
TypedAttr castBuiltinValueToSIMD(TypedAttr value, TypedAttr size);
/// Every element of `type` holding `value` (bits, not a converted number).
TypedAttr makeSIMDSplatFromInteger(uint64_t value, SIMDType type);
/// A value of a SIMD type of constant size and DType folded to the
/// corresponding builtin constant; nothing for any other value.
std::optional<TypedAttr> castToBuiltinInferred(TypedAttr value);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSIMDCASTS_H
