//===- InterpreterBase.h - The compile-time interpreter's memory state -*- C++ -*-===//
//
// Every compile-time interpreter owns one simulated, byte-addressed memory:
// four spaces cut out of a private address range, the table of symbolic slots
// that stands for values without a byte form, and the arena that holds the
// bytes of every owned blob. This header holds that state; the operations on
// it are in InterpreterMemory.h.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPRETERBASE_H
#define ZADO_INTERPRETER_INTERPRETERBASE_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Allocator.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace V {

namespace InterpreterMemory {

/// One bit per byte offset of a blob. Small blobs keep their bits inline;
/// only blobs that ever held a pointer or a symbolic slot index get one.
class OffsetBitSet {
public:
  explicit OffsetBitSet(uint64_t size) : numBits(size) {
    words.assign((size + 63) / 64, 0);
  }

  uint64_t size() const { return numBits; }
  bool test(uint64_t offset) const {
    return offset < numBits && (words[offset / 64] >> (offset % 64)) & 1;
  }
  void set(uint64_t offset) {
    if (offset < numBits)
      words[offset / 64] |= uint64_t(1) << (offset % 64);
  }
  /// Clears the bits of [begin, end), clamped to the set.
  void reset(uint64_t begin, uint64_t end);
  /// Whether any bit of [begin, end) is set, clamped to the set.
  bool any(uint64_t begin, uint64_t end) const;
  /// The first set bit at or after \p offset, or size() when there is none.
  uint64_t findNext(uint64_t offset) const;

private:
  llvm::SmallVector<uint64_t, 6> words;
  uint64_t numBits;
};

/// One allocation inside a space.
struct Blob {
  enum class Storage : uint8_t {
    /// Bytes taken from the interpreter's arena: readable and writable.
    Owned,
    /// The read-only bytes of a memory handle (constants, frozen globals).
    Handle,
    /// Freed for the last time: no bytes any more.
    Released,
  };

  int64_t start = 0;
  uint64_t size = 0;
  uint64_t alignment = 1;
  uint32_t addressSpace = 0;
  Storage storage = Storage::Owned;
  /// The owned bytes, or the handle's bytes (never written through).
  uint8_t *bytes = nullptr;
  /// The backing handle while the storage is Handle.
  MemoryHandleAttr handle;
  /// 1 after allocation, 0 after import; a free that takes it from 1 to 0
  /// releases the blob.
  int64_t referenceCount = 1;
  /// Set bits mark the first byte of a stored pointer.
  std::optional<OffsetBitSet> pointerRegions;
  /// Set bits mark the first byte of a stored symbolic slot index.
  std::optional<OffsetBitSet> symbolReferences;

  bool isOwned() const { return storage == Storage::Owned; }
  bool isReleased() const { return storage == Storage::Released; }
};

/// A fixed address range holding blobs in increasing address order.
/// Allocation only appends, so the list stays sorted.
struct Space {
  MemoryKind kind = MemoryKind::heap;
  int64_t firstAddress = 0;
  /// Exclusive.
  int64_t endAddress = 0;
  std::vector<Blob> blobs;

  bool contains(int64_t address) const {
    return address >= firstAddress && address < endAddress;
  }
};

} // namespace InterpreterMemory

/// The interpreter of compile-time code, as far as its memory goes. The
/// interpreters derive from it and supply the frame bookkeeping that stack
/// allocation and resets need.
class InterpreterBase {
public:
  /// The context is the target's.
  explicit InterpreterBase(TargetInfoAttr target);
  /// \p target may be null: operations that need the target model then fail
  /// with their own messages.
  InterpreterBase(mlir::MLIRContext *context, TargetInfoAttr target);
  virtual ~InterpreterBase();

  InterpreterBase(const InterpreterBase &) = delete;
  InterpreterBase &operator=(const InterpreterBase &) = delete;

  mlir::MLIRContext *getContext() const { return context; }
  TargetInfoAttr getTarget() const { return target; }

  /// P: the size in bits of pointers of address space 0 (0 without target).
  unsigned getPointerBitWidth() const { return pointerBits; }
  /// B: the size in bytes of those pointers.
  unsigned getPointerByteSize() const { return (pointerBits + 7) / 8; }
  /// The width of `index` values in memory: the target's index width, else P.
  unsigned getIndexBitWidth() const;

  InterpreterMemory::Space &getSpace(MemoryKind kind);
  const InterpreterMemory::Space &getSpace(MemoryKind kind) const;

  std::vector<mlir::TypedAttr> &getSymbolicSlots() { return symbolicSlots; }
  const std::vector<mlir::TypedAttr> &getSymbolicSlots() const {
    return symbolicSlots;
  }

  /// Takes \p size bytes for an owned blob from the arena. The bytes never
  /// move and live as long as the interpreter.
  uint8_t *allocateBlobBytes(uint64_t size, uint64_t alignment);

  /// Drops every frame, every blob of the four spaces and every symbolic
  /// slot. The arena keeps its bytes.
  void resetMemory();

  /// One more stack blob belongs to the innermost frame.
  virtual void noteStackAllocation() = 0;
  /// Drops every frame.
  virtual void resetFrames() = 0;

private:
  mlir::MLIRContext *context;
  TargetInfoAttr target;
  InterpreterMemory::Space heapSpace;
  InterpreterMemory::Space stackSpace;
  InterpreterMemory::Space constGlobalSpace;
  InterpreterMemory::Space persistentSpace;
  std::vector<mlir::TypedAttr> symbolicSlots;
  llvm::BumpPtrAllocator blobArena;
  unsigned pointerBits = 0;
};

} // namespace V

#endif // ZADO_INTERPRETER_INTERPRETERBASE_H
