//===- LLVMLayout.h - Layouts of LLVM types and target helpers -*- C++ -*-===//
//
// What every lowering to the LLVM dialect asks of a target: the size and ABI
// alignment of an LLVM-dialect type under the target's own data layout, the
// LLVM element type of a DType, the target-CPU entries of a new function, and
// a few rewriting helpers that the call lowerings share. Sizes follow the
// data-layout record of the target description, not LLVM's DataLayout, so
// that they agree with the sizes the earlier stages computed.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_LLVMLAYOUT_H
#define ZADO_LOWERING_LLVMLAYOUT_H

#include "ZADO/dialects/target/VDialect.h"

#include "llvm/ADT/ArrayRef.h"

#include <optional>

namespace mlir {
class ArrayAttr;
class Operation;
class RewriterBase;
class Value;
} // namespace mlir

namespace V::ZADO {

/// The text of the error reported for a type the layout queries cannot
/// measure (an LLVM token, a scalable vector, an array too large to count).
constexpr llvm::StringLiteral kUnsupportedLLVMTypeMessage =
    "unsupported LLVM dialect type";

/// The target description of the module enclosing \p op, checked for what
/// the lowering relies on; null after an error at \p op, also when the
/// module has no target description at all.
TargetInfoAttr findLoweringTarget(mlir::Operation *op);

/// The ABI alignment in bytes of a type and the scalar type that carries it
/// (null for a struct without members).
struct ABIAlignment {
  uint64_t bytes = 1;
  mlir::Type carrier;
};

/// The size in bits of an LLVM-dialect type; empty for a type outside the
/// measurable set (see kUnsupportedLLVMTypeMessage) or one whose size does
/// not fit in 64 bits.
std::optional<uint64_t> getTypeSizeInBits(TargetInfoAttr target,
                                          mlir::Type type);
/// The size in whole bytes (bits rounded up).
std::optional<uint64_t> getTypeSizeInBytes(TargetInfoAttr target,
                                           mlir::Type type);
/// The ABI alignment of an LLVM-dialect type and its carrier; empty outside
/// the measurable set.
std::optional<ABIAlignment> getTypeABIAlignment(TargetInfoAttr target,
                                                mlir::Type type);

/// The LLVM element type of a DType: i1 for bool, !llvm.ptr for address, the
/// index integer for index and uindex, signless integers, the float types the
/// LLVM dialect has, and i8/i4 storage for the narrow float kinds; null for
/// every other code.
mlir::Type convertDTypeToLLVMType(mlir::MLIRContext *context, uint8_t dtype,
                                  unsigned indexBitWidth);
/// The six 8-bit float kinds.
bool isFloat8Type(mlir::Type type);
/// 4 for f4E2M1FN, 8 for a float8 kind: the integer width that carries them.
std::optional<unsigned> getNarrowFloatStorageWidth(mlir::Type type);

/// \p existing (which may be null) followed by ["target-cpu", arch],
/// ["target-features", features] and, when set, ["tune-cpu", tune_cpu].
mlir::ArrayAttr addTargetPassthrough(mlir::MLIRContext *context,
                                     TargetInfoAttr target,
                                     mlir::ArrayAttr existing);

/// Whether a new call \p op gets the `contract` fast-math flag: its single
/// result is a float, a vector of floats, an array of those, or a struct of
/// one repeated such type.
bool isFPMathResult(mlir::Operation *op);

/// NVPTX target whose arch, or the arch without its trailing 'a's, is one of
/// \p arches.
bool isNVPTXArchIn(TargetInfoAttr target, llvm::ArrayRef<llvm::StringRef> arches);
/// AMDGPU target whose arch is one of \p arches.
bool isAMDGPUArchIn(TargetInfoAttr target, llvm::ArrayRef<llvm::StringRef> arches);
/// An NVPTX arch with native float8 conversions.
bool isNVPTXFloat8Arch(TargetInfoAttr target);

/// Skips a round trip A -> B -> A of single-operand unrealized conversion
/// casts.
mlir::Value lookThroughCastPairs(mlir::Value value);
/// Replaces \p oldOp by the results of \p newOp; when \p oldOp has several
/// results, \p newOp returns them packed in one struct, unpacked here with
/// one llvm.extractvalue each.
void replaceOpWithUnpackedResults(mlir::RewriterBase &rewriter,
                                  mlir::Operation *oldOp,
                                  mlir::Operation *newOp);

} // namespace V::ZADO

#endif // ZADO_LOWERING_LLVMLAYOUT_H
