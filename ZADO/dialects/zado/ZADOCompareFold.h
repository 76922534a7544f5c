//===- ZADOCompareFold.h - Folding comparisons of SIMD values -*- C++ -*-===//
//
// The fold of a comparison of two SIMD operands under a `CmpPredicate`, used
// by the comparison operation's folder, the interpreter and the simplifier,
// and the adaptor that interprets an operation by running its folder.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCOMPAREFOLD_H
#define ZADO_DIALECTS_ZADO_ZADOCOMPAREFOLD_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/IR/Value.h"
#include "llvm/ADT/APSInt.h"

namespace V::ZADO {

/// What a folder gives: nothing, a constant, or one of the operands. An
/// operand is given as its SSA value when the folder was handed the operand
/// values (with its constant, if it has one), else as its attribute.
struct FoldResult {
  enum class Kind { None, Constant, Operand };

  static FoldResult none() { return {}; }
  static FoldResult constant(::mlir::Attribute value) {
    return {Kind::Constant, value, {}};
  }
  static FoldResult operand(::mlir::Value value, ::mlir::Attribute attr) {
    return {Kind::Operand, attr, value};
  }

  Kind kind = Kind::None;
  /// The constant, or the operand's constant value (possibly null).
  ::mlir::Attribute attr;
  /// The operand's SSA value, when the folder had operand values.
  ::mlir::Value value;
};

/// Folds `lhs <predicate> rhs` for SIMD operands. `operandAttrs` holds the
/// operands' constant values (null for none); `operandValues` their SSA
/// values or nothing. Without a target, index-like lanes fold only when a
/// 32- and a 64-bit index give the same answer; with one, they are compared
/// at its index width.
FoldResult foldCompareSIMD(CmpPredicate predicate, ::V::TargetInfoAttr target,
                           ::llvm::ArrayRef<::mlir::Attribute> operandAttrs,
                           ::mlir::ValueRange operandValues);

/// The lane-wise comparison of two SIMD constants (or of a non-float value
/// with itself) as a bool SIMD constant, without a target; null otherwise.
SIMDAttr foldCompareSIMD(CmpPredicate predicate, TypedAttr lhs, TypedAttr rhs);

/// Compares two integers by `predicate`: `eq`/`ne` by bit pattern, the
/// orderings unsigned when `lhs` is unsigned.
bool compareAPSIntByPredicate(CmpPredicate predicate, const ::llvm::APSInt &lhs,
                              const ::llvm::APSInt &rhs);

/// Whether every element has the same kind and value (narrower values
/// zero-extended); true for zero or one element.
bool isUniformElementList(::llvm::ArrayRef<SIMDElementValue> elements);

/// 0 <= x and x >= 0 (all true), 0 > x and x < 0 (all false) over `width`
/// lanes of the unsigned `dtype`, where exactly one of `lhs` and `rhs` is a
/// constant (the other null); null when it does not fold.
SIMDAttr foldCompareUnsignedWithZero(CmpPredicate predicate,
                                     ::mlir::MLIRContext *context,
                                     int64_t width, DType dtype, SIMDAttr lhs,
                                     SIMDAttr rhs);

/// A folder as the interpreter runs it: the operation, the interpreter's
/// target (possibly null) and the operand values.
using InterpreterFoldFn = ::llvm::function_ref<FoldResult(
    ::mlir::Operation *, ::V::TargetInfoAttr,
    ::llvm::ArrayRef<::mlir::Attribute>)>;

/// Interprets `op` through its folder: the folded attribute becomes the
/// operation's single result; a fold that gives nothing, or only an SSA
/// value, fails with "failed to interpret " and the operation's name.
::V::InterpretResult
interpretWithFoldFunction(::mlir::Operation *op,
                          ::llvm::ArrayRef<::mlir::Attribute> operandAttrs,
                          ::V::InterpreterBase &interpreter, InterpreterFoldFn fold);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCOMPAREFOLD_H
