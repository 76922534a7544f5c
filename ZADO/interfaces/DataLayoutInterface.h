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
} // namespace V

#include "ZADO/interfaces/DataLayoutInterface.h.inc"

namespace V {

/// The size in bytes of \p type on \p target; empty without a model.
std::optional<uint64_t> getTypeByteSize(const TargetInfoAttr &target, mlir::Type type);
/// The ABI alignment in bytes of \p type on \p target; empty without a model.
std::optional<uint64_t> getTypeAlignment(const TargetInfoAttr &target, mlir::Type type);
/// The size rounded up to the alignment: the stride of the type in arrays.
std::optional<uint64_t> getTypeAllocSize(const TargetInfoAttr &target, mlir::Type type);

} // namespace V

#endif // ZADO_INTERFACES_DATALAYOUTINTERFACE_H
