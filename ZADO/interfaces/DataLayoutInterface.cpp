//===- DataLayoutInterface.cpp - Type sizes and alignments for a target ---===//
//
// The queries look the interface up on the type and answer empty when the
// type has no model, so that callers need no special case for foreign types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interfaces/DataLayoutInterface.h"

#include "ZADO/interfaces/DataLayoutInterface.cpp.inc"

std::optional<uint64_t> V::getTypeByteSize(const TargetInfoAttr &target,
                                           mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return layout.getByteSize(target);
  return std::nullopt;
}

std::optional<uint64_t> V::getTypeAlignment(const TargetInfoAttr &target,
                                            mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return layout.getAlignment(target);
  return std::nullopt;
}

std::optional<uint64_t> V::getTypeAllocSize(const TargetInfoAttr &target,
                                            mlir::Type type) {
  std::optional<uint64_t> size = getTypeByteSize(target, type);
  std::optional<uint64_t> alignment = getTypeAlignment(target, type);
  if (!size || !alignment)
    return std::nullopt;
  // Models promise a non-zero alignment; a zero one would only come from a
  // broken model, and then the size itself is the best answer.
  if (*size == 0 || *alignment == 0)
    return *size;
  return ((*size - 1) / *alignment + 1) * *alignment;
}
