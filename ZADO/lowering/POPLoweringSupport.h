//===- POPLoweringSupport.h - Helpers of the pop pattern families -*- C++ -*-===//
//
// What several families of the function-level pop lowering share: the class
// of an element DType, fast-math flags on new operations, integer values of
// typed attributes, the one way of making stack memory, and what the
// function-level and module-level lowerings both need of intrinsic calls and
// Apple GPU casts. Included only by
// the lowering's own sources, which pull in the LLVM dialect anyway.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_POPLOWERINGSUPPORT_H
#define ZADO_LOWERING_POPLOWERINGSUPPORT_H

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"

#include <optional>

namespace V::ZADO {

class ZADOToLLVMTypeConverter;

/// How an element DType computes. `bool` and `uindex` compute as unsigned,
/// `index` as signed; `address`, `invalid`, complex and unknown kinds are
/// other.
enum class DTypeClass { Signed, Unsigned, Float, Other };

/// The class of the element DType of a SIMD type; other for anything else.
DTypeClass classifyDType(mlir::Type type);

inline bool isIntegral(DTypeClass kind) {
  return kind == DTypeClass::Signed || kind == DTypeClass::Unsigned;
}

/// Sets \p flags on an llvm operation that carries fast-math flags.
void setFastmath(mlir::Operation *op, mlir::LLVM::FastmathFlags flags);

/// The value of an integer attribute (index-typed properties after
/// elaboration); empty for a missing or non-integer attribute.
std::optional<int64_t> getIntegerValue(mlir::Attribute attr);
/// Whether an explicit alignment in bytes is 0 (none) or a power of two,
/// which is all LLVM accepts.
bool isValidAlignment(int64_t bytes);
/// Checks an explicit alignment in bytes (isValidAlignment); otherwise an
/// error at \p op.
mlir::LogicalResult checkAlignment(mlir::Operation *op, int64_t bytes);
/// Whether an optional boolean property is present and non-zero.
bool isSetFlag(mlir::Attribute attr);

/// An `llvm.inline_asm` in the AT&T dialect, without tail call, returning
/// \p resultType (null: nothing).
mlir::LLVM::InlineAsmOp
createInlineAsm(mlir::OpBuilder &builder, mlir::Location loc,
                mlir::Type resultType, mlir::ValueRange operands,
                llvm::StringRef assembly, llvm::StringRef constraints,
                bool hasSideEffects = false, bool isStackAligned = false,
                mlir::ArrayAttr operandAttrs = {});

/// A stack slot of \p count elements of \p elementType with its lifetime
/// markers (none without \p lifetimeMarkers), created where \p source
/// stands (\p alignment 0: none). Returns the slot's pointer, cast to
/// address space 0 when the target allocates elsewhere and \p source does
/// not ask for that address space.
mlir::Value createStackSlot(mlir::OpBuilder &builder, TargetInfoAttr target,
                            mlir::Type elementType, uint64_t count,
                            mlir::Operation *source, unsigned alignment,
                            bool lifetimeMarkers);

/// The values to pass to an intrinsic for \p operands (converted) of
/// \p sourceTypes: a ZADO struct goes as its fields in order, without the
/// padding members of its lowered form.
llvm::SmallVector<mlir::Value>
flattenIntrinsicOperands(mlir::OpBuilder &builder, mlir::Location loc,
                         const ZADOToLLVMTypeConverter &converter,
                         mlir::ValueRange operands, mlir::TypeRange sourceTypes);

/// Whether a cast from \p operand to \p result (SIMD types) must become an
/// AIR conversion on Apple GPUs: every cast of several lanes, between a float
/// and a non-float kind, and between floats except the scalar conversions
/// between f32 and the two 16-bit floats.
bool isAIRLegalCast(mlir::Type operand, mlir::Type result);

/// Reports a call whose callee \p function exists with another signature or
/// other attributes, with a note at the existing declaration.
mlir::LogicalResult emitConflictingDeclaration(mlir::Operation *op,
                                               mlir::LLVM::LLVMFuncOp function,
                                               llvm::StringRef message);

} // namespace V::ZADO

#endif // ZADO_LOWERING_POPLOWERINGSUPPORT_H
