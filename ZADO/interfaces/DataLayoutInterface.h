//===- DataLayoutInterface.h - Type sizes and alignments for a target -*- C++ -*-===//
//
// The type interface through which every stage asks how many bytes a type
// takes and how it is aligned for a target, and the free functions that ask
// it. The target description itself is defined by the V dialect; the
// interface only passes it through, so a declaration suffices here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_DATALAYOUTINTERFACE_H
#define ZADO_INTERFACES_DATALAYOUTINTERFACE_H

#include "mlir/IR/Types.h"

#include <cstdint>
#include <optional>

namespace V {
class TargetInfoAttr;

/// A type's size and ABI alignment in bytes; either is empty where the type
/// has none.
struct TypeLayout {
  std::optional<uint64_t> size;
  std::optional<uint64_t> alignment;
};
} // namespace V

#include "ZADO/interfaces/DataLayoutInterface.h.inc"

namespace V {

/// The size in bytes of \p type on \p target; empty without a model.
std::optional<uint64_t> getTypeByteSize(const TargetInfoAttr &target, mlir::Type type);
/// The ABI alignment in bytes of \p type on \p target; empty without a model.
std::optional<uint64_t> getTypeAlignment(const TargetInfoAttr &target, mlir::Type type);
/// The size and ABI alignment of \p type on \p target; both empty without a
/// model.
TypeLayout getTypeLayout(const TargetInfoAttr &target, mlir::Type type);
/// The size rounded up to the alignment: the stride of the type in arrays.
std::optional<uint64_t> getTypeAllocSize(const TargetInfoAttr &target, mlir::Type type);
/// The stride of a type of layout \p layout, as getTypeAllocSize gives it.
std::optional<uint64_t> getAllocSize(const TypeLayout &layout);

} // namespace V

#endif // ZADO_INTERFACES_DATALAYOUTINTERFACE_H
