//===- ZADODataLayout.h - Sizes and alignments of zado types --------------===//
//
// How many bytes a value of a zado type takes on a target and where it must
// start. The interpreter's memory images and the lowering place struct fields
// and variant discriminants with the same layouts, so they are computed here
// once.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODATALAYOUT_H
#define ZADO_DIALECTS_ZADO_ZADODATALAYOUT_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <optional>

namespace V {
class TargetInfoAttr;
} // namespace V

namespace V::ZADO {

/// Where the fields of a struct go. Each field starts at the next multiple of
/// its alignment after the previous field's allocation size.
struct StructLayout {
  ::llvm::SmallVector<uint64_t> fieldOffsets;
  uint64_t size = 0;
  /// Absent while the explicit alignment is not a positive power of two.
  std::optional<uint64_t> alignment;
};

/// Places \p fieldTypes one after another; the alignment is the largest
/// field alignment. Absent when a field has no size or no alignment. Struct
/// layouts and struct memory images both place their fields with it.
std::optional<StructLayout> getFieldsLayout(::llvm::ArrayRef<::mlir::Type> fieldTypes,
                                            const TargetInfoAttr &target);

/// The layout of a struct whose field list is concrete and whose every field
/// has a size and an alignment; absent otherwise.
std::optional<StructLayout> getStructLayout(StructType type,
                                            const TargetInfoAttr &target);

/// Where the parts of a variant go: the payload at offset 0, the
/// discriminant at `discriminantOffset`.
struct VariantLayout {
  uint64_t payloadSize = 0;
  unsigned discriminantBits = 8;
  uint64_t discriminantOffset = 0;
  uint64_t size = 0;
  uint64_t alignment = 1;
};

std::optional<VariantLayout> getVariantLayout(VariantType type,
                                              const TargetInfoAttr &target);

/// The discriminant width of a variant of `numAlternatives`: 8, 16 or 32.
unsigned getVariantDiscriminantBitWidth(uint64_t numAlternatives);

/// The bytes of a SIMD value of constant size and DType; absent otherwise.
std::optional<uint64_t> getSIMDByteSize(SIMDType type,
                                        const TargetInfoAttr &target);

/// Whether values of `type` are empty whatever the target: `!zado.none`, and
/// a struct with a literal empty field list that is not memory-only.
bool isTriviallyEmptyType(::mlir::Type type);

/// Attaches the data-layout models of the zado types.
void registerZADODataLayoutModels(::mlir::MLIRContext *context);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADODATALAYOUT_H
