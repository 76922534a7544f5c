//===- Buffer.h - Reference-counted immutable byte buffers ----------------===//
//
// Emitted objects, archives, shared objects and compilation-cache payloads
// travel through the compiler as reference-counted buffers. A buffer's bytes
// are owned, a read-only mapped file region, an owned LLVM memory buffer, or
// a view into storage that another reference-counted object keeps alive; the
// accessors give the bytes whatever the form. BufferOutputStream is a buffer
// that is also an LLVM output stream, for writers of bytecode and objects.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BUFFER_H
#define ZADO_SUPPORT_BUFFER_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/async/RCRef.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <optional>
#include <string>

namespace llvm {
class MemoryBuffer;
} // namespace llvm

namespace V {

class Buffer : public RCObject {
public:
  enum class StorageKind : uint8_t {
    OwnedBytes = 0,
    MappedFile = 1,
    MemoryBuffer = 2,
    View = 3,
  };

  /// A new buffer holding a copy of \p bytes (empty bytes give an empty one).
  static RCRef<Buffer> createCopy(llvm::StringRef bytes);
  static RCRef<Buffer> createCopy(llvm::ArrayRef<uint8_t> bytes);
  /// A new buffer that owns \p memory.
  static RCRef<Buffer> createFromMemoryBuffer(
      std::unique_ptr<llvm::MemoryBuffer> memory);
  /// A view of \p bytes, whose storage \p owner keeps alive.
  static RCRef<Buffer> createView(llvm::StringRef bytes, RCRef<RCObject> owner);

  /// Bytes [offset, offset + length) of the file at \p path, mapped read-only;
  /// the length defaults to the file's size and the offset to 0.
  static ErrorOrValue<RCRef<Buffer>>
  mapFile(llvm::StringRef path, std::optional<uint64_t> length = std::nullopt,
          std::optional<uint64_t> offset = std::nullopt);

  StorageKind getStorageKind() const { return kind; }
  const char *getData() const;
  const char *getEnd() const { return getData() + getSize(); }
  size_t getSize() const;
  llvm::StringRef getBytes() const { return {getData(), getSize()}; }
  llvm::ArrayRef<uint8_t> getByteArray() const {
    return {reinterpret_cast<const uint8_t *>(getData()), getSize()};
  }
  /// An LLVM memory-buffer reference to the bytes, with an empty identifier.
  llvm::MemoryBufferRef getMemBufferRef() const {
    return llvm::MemoryBufferRef(getBytes(), "");
  }
  /// The mapped file's path; empty for the other forms.
  llvm::StringRef getMappedPath() const { return mappedPath; }

protected:
  Buffer();
  ~Buffer() override;

  StorageKind kind = StorageKind::OwnedBytes;
  /// Owned bytes; BufferOutputStream grows this string.
  std::string ownedBytes;

private:
  std::unique_ptr<llvm::sys::fs::mapped_file_region> region;
  /// Where the caller's window starts inside the (page-aligned) region.
  size_t regionDelta = 0;
  size_t regionLength = 0;
  std::string mappedPath;
  std::unique_ptr<llvm::MemoryBuffer> memory;
  llvm::StringRef view;
  RCRef<RCObject> viewOwner;
};

/// A buffer that is also a positioned output stream; every write reaches the
/// owned bytes at once.
class BufferOutputStream final : public Buffer, public llvm::raw_pwrite_stream {
public:
  static RCRef<BufferOutputStream> create();
  ~BufferOutputStream() override;

private:
  BufferOutputStream();
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override;
  void pwrite_impl(const char *ptr, size_t size, uint64_t offset) override;
};

/// A file opened for mapping: the descriptor (still open) and its status.
struct OpenedFile {
  int descriptor;
  llvm::sys::fs::file_status status;
};

/// Opens \p path read-only and checks that it is a regular file or a block
/// device.
ErrorOrValue<OpenedFile> openFileForMapping(llvm::StringRef path);

} // namespace V

#endif // ZADO_SUPPORT_BUFFER_H
