//===- ZADOStructLayout.cpp - Field offsets of compile-time structs -------===//
//
// Reflection asks at which byte offset a field of a struct lies for a target.
// The answer is the natural layout: each earlier field placed at its
// alignment and taking its allocation size. Only the fields before the one
// asked and that field's own alignment matter.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrModels.h"

#include "ZADO/interfaces/DataLayoutInterface.h"

using namespace mlir;

namespace V::ZADO {

/// `offset` rounded up to a multiple of `alignment` (0 stays 0).
static uint64_t alignTo(uint64_t offset, uint64_t alignment) {
  if (offset == 0 || alignment == 0)
    return offset;
  return ((offset - 1) / alignment + 1) * alignment;
}

std::optional<uint64_t> computeStructFieldOffset(ArrayRef<Type> fieldTypes,
                                                 int64_t index,
                                                 TypeLayoutQuery alignmentOf,
                                                 TypeLayoutQuery allocSizeOf,
                                                 FailureReporter report) {
  if (index < 0 || uint64_t(index) >= fieldTypes.size()) {
    report("field index " + Twine(index) +
           " is out of bounds for struct with " + Twine(fieldTypes.size()) +
           " fields");
    return std::nullopt;
  }
  uint64_t end = 0;
  for (Type field : fieldTypes.take_front(index)) {
    std::optional<uint64_t> alignment = alignmentOf(field);
    std::optional<uint64_t> size = allocSizeOf(field);
    if (!alignment || !size) {
      report("could not determine size or alignment for field type");
      return std::nullopt;
    }
    end = alignTo(end, *alignment) + *size;
  }
  std::optional<uint64_t> alignment = alignmentOf(fieldTypes[index]);
  if (!alignment) {
    report("could not determine alignment for field type");
    return std::nullopt;
  }
  return alignTo(end, *alignment);
}

std::optional<uint64_t> computeStructFieldOffset(ArrayRef<Type> fieldTypes,
                                                 int64_t index,
                                                 const TargetInfoAttr &target,
                                                 FailureReporter report) {
  return computeStructFieldOffset(
      fieldTypes, index,
      [&](Type type) { return ::V::getTypeAlignment(target, type); },
      [&](Type type) { return ::V::getTypeAllocSize(target, type); }, report);
}

} // namespace V::ZADO
