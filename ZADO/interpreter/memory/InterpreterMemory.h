//===- InterpreterMemory.h - Operations on the interpreter's memory -*- C++ -*-===//
//
// Allocation, address translation and typed reads and writes of the
// interpreter's simulated memory. An address is a signed 64-bit integer; 0 is
// the null address and lies in no space. Every failure is returned as the
// error text of a V::ErrorOr; the memory is left as it was unless a function
// says otherwise.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_MEMORY_INTERPRETERMEMORY_H
#define ZADO_INTERPRETER_MEMORY_INTERPRETERMEMORY_H

#include "ZADO/interpreter/memory/InterpreterBase.h"
#include "ZADO/support/async/ErrorOr.h"

namespace V::InterpreterMemory {

/// What a write through getWritableAddress stores.
enum class WriteKind : uint8_t {
  /// Plain bytes.
  Data = 0,
  /// An interpreter address of pointer size; marks a pointer region.
  Pointer = 1,
  /// A pointer-size symbolic slot index; marks a symbol reference.
  Symbol = 2,
};

/// A blob and a byte offset into it. The blob pointer is only valid until the
/// next allocation in its space.
struct BlobOffset {
  Blob *blob;
  uint64_t offset;
};

//===----------------------------------------------------------------------===//
// Allocation
//===----------------------------------------------------------------------===//

/// Appends a blob to \p space at the next multiple of \p alignment after its
/// last blob, with reference count 1. Owned blobs get zero-filled bytes from
/// the arena; \p handle, when given, backs the blob instead.
ErrorOr<Blob *> placeBlob(InterpreterBase &interpreter, Space &space,
                          uint64_t size, uint64_t alignment,
                          uint32_t addressSpace, MemoryHandleAttr handle);
/// Places an owned, zero-filled blob in the space of \p kind, after the last
/// blob at the next multiple of \p alignment. A size of 0 gives a zero-size
/// blob with its own address.
ErrorOr<int64_t> allocate(InterpreterBase &interpreter, uint64_t size,
                          uint64_t alignment, MemoryKind kind);
/// A heap blob; a size of 0 gives the null address and allocates nothing.
ErrorOr<int64_t> allocateHeap(InterpreterBase &interpreter, uint64_t size,
                              uint64_t alignment);
/// A stack blob, counted for the innermost frame.
ErrorOr<int64_t> allocateStack(InterpreterBase &interpreter, uint64_t size,
                               uint64_t alignment);
ErrorOr<int64_t> allocatePersistent(InterpreterBase &interpreter, uint64_t size,
                                    uint64_t alignment, uint32_t addressSpace);
/// Writes \p value into a fresh const_global blob and freezes it: from then
/// on the blob is backed by a memory handle of its bytes and is read-only.
/// When the write fails the blob stays allocated and owned.
ErrorOr<int64_t> allocateConstantGlobal(InterpreterBase &interpreter,
                                        mlir::TypedAttr value, uint64_t size,
                                        uint64_t alignment);
/// The address of the const_global blob backed by \p handle, placing one on
/// first use. The same handle always gives the same address.
ErrorOr<int64_t> getConstantAddress(InterpreterBase &interpreter,
                                    MemoryHandleAttr handle);

/// Drops one reference to the heap blob holding \p address (not necessarily
/// its start); the last one releases it. Freeing null does nothing.
ErrorOrSuccess freeHeap(InterpreterBase &interpreter, int64_t address);

//===----------------------------------------------------------------------===//
// Address translation
//===----------------------------------------------------------------------===//

/// The blob of \p space that may hold \p address; the address may still lie
/// in the alignment gap before it.
ErrorOr<Blob *> findBlob(Space &space, int64_t address);
/// The blob and offset of \p accessSize bytes at \p address.
ErrorOr<BlobOffset> lookupAddress(InterpreterBase &interpreter, int64_t address,
                                  uint64_t accessSize);
/// Host bytes for reading \p size bytes at \p address; they stay valid until
/// the blob is dropped.
ErrorOr<const uint8_t *> getReadableAddress(InterpreterBase &interpreter,
                                            int64_t address, uint64_t size);
/// Host bytes for writing \p size bytes at \p address, after the pointer
/// marks of the range were updated for a write of \p kind.
ErrorOr<uint8_t *> getWritableAddress(InterpreterBase &interpreter,
                                      int64_t address, uint64_t size,
                                      WriteKind kind);

/// Updates the pointer or symbol marks of \p blob for a write of \p size
/// bytes at \p offset; fails when the write would tear a stored pointer.
ErrorOrSuccess updatePointerRegions(Blob &blob, uint32_t offset, uint32_t size,
                                    unsigned pointerBytes, WriteKind kind);
/// Carries the pointer and symbol marks of \p size bytes just copied from a
/// heap address to another address.
ErrorOrSuccess copyPointerRegions(InterpreterBase &interpreter, int64_t source,
                                  int64_t destination, uint64_t size);

//===----------------------------------------------------------------------===//
// Typed values
//===----------------------------------------------------------------------===//

/// Writes \p value at \p address: builtin integers and floats directly,
/// anything else through its type's memory image.
ErrorOrSuccess writeAttribute(InterpreterBase &interpreter, int64_t address,
                              mlir::TypedAttr value);
/// Reads a value of \p type from \p address.
ErrorOr<mlir::TypedAttr> readAttribute(InterpreterBase &interpreter,
                                       int64_t address, mlir::Type type);

/// Reads the value a pointer constant points to; anything but a pointer
/// constant is refused.
ErrorOr<mlir::TypedAttr> loadPointerConstant(InterpreterBase &interpreter,
                                             mlir::Attribute pointer, mlir::Type type);

/// A zero-filled stack blob sized and aligned for \p valueType that lives
/// until the next reset, as a pointer of \p pointerType.
ErrorOr<PointerAttr> allocateResultSlot(InterpreterBase &interpreter,
                                        mlir::Type valueType, mlir::Type pointerType);

/// Stores the wrapped value in a fresh result slot and gives the pointer to
/// it in place of \p store.
ErrorOr<PointerAttr> resolveStoreToMem(InterpreterBase &interpreter,
                                       StoreToMemAttr store);

//===----------------------------------------------------------------------===//
// Symbolic slots
//===----------------------------------------------------------------------===//

/// The index of \p value in the slot table, appending it when absent.
uint64_t getOrAddSymbolicSlot(InterpreterBase &interpreter, mlir::TypedAttr value);
/// The value in slot \p index.
ErrorOr<mlir::TypedAttr> getSymbolicSlot(InterpreterBase &interpreter,
                                         uint64_t index);

//===----------------------------------------------------------------------===//
// Little-endian integers in memory
//===----------------------------------------------------------------------===//

/// Stores the low \p numBytes bytes of \p value (zero-extended when narrower).
void storeLittleEndian(const llvm::APInt &value, uint8_t *bytes, uint64_t numBytes);
/// Loads \p numBytes bytes as an integer of 8 × numBytes bits.
llvm::APInt loadLittleEndian(const uint8_t *bytes, uint64_t numBytes);
/// The address stored as a pointer at \p bytes.
int64_t loadStoredPointer(const InterpreterBase &interpreter, const uint8_t *bytes);

//===----------------------------------------------------------------------===//
// Memory references across evaluations
//===----------------------------------------------------------------------===//

/// Replaces every pointer into live memory inside \p values by a reference
/// into one snapshot of the whole memory, which survives a reset; pointers
/// inside symbolic slots become coordinates of the same snapshot. Pointers
/// that lead nowhere stay as they are.
void exportMemoryReferences(InterpreterBase &interpreter,
                            llvm::MutableArrayRef<mlir::Attribute> values);
/// Turns the snapshot references inside \p values back into pointers,
/// re-creating each snapshot's blobs in this memory once per call, and
/// stores the values of store-to-memory attributes into fresh result slots.
/// A snapshot is checked before anything of it is placed.
ErrorOrSuccess importMemoryReferences(InterpreterBase &interpreter,
                                      llvm::MutableArrayRef<mlir::Attribute> values);

} // namespace V::InterpreterMemory

#endif // ZADO_INTERPRETER_MEMORY_INTERPRETERMEMORY_H
