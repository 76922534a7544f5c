//===- BufferTest.cpp - Mapped files and buffer streams -------------------===//

#include "ZADO/support/async/Buffer.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include "gtest/gtest.h"

#include <filesystem>

#include <dirent.h>
#include <sys/stat.h>

using namespace V;

namespace {
/// A fresh directory removed with everything in it when the test ends, the
/// FIFO a test makes included (LLVM's removal refuses special files).
struct ScratchDir {
  llvm::SmallString<128> path;
  ScratchDir() {
    EXPECT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-buffer", path));
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(path), ignored);
  }
  std::string file(llvm::StringRef name, std::optional<llvm::StringRef> content =
                                             std::nullopt) const {
    llvm::SmallString<128> result(path);
    llvm::sys::path::append(result, name);
    if (content) {
      std::error_code ec;
      llvm::raw_fd_ostream os(result, ec);
      os << *content;
    }
    return std::string(result);
  }
};

unsigned countOpenDescriptors() {
  unsigned count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir))
      ++count;
    closedir(dir);
  }
  return count;
}
} // namespace

TEST(Buffer, MapFileWindows) {
  ScratchDir dir;
  std::string path = dir.file("data", llvm::StringRef("0123456789"));
  unsigned before = countOpenDescriptors();

  ErrorOrValue<RCRef<Buffer>> whole = Buffer::mapFile(path);
  ASSERT_TRUE(whole.hasValue()) << whole.getMessage().str();
  EXPECT_EQ((*whole)->getBytes(), "0123456789");
  EXPECT_EQ((*whole)->getStorageKind(), Buffer::StorageKind::MappedFile);
  EXPECT_EQ((*whole)->getMappedPath(), path);
  EXPECT_EQ((*whole)->getMemBufferRef().getBuffer(), "0123456789");
  EXPECT_EQ((*whole)->getMemBufferRef().getBufferIdentifier(), "");

  ErrorOrValue<RCRef<Buffer>> window = Buffer::mapFile(path, 4, 3);
  ASSERT_TRUE(window.hasValue()) << window.getMessage().str();
  EXPECT_EQ((*window)->getBytes(), "3456");
  EXPECT_EQ((*window)->getEnd() - (*window)->getData(), 4);

  // A window past the end would fault when read; it is refused instead.
  ErrorOrValue<RCRef<Buffer>> tooLong = Buffer::mapFile(path, 8, 5);
  EXPECT_TRUE(tooLong.isError());

  std::string empty = dir.file("empty", llvm::StringRef());
  ErrorOrValue<RCRef<Buffer>> none = Buffer::mapFile(empty);
  ASSERT_TRUE(none.hasValue());
  EXPECT_EQ((*none)->getSize(), 0u);
  EXPECT_EQ((*none)->getStorageKind(), Buffer::StorageKind::OwnedBytes);

  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &bad : {std::string(dir.path), fifo}) {
    ErrorOrValue<RCRef<Buffer>> result = Buffer::mapFile(bad);
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getMessage(),
              "cannot map file that is not an actual file or block device");
    EXPECT_EQ(result.getState(), ErrorOrSuccess::StaticError);
  }
  ErrorOrValue<RCRef<Buffer>> missing = Buffer::mapFile(dir.file("missing"));
  EXPECT_TRUE(missing.isError());
  EXPECT_EQ(missing.getState(), ErrorOrSuccess::OwnedError);

  EXPECT_EQ(countOpenDescriptors(), before);
}

TEST(Buffer, StorageForms) {
  RCRef<Buffer> copy = Buffer::createCopy(llvm::StringRef("abc"));
  EXPECT_EQ(copy->getRefCount(), 1u);
  EXPECT_EQ(copy->getBytes(), "abc");
  RCRef<Buffer> memory = Buffer::createFromMemoryBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("xyz"));
  EXPECT_EQ(memory->getBytes(), "xyz");
  {
    RCRef<Buffer> view = Buffer::createView(copy->getBytes().drop_front(1),
                                            RCRef<RCObject>(copy));
    EXPECT_EQ(copy->getRefCount(), 2u);
    copy.reset();
    EXPECT_EQ(view->getBytes(), "bc");
  }
}

TEST(BufferOutputStream, WritesAndPatches) {
  RCRef<BufferOutputStream> stream = BufferOutputStream::create();
  *stream << "abc";
  *stream << "de";
  EXPECT_EQ(stream->tell(), 5u);
  EXPECT_EQ(stream->getBytes(), "abcde");
  stream->pwrite("X", 1, 1);
  EXPECT_EQ(stream->getBytes(), "aXcde");
  RCRef<Buffer> asBuffer = std::move(stream);
  EXPECT_EQ(asBuffer->getSize(), 5u);
}
