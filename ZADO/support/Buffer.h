//===- Buffer.h - Reference-counted immutable byte buffers ------*- C++ -*-===//
//
// Object code, archives and compilation-cache payloads travel between tasks as
// reference-counted immutable byte buffers. A buffer's bytes live in one of a
// few storage forms (owned malloc'ed bytes, a read-only mapped file region, an
// owned LLVM memory buffer, or a view kept alive by another buffer); readers
// see only the bytes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BUFFER_H
#define ZADO_SUPPORT_BUFFER_H

#include "ZADO/support/RCRef.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBufferRef.h"

#include <memory>
#include <string>

namespace llvm {
class MemoryBuffer;
} // namespace llvm

namespace V {

class Buffer : public RefCounted<Buffer> {
public:
  enum class StorageKind : uint8_t {
    OwnedBytes = 0,
    MappedFile = 1,
    MemoryBuffer = 2,
    View = 3,
    /// Storage kept by a derived class (for example an output stream).
    Derived = 4,
    /// The storage has been released.
    Gone = 5,
  };

  /// A buffer holding a copy of \p bytes; no bytes give an empty buffer.
  static RCRef<Buffer> copyOf(llvm::StringRef bytes);
  /// A buffer over a read-only mapped region of the file at \p path.
  static RCRef<Buffer> fromMappedRegion(llvm::sys::fs::mapped_file_region region,
                                        std::string path);
  /// A buffer owning an LLVM memory buffer.
  static RCRef<Buffer> fromMemoryBuffer(std::unique_ptr<llvm::MemoryBuffer> buffer);
  /// A view of \p bytes, which \p owner keeps alive.
  static RCRef<Buffer> view(llvm::StringRef bytes, RCRef<Buffer> owner);

  const char *getData() const { return data; }
  const char *getEnd() const { return data + size; }
  size_t getSize() const { return size; }
  llvm::StringRef getBytes() const { return llvm::StringRef(data, size); }
  /// The bytes as an LLVM memory-buffer reference with an empty identifier.
  llvm::MemoryBufferRef getMemBufferRef() const {
    return llvm::MemoryBufferRef(getBytes(), "");
  }
  StorageKind getStorageKind() const { return kind; }
  /// The file a mapped buffer was read from; empty for other forms.
  llvm::StringRef getMappedPath() const;

  virtual ~Buffer();

protected:
  explicit Buffer(StorageKind kind) : kind(kind) {}
  /// For derived storage: the bytes the buffer currently holds.
  void setBytes(const char *newData, size_t newSize) {
    data = newData;
    size = newSize;
  }

private:
  const char *data = "";
  size_t size = 0;
  StorageKind kind;
  std::unique_ptr<llvm::sys::fs::mapped_file_region> region;
  std::string mappedPath;
  std::unique_ptr<llvm::MemoryBuffer> memoryBuffer;
  RCRef<Buffer> owner;
};

} // namespace V

#endif // ZADO_SUPPORT_BUFFER_H
