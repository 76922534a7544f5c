//===- Buffer.cpp - Reference-counted immutable byte buffers --------------===//

#include "ZADO/support/async/Buffer.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/MemoryBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace V;

// Builds byte buffers in four storage forms and reads them back through one pair of accessors.
// Each factory fills the fields of its form and sets the kind, which getData and getSize switch
// on, so kind and fields must agree. mapFile relies on openFileForMapping for a checked descriptor
// and closes it on the paths that follow a successful open. The output stream appends to the same
// owned string that the default kind reads, so written bytes show through the accessors.
Buffer::Buffer() = default;
Buffer::~Buffer() = default;

RCRef<Buffer> Buffer::createCopy(llvm::StringRef bytes) {
  RCRef<Buffer> buffer = RCRef<Buffer>::adopt(new Buffer());
  buffer->ownedBytes.assign(bytes.data(), bytes.size());
  return buffer;
}

RCRef<Buffer> Buffer::createCopy(llvm::ArrayRef<uint8_t> bytes) {
  return createCopy(llvm::StringRef(
      reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

RCRef<Buffer>
Buffer::createFromMemoryBuffer(std::unique_ptr<llvm::MemoryBuffer> memory) {
  RCRef<Buffer> buffer = RCRef<Buffer>::adopt(new Buffer());
  buffer->kind = StorageKind::MemoryBuffer;
  // A null pointer is tolerated here: the accessors then report a null start and size 0.
  buffer->memory = std::move(memory);
  return buffer;
}

// Copies no bytes; the reference kept in viewOwner is what stops them from dangling, so the owner
// must be the object that really holds them.
RCRef<Buffer> Buffer::createView(llvm::StringRef bytes, RCRef<RCObject> owner) {
  RCRef<Buffer> buffer = RCRef<Buffer>::adopt(new Buffer());
  buffer->kind = StorageKind::View;
  buffer->view = bytes;
  buffer->viewOwner = std::move(owner);
  return buffer;
}

// Pair the pointer with getSize, since a mapped window or a view need not end in a NUL.
const char *Buffer::getData() const {
  switch (kind) {
  case StorageKind::OwnedBytes:
    return ownedBytes.data();
  case StorageKind::MappedFile:
    return region->const_data() + regionDelta;
  case StorageKind::MemoryBuffer:
    return memory ? memory->getBufferStart() : nullptr;
  case StorageKind::View:
    return view.data();
  }
  return nullptr;
}

size_t Buffer::getSize() const {
  switch (kind) {
  case StorageKind::OwnedBytes:
    return ownedBytes.size();
  case StorageKind::MappedFile:
    return regionLength;
  case StorageKind::MemoryBuffer:
    return memory ? memory->getBufferSize() : 0;
  case StorageKind::View:
    return view.size();
  }
  return 0;
}

// On success the caller must close the descriptor, as OpenedFile has no destructor; the failure
// paths after the open close it here.
ErrorOrValue<OpenedFile> V::openFileForMapping(llvm::StringRef path) {
  // Opening a named pipe for reading blocks until a writer appears; without
  // blocking, the type check below refuses it instead of hanging the caller.
  llvm::SmallString<256> nulTerminated(path);
  int descriptor;
  // A signal can interrupt the open before it completes, so EINTR means try again.
  do
    descriptor = ::open(nulTerminated.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0)
    return ErrorOrSuccess(std::error_code(errno, std::generic_category()).message());
  OpenedFile opened{descriptor, {}};
  // Querying the descriptor instead of the path ties the type check to the very file that was
  // opened.
  if (std::error_code ec = llvm::sys::fs::status(descriptor, opened.status)) {
    llvm::sys::fs::closeFile(descriptor);
    return ErrorOrSuccess(ec.message());
  }
  llvm::sys::fs::file_type type = opened.status.type();
  if (type != llvm::sys::fs::file_type::regular_file &&
      type != llvm::sys::fs::file_type::block_file) {
    llvm::sys::fs::closeFile(descriptor);
    return ErrorOrSuccess::staticError(
        "cannot map file that is not an actual file or block device");
  }
  return opened;
}

ErrorOrValue<RCRef<Buffer>> Buffer::mapFile(llvm::StringRef path,
                                            std::optional<uint64_t> length,
                                            std::optional<uint64_t> offset) {
  ErrorOrValue<OpenedFile> opened = openFileForMapping(path);
  if (opened.isError())
    return opened.takeError();
  int descriptor = opened->descriptor;
  uint64_t fileSize = opened->status.getSize();
  uint64_t start = offset.value_or(0);
  uint64_t size = length.value_or(fileSize);

  // A zero-length mapping is an error on POSIX, so an empty request yields an empty owned buffer,
  // which has no mapped path.
  if (size == 0) {
    llvm::sys::fs::closeFile(descriptor);
    return createCopy(llvm::StringRef());
  }
  // Pages past the end of a regular file fault when read (SIGBUS), so a
  // window beyond the end is refused here instead of crashing a reader later.
  if (opened->status.type() == llvm::sys::fs::file_type::regular_file &&
      (start > fileSize || size > fileSize - start)) {
    // Testing start first keeps fileSize - start from wrapping. With 1000 bytes, start 900 and
    // size 200, only 100 remain and the request is refused.
    llvm::sys::fs::closeFile(descriptor);
    return ErrorOrSuccess("cannot map " + llvm::Twine(size) + " bytes at offset " +
                          llvm::Twine(start) + " of '" + path + "' (" +
                          llvm::Twine(fileSize) + " bytes)");
  }

  // Mappings start at a multiple of the page size; map from the page that
  // holds the offset and present the caller's window inside it.
  uint64_t alignment = llvm::sys::fs::mapped_file_region::alignment();
  // With 4096-byte alignment, start 5000 and size 100 give alignedStart 4096 and delta 904; 1004
  // bytes are mapped and getData skips the first 904.
  uint64_t alignedStart = start - start % alignment;
  uint64_t delta = start - alignedStart;
  std::error_code ec;
  auto region = std::make_unique<llvm::sys::fs::mapped_file_region>(
      descriptor, llvm::sys::fs::mapped_file_region::readonly, size + delta,
      alignedStart, ec);
  // A mapping outlives its descriptor, so closing before the check of ec serves success and
  // failure alike.
  llvm::sys::fs::closeFile(descriptor);
  if (ec)
    return ErrorOrSuccess(ec.message());

  RCRef<Buffer> buffer = RCRef<Buffer>::adopt(new Buffer());
  buffer->kind = StorageKind::MappedFile;
  buffer->region = std::move(region);
  buffer->regionDelta = delta;
  buffer->regionLength = size;
  buffer->mappedPath = path.str();
  return buffer;
}

//===----------------------------------------------------------------------===//
// BufferOutputStream
//===----------------------------------------------------------------------===//

BufferOutputStream::BufferOutputStream() : llvm::raw_pwrite_stream(true) {}

BufferOutputStream::~BufferOutputStream() = default;

RCRef<BufferOutputStream> BufferOutputStream::create() {
  return RCRef<BufferOutputStream>::adopt(new BufferOutputStream());
}

// Appending may reallocate the string, so pointers taken earlier from getData can go stale.
void BufferOutputStream::write_impl(const char *ptr, size_t size) {
  ownedBytes.append(ptr, size);
}

// The constructor makes the stream unbuffered, so the string's size is the full position with
// nothing pending.
uint64_t BufferOutputStream::current_pos() const { return ownedBytes.size(); }

void BufferOutputStream::pwrite_impl(const char *ptr, size_t size,
                                     uint64_t offset) {
  // Object writers only patch bytes they already wrote; anything else would
  // write past the end of the storage.
  assert(offset + size <= ownedBytes.size() && "positioned write past the end");
  if (offset + size > ownedBytes.size())
    ownedBytes.resize(offset + size);
  std::memcpy(ownedBytes.data() + offset, ptr, size);
}
