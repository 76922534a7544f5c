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

V::TypeLayout V::getTypeLayout(const TargetInfoAttr &target, mlir::Type type) {
  if (auto layout = llvm::dyn_cast<DataLayoutInterface>(type))
    return layout.getByteSizeAndAlignment(target);
  return {};
}

std::optional<uint64_t> V::getAllocSize(const TypeLayout &layout) {
  if (!layout.size || !layout.alignment)
    return std::nullopt;
  // Models promise a non-zero alignment; a zero one would only come from a
  // broken model, and then the size itself is the best answer.
  if (*layout.size == 0 || *layout.alignment == 0)
    return *layout.size;
  return ((*layout.size - 1) / *layout.alignment + 1) * *layout.alignment;
}

std::optional<uint64_t> V::getTypeAllocSize(const TargetInfoAttr &target,
                                            mlir::Type type) {
  return getAllocSize(getTypeLayout(target, type));
}
