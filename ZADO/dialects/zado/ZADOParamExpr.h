//===- ZADOParamExpr.h - Building operator expressions --------------------===//
//
// Operator expressions over parameters are built only through these
// functions, which verify, fold and simplify, so that equal expressions end
// up as the same uniqued attribute.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMEXPR_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMEXPR_H

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

class ParamDepthShifter;

/// The entry of all operator simplification: returns the canonical form of
/// `opcode` applied to `operands` with result type `type`. Never fails.
/// An `apply` reads its callee's result type one scope further out, through
/// \p outward when given (a shift by -1 that the caller keeps across calls,
/// so that a type shifted once is not walked again), else through a shift
/// made for the call.
TypedAttr simplifyParamOperator(::mlir::MLIRContext *context, POC opcode,
                                ::llvm::ArrayRef<TypedAttr> operands,
                                Type type,
                                ParamDepthShifter *outward = nullptr);

/// ParamOperatorAttr::verify of `apply` (`apply_result_slot` with
/// \p resultSlot) over `operands` of type `type`, reading the callee's types
/// one scope further out through \p outward, a shift by -1 that the caller
/// keeps across calls.
::mlir::LogicalResult
verifyApplyOperands(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
                    bool resultSlot, ::llvm::ArrayRef<TypedAttr> operands,
                    Type type, ParamDepthShifter &outward);

/// The value of the define `name` in `env` as `requestedType` (index or
/// string), or, for any other type, whether it is defined.
::V::ErrorOr<TypedAttr> evaluateGetEnv(EnvAttr env, ::llvm::StringRef name,
                                       Type requestedType);

/// Whether a feature string ("+a,-b,...") enables `name`.
bool targetFeaturesContain(::llvm::StringRef features, ::llvm::StringRef name);
/// The index width of a target: its index_bit_width, else its pointer width.
int64_t getEffectiveIndexBitWidth(::V::TargetInfoAttr target);

/// Logical negation (exclusive-or with true) of an i1 or SIMD bool value.
TypedAttr buildLogicalNot(TypedAttr value);
/// Arithmetic negation (multiplication by -1).
TypedAttr buildArithmeticNegation(TypedAttr value);

/// The constant -1 of an integer, float or SIMD type; null for other types.
TypedAttr getMinusOne(Type type);
/// The constant true of an i1 or SIMD bool type; null for other types.
TypedAttr getTrueConstant(Type type);

/// The operand of a `rebind` expression (sugar stripped), else `value`.
TypedAttr stripRebindOperator(TypedAttr value);

/// Whether `opcode` is one the text syntax can name.
bool isAssignedPOC(uint32_t opcode);

/// The value inside any sugar wrappers.
TypedAttr stripSugar(TypedAttr value);

/// A builtin-typed value as a value of the SIMD type; folds constants and
/// casts back from that type.
TypedAttr toSIMDForm(TypedAttr value, SIMDType type);
/// A value converted to `type`; folds SIMD constants and casts from it.
TypedAttr castParamToType(TypedAttr value, Type type);
/// As castParamToType, but null when no cast converts the value to `type`
/// (a SIMD value and a SIMD type of another shape).
TypedAttr tryCastParamToType(TypedAttr value, Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMEXPR_H
