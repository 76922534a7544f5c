//===- Buffer.cpp - Reference-counted immutable byte buffers --------------===//

#include "ZADO/support/Buffer.h"

#include "llvm/Support/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace V;

RCRef<Buffer> Buffer::copyOf(llvm::StringRef bytes) {
  auto *buffer = new Buffer(StorageKind::OwnedBytes);
  // Empty input keeps the default data pointer "" and size 0, so getData() is still not null and
  // the destructor has nothing to free.
  if (!bytes.empty()) {
    char *copy = static_cast<char *>(std::malloc(bytes.size()));
    if (!copy)
      throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
    buffer->setBytes(copy, bytes.size());
  }
  // A new object starts with a count of one, and adopt takes over that reference. Using share here
  // would leave one reference that nobody releases.
  return RCRef<Buffer>::adopt(buffer);
}

RCRef<Buffer> Buffer::fromMappedRegion(llvm::sys::fs::mapped_file_region region,
                                       std::string path) {
  auto *buffer = new Buffer(StorageKind::MappedFile);
  buffer->region =
      std::make_unique<llvm::sys::fs::mapped_file_region>(std::move(region));
  buffer->mappedPath = std::move(path);
  // The bytes are read through the stored region, because the parameter was moved from above.
  buffer->setBytes(buffer->region->const_data(), buffer->region->size());
  return RCRef<Buffer>::adopt(buffer);
}

RCRef<Buffer>
Buffer::fromMemoryBuffer(std::unique_ptr<llvm::MemoryBuffer> memoryBuffer) {
  auto *buffer = new Buffer(StorageKind::MemoryBuffer);
  // This must come before the move, which leaves the parameter null. The LLVM buffer itself stays
  // where it is, so the pointers remain valid.
  buffer->setBytes(memoryBuffer->getBufferStart(), memoryBuffer->getBufferSize());
  buffer->memoryBuffer = std::move(memoryBuffer);
  return RCRef<Buffer>::adopt(buffer);
}

// Nothing is copied. With a null owner, the caller has to keep the bytes alive.
RCRef<Buffer> Buffer::view(llvm::StringRef bytes, RCRef<Buffer> owner) {
  auto *buffer = new Buffer(StorageKind::View);
  buffer->setBytes(bytes.data(), bytes.size());
  buffer->owner = std::move(owner);
  return RCRef<Buffer>::adopt(buffer);
}

llvm::StringRef Buffer::getMappedPath() const {
  // The result points into this buffer's own string and must not outlive the buffer.
  return kind == StorageKind::MappedFile ? llvm::StringRef(mappedPath)
                                         : llvm::StringRef();
}

Buffer::~Buffer() {
  // Only copyOf uses malloc, and an empty copy still points at a string literal, which must not
  // reach free.
  if (kind == StorageKind::OwnedBytes && size)
    std::free(const_cast<char *>(data));
  // The region, the memory buffer and the owner go with their members.
  kind = StorageKind::Gone;
}
