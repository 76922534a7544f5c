//===- ZADOSimplifyInternal.h - Steps of operator simplification ----------===//
//
// The families of `simplifyParamOperator` live in their own files; these are
// the lane helpers they share and the entry point of each family. Each entry
// point takes the operands already in SIMD form and gives the simplified
// expression, or null to leave the operator as it is.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSIMPLIFYINTERNAL_H
#define ZADO_DIALECTS_ZADO_ZADOSIMPLIFYINTERNAL_H

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

namespace V::ZADO::simplify {

using OperandList = ::llvm::SmallVector<::mlir::TypedAttr, 4>;

enum class LaneClass { Integer, Float, Bool, IndexLike, Other };
enum class DivKind { Trunc, Ceil, Floor };

template <typename Pred>
bool allLanes(SIMDAttr constant, Pred pred) {
  std::optional<uint8_t> code = constant.getType().getConstantDType();
  if (!code)
    return false;
  return ::llvm::all_of(constant.getElements(), [&](const SIMDElementValue &e) {
    return pred(DType(*code), e.payload);
  });
}

LaneClass classify(DType dtype);

SIMDAttr getSplatOf(SIMDType type, const ::llvm::APInt &lane);

SIMDAttr asConstant(TypedAttr value);

using LaneZipFn = ::llvm::function_ref<std::optional<::llvm::APInt>(
    DType, const SIMDElementValue &, const SIMDElementValue &)>;
/// The constant of `left`'s type whose lanes `lane` makes from those of
/// `left` and `right` in turn; null when the element type is not known, the
/// lane counts differ or a lane does not fold.
SIMDAttr zipConstantLanes(SIMDAttr left, SIMDAttr right, LaneZipFn lane);

bool isZeroLane(DType dtype, const ::llvm::APInt &lane);

bool isOneLane(DType dtype, const ::llvm::APInt &lane);

void flatten(OperandList &operands, POC opcode);

void sortOperands(OperandList &operands);

TypedAttr simplifyAdd(::mlir::MLIRContext *context, OperandList &operands,
                      SIMDType workType);

TypedAttr simplifyMul(::mlir::MLIRContext *context, OperandList &operands,
                      POC opcode, SIMDType workType);

/// Keeps the first occurrence of every attribute.
void removeDuplicateOperands(OperandList &operands);

/// Whether a lane is the largest (or smallest) value of its width under the
/// signedness of its kind.
bool isExtremeLane(const SIMDElementValue &lane, bool largest);

TypedAttr simplifyLogic(::mlir::MLIRContext *context, OperandList &operands,
                        POC opcode, SIMDType workType);

bool isIntegral(std::optional<uint8_t> code);

bool allLanesValue(SIMDAttr constant, uint64_t value);

TypedAttr simplifyMin(::mlir::MLIRContext *context, OperandList &operands);

TypedAttr simplifyShl(::mlir::MLIRContext *context, OperandList &operands,
                      SIMDType workType);

TypedAttr simplifyShr(OperandList &operands);

TypedAttr simplifyDivision(::mlir::MLIRContext *context, OperandList &operands,
                           DivKind kind, SIMDType workType);

TypedAttr simplifyRem(OperandList &operands);

SIMDAttr boolSplat(::mlir::MLIRContext *context, int64_t width, bool value);

TypedAttr simplifyEq(OperandList &operands);

TypedAttr simplifyLtLe(::mlir::MLIRContext *context, OperandList &operands,
                       POC opcode);

TypedAttr simplifyIn(::mlir::MLIRContext *context, OperandList &operands,
                     Type resultType);

} // namespace V::ZADO::simplify

#endif // ZADO_DIALECTS_ZADO_ZADOSIMPLIFYINTERNAL_H
