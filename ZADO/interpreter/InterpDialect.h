//===- InterpDialect.h - The interp dialect and its attributes --*- C++ -*-===//
//
// The interp dialect holds the interpreter's pointers and memory snapshots as
// attributes. Including this header gives the dialect, every interp attribute
// class and the plain values they carry (memory handles, memory kinds and
// pointer regions).
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPDIALECT_H
#define ZADO_INTERPRETER_INTERPDIALECT_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/Hashing.h"

#include <cstdint>
#include <optional>

namespace V {

using ::mlir::TypedAttr;

/// The four memory spaces of the interpreter; the numbers are stored in
/// bytecode.
enum class MemoryKind : uint8_t {
  heap = 0,
  stack = 1,
  const_global = 2,
  persistent = 3,
};

/// The largest value of MemoryKind.
constexpr uint64_t kMaxMemoryKind = 3;

/// The keyword of a memory kind ("heap", "stack", "const_global",
/// "persistent").
llvm::StringRef stringifyMemoryKind(MemoryKind kind);
/// The kind a keyword selects: every keyword other than the three named
/// spaces selects the heap.
MemoryKind symbolizeMemoryKind(llvm::StringRef keyword);

/// The contents of a memory handle attribute. Inside an attribute, `bytes`
/// lives in the context's allocator.
struct MemoryHandle {
  /// Required alignment of the bytes, in bytes; at least 1.
  uint64_t alignment = 1;
  llvm::ArrayRef<char> bytes;
  /// The bytes are text (printed as an escaped string, not hexadecimal).
  bool isString = false;

  bool operator==(const MemoryHandle &other) const {
    return alignment == other.alignment && isString == other.isString &&
           bytes == other.bytes;
  }
  bool operator!=(const MemoryHandle &other) const { return !(*this == other); }
};

inline llvm::hash_code hash_value(const MemoryHandle &handle) {
  return llvm::hash_combine(
      handle.alignment, handle.isString,
      llvm::hash_combine_range(handle.bytes.begin(), handle.bytes.end()));
}

/// One pointer stored inside a memory blob: the pointer-sized slot at `offset`
/// points to byte `targetOffset` of blob `blobIndex` of the same memory space.
struct PointerRegion {
  int64_t offset = 0;
  int64_t blobIndex = 0;
  int64_t targetOffset = 0;

  bool operator==(const PointerRegion &other) const {
    return offset == other.offset && blobIndex == other.blobIndex &&
           targetOffset == other.targetOffset;
  }
  bool operator!=(const PointerRegion &other) const { return !(*this == other); }
};

inline llvm::hash_code hash_value(const PointerRegion &region) {
  return llvm::hash_combine(region.offset, region.blobIndex,
                            region.targetOffset);
}

/// The alignment at which the bytes of a handle are placed in the context:
/// the largest power of two not above the handle's alignment, bounded so that
/// no alignment asks the allocator for a huge padding.
constexpr uint64_t kMaxMemoryHandleStorageAlignment = uint64_t(1) << 16;

namespace detail {
/// Copies the bytes of \p handle into \p allocator (see above).
MemoryHandle copyMemoryHandle(mlir::StorageUniquer::StorageAllocator &allocator,
                              const MemoryHandle &handle);
} // namespace detail

} // namespace V

#include "ZADO/interpreter/InterpDialect.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/interpreter/InterpAttributes.h.inc"

#endif // ZADO_INTERPRETER_INTERPDIALECT_H
