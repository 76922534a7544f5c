//===- POPFolds.h - Folding pop operations over constants -------*- C++ -*-===//
//
// The lane rules of the pop operations on SIMD constants. One set of rules
// serves the operations' folders, the compile-time interpreters and the
// builders of the SIMD expression attributes, so that all three compute the
// same lanes. Every folder declines silently: a null result means "not
// folded", never an error.
//
// Index-like lanes (index, uindex, address) have the target's width. A
// folder given a target computes them at its index width; a folder without
// one computes each lane at 64 and at 32 bits and accepts it only when both
// agree, so that a folded value is right for either target.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPFOLDS_H
#define ZADO_DIALECTS_POP_POPFOLDS_H

#include "ZADO/dialects/pop/POPDialect.h"

#include "llvm/ADT/APSInt.h"
#include "llvm/ADT/FloatingPointMode.h"

#include <optional>

namespace V::ZADO::POP {

/// The index width of a target: its index_bit_width, else its pointer
/// width; nothing without a target.
std::optional<unsigned> getIndexBitWidth(::V::TargetInfoAttr target);

/// The constant as a plain SIMD constant; null for anything else (sugar
/// included).
SIMDAttr asSIMDConstant(::mlir::Attribute constant);
/// A constant of \p type holding \p lane in every lane; null when the
/// type's size or DType is not a constant, the lane is of another DType,
/// or there are more lanes than a fold writes out.
SIMDAttr splatLane(const SIMDElementValue &lane, SIMDType type);

//===----------------------------------------------------------------------===//
// Element-wise arithmetic
//===----------------------------------------------------------------------===//

/// Negation; bool lanes are negated logically (the attribute's rule).
SIMDAttr foldNeg(::mlir::Attribute operand);
/// Rounding to an integral value in `mode`; non-float lanes unchanged.
SIMDAttr foldToIntegral(::mlir::Attribute operand, ::llvm::RoundingMode mode);
/// Rounding to nearest, ties to even. A non-float constant is given back as
/// passed in; sugar around a constant is looked through.
::mlir::Attribute foldRound(::mlir::Attribute operand);
/// Absolute value. Unsigned and bool constants are given back unchanged;
/// with a target, index lanes are computed at its index width.
::mlir::Attribute foldAbs(::mlir::Attribute operand, ::V::TargetInfoAttr target);

enum class BinaryLaneOp { Add, Sub, Mul, Max, Min, And, Or, Xor };
/// A lane-wise binary operation of two constants of one type. `boolAsXor`
/// lets subtraction of bool lanes be their exclusive or.
SIMDAttr foldBinary(BinaryLaneOp op, ::mlir::Attribute lhs,
                    ::mlir::Attribute rhs, bool boolAsXor = false);
/// a * b + c, fused for float lanes.
SIMDAttr foldFMA(::mlir::Attribute a, ::mlir::Attribute b, ::mlir::Attribute c);

enum class DivisionLaneOp { Div, Rem, FloorDiv, Shl, Shr };
/// Division, remainder and shifts; a zero divisor or a shift amount of the
/// lane width or more in any lane declines the whole fold.
SIMDAttr foldDivision(DivisionLaneOp op, ::mlir::Attribute lhs,
                      ::mlir::Attribute rhs, ::V::TargetInfoAttr target);

/// The or (and) of all lanes, as a one-lane constant; the operand itself for
/// a one-lane type. Float lanes are not reduced.
::mlir::Attribute foldReduce(bool isOr, ::mlir::Attribute vector,
                             ::mlir::Type vectorType);

//===----------------------------------------------------------------------===//
// Conversions
//===----------------------------------------------------------------------===//

/// Converts a constant lane by lane to the DType of `resultType`; with no
/// index width, index-like lanes convert only when a 32- and a 64-bit index
/// agree. A non-constant value is given back when `inputType` is already
/// `resultType`.
::mlir::Attribute castSIMDConstant(::mlir::TypedAttr value, ::mlir::Type resultType,
                                   ::mlir::Type inputType,
                                   std::optional<unsigned> indexWidth);

/// Reinterprets the bits of a constant as `resultType`; lanes are regrouped
/// in the target's byte order (little-endian without a target).
SIMDAttr bitcastSIMDConstant(::mlir::Type resultType, ::mlir::Type inputType,
                             ::V::TargetInfoAttr target,
                             ::mlir::Attribute constant);

/// Why a SIMD result type cannot be built at compile time, or success.
::V::ErrorOrSuccess checkConcreteSIMDType(::mlir::Type type);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPFOLDS_H
