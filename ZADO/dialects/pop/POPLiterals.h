//===- POPLiterals.h - Exact literal arithmetic -------------------*- C++ -*-===//
//
// Source literals keep their exact value until an element type is known:
// integers of unlimited width and rationals with four special values. These
// are the operations of the literal expression attributes and the
// conversions that give a literal its machine representation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPLITERALS_H
#define ZADO_DIALECTS_POP_POPLITERALS_H

#include "ZADO/dialects/pop/POPDialect.h"

#include "llvm/ADT/APFloat.h"

#include <optional>

namespace V::ZADO::POP {

/// Integer literal arithmetic stops at this many bits: a shift, power or
/// product whose result would be wider is not computed (the expression stays
/// unevaluated and says why), so literal arithmetic cannot exhaust memory.
inline constexpr unsigned kMaxIntLiteralBits = 1u << 16;

/// `lhs oper rhs` at minimal width; nothing when the result would exceed
/// kMaxIntLiteralBits.
std::optional<::llvm::APInt> evaluateIntLiteralBin(IntLiteralBinKind oper,
                                                   const ::llvm::APInt &lhs,
                                                   const ::llvm::APInt &rhs);
bool evaluateIntLiteralCmp(IntLiteralCmpPred pred, const ::llvm::APInt &lhs,
                           const ::llvm::APInt &rhs);

/// A float literal as a value: a kind and, for the normal kind, a rational.
struct FloatLiteralValue {
  FloatLiteralSpecialValues kind = FloatLiteralSpecialValues::normal;
  ::V::Rational value;

  static FloatLiteralValue of(FloatLiteralAttr attr);
  FloatLiteralAttr toAttr(::mlir::MLIRContext *context) const;
};

FloatLiteralValue evaluateFloatLiteralBin(FloatLiteralBinKind oper,
                                          const FloatLiteralValue &lhs,
                                          const FloatLiteralValue &rhs);
bool evaluateFloatLiteralCmp(FloatLiteralCmpPred pred,
                             const FloatLiteralValue &lhs,
                             const FloatLiteralValue &rhs);

/// The value of n/d correctly rounded (to nearest, ties to even) into the
/// float format of DType `code`; nothing for a format that cannot hold the
/// result (no zero, no negative values).
std::optional<::llvm::APFloat> roundRationalToFloat(const ::V::Rational &value,
                                                    uint8_t code);

/// The conversions of the two literal-convert attributes: the converted
/// constant, or the text that says why there is none.
::V::ErrorOr<::mlir::TypedAttr> convertIntLiteral(::mlir::TypedAttr input,
                                                  ::mlir::Type type);
::V::ErrorOr<::mlir::TypedAttr> convertFloatLiteral(::mlir::TypedAttr input,
                                                    ::mlir::Type type);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPLITERALS_H
