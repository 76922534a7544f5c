//===- TempFilesTest.cpp - Package tests, temporary files and free space --===//

#include "ZADO/support/host/TempFiles.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {
// Owns one unique directory and removes it with all it holds. Tests declare it first, so it is
// destroyed after the TempFile objects declared later. The constructor uses EXPECT because a fatal
// ASSERT cannot be used in a constructor.
struct ScratchDir {
  llvm::SmallString<128> path;
  ScratchDir() { EXPECT_FALSE(fs::createUniqueDirectory("zelk-temp", path)); }
  ~ScratchDir() { fs::remove_directories(path); }
  std::string file(llvm::StringRef name) const {
    llvm::SmallString<128> result(path);
    llvm::sys::path::append(result, name);
    return std::string(result);
  }
  // Opening the stream creates the file, or empties an existing one, and leaving the function
  // closes it.
  void touch(llvm::StringRef name) const {
    std::error_code ec;
    llvm::raw_fd_ostream os(file(name), ec);
  }
  void mkdir(llvm::StringRef name) const {
    fs::create_directories(file(name));
  }
};

// Returns the permission bits alone, or 0 when stat fails, so a missing file cannot pass for one
// with mode 0600.
unsigned modeOf(llvm::StringRef path) {
  struct stat info;
  return stat(path.str().c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}
} // namespace

TEST(PrecompiledFiles, ShapesOnDisk) {
  ScratchDir dir;
  // A directory with a valid suffix, to show that the suffix alone does not make a precompiled
  // file.
  dir.mkdir("x.zelkc");
  dir.touch("x.ZELKC");
  dir.touch("x.zelkpkg");
  dir.touch("y.zelkc");

  EXPECT_TRUE(isPrecompiledFile(dir.file("x.zelkpkg")));
  EXPECT_TRUE(isPrecompiledFile(dir.file("y.zelkc")));
  EXPECT_FALSE(isPrecompiledFile(dir.file("x.zelkc")));
  EXPECT_FALSE(isPrecompiledFile(dir.file("x.ZELKC")));
  EXPECT_FALSE(isPrecompiledFile(dir.file("absent.zelkc")));
}

TEST(TempFile, CreatedPrivateAndRemoved) {
  ScratchDir dir;
  // "sub/dir" does not exist yet, so createTempFile has to make the parent directories. The
  // percent signs are filled in anew for each file, which gives two paths from one model.
  std::string model = dir.file("sub/dir/log-%%%%%%.txt");
  std::string first, second;
  {
    ErrorOrValue<TempFile> a = createTempFile(model);
    ErrorOrValue<TempFile> b = createTempFile(model);
    ASSERT_TRUE(a.hasValue()) << a.getMessage().str();
    ASSERT_TRUE(b.hasValue()) << b.getMessage().str();
    // The paths are copied because both TempFile objects are gone when the files are checked after
    // the block.
    first = a->path;
    second = b->path;
    EXPECT_NE(first, second);
    EXPECT_NE(a->descriptor, -1);
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_TRUE(llvm::StringRef(first).starts_with(dir.file("sub/dir/log-")));
    // From here on only a removes its file at the end of the block; b leaves its file on disk.
    b->keepFile();
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));

  ErrorOrValue<TempFile> c = createTempFile(model);
  ASSERT_TRUE(c.hasValue());
  std::string third = c->path;
  {
    TempFile moved = std::move(*c);
    // A moved-from TempFile holds no descriptor and no path, so its own destruction has nothing
    // left to close or remove.
    EXPECT_EQ(c->descriptor, -1);
    EXPECT_TRUE(c->path.empty());
  }
  // c is still alive here, so it was the end of moved that removed the file.
  EXPECT_FALSE(fs::exists(third));
}

// An interrupt that ends the process (a stopped build) removes the files it
// still holds, but not one that is kept nor one whose TempFile is gone (its
// path may name someone else's file by then).
TEST(TempFile, InterruptRemovesOnlyHeldFiles) {
  ScratchDir dir;
  // The child must see this test's folder: a forked one does.
  std::string style = GTEST_FLAG_GET(death_test_style);
  // The "threadsafe" style would run the test again from its start in a new process, with another
  // ScratchDir. The flag is global, so the saved value is put back afterwards.
  GTEST_FLAG_SET(death_test_style, "fast");
  // Only death by SIGTERM passes: exit code 1 means a file could not be created, and 2 that the
  // process outlived the signal. "reused.txt" is removed when ended goes, then made again by touch
  // at the same path, so the cleanup must have forgotten that path.
  EXPECT_EXIT(
      {
        ErrorOrValue<TempFile> held = createTempFile(dir.file("held.txt"));
        ErrorOrValue<TempFile> kept = createTempFile(dir.file("kept.txt"));
        if (held.isError() || kept.isError())
          std::exit(1);
        kept->keepFile();
        { ErrorOrValue<TempFile> ended = createTempFile(dir.file("reused.txt")); }
        dir.touch("reused.txt");
        std::raise(SIGTERM);
        std::exit(2);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_FALSE(fs::exists(dir.file("held.txt")));
  EXPECT_TRUE(fs::exists(dir.file("kept.txt")));
  EXPECT_TRUE(fs::exists(dir.file("reused.txt")));
}

TEST(TempFile, RelativeModelGoesUnderSystemTemp) {
  ScratchDir dir;
  std::string saved = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", dir.path.c_str(), 1);
  ErrorOrValue<TempFile> file = writeTempFileBytes("errors-%%%%.log", "abc");
  // Restored before the first assertion, since a failed ASSERT returns at once and would leave the
  // changed variable to later tests.
  if (saved.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", saved.c_str(), 1);
  ASSERT_TRUE(file.hasValue()) << file.getMessage().str();
  // The descriptor is closed once the bytes are written, but the file stays for as long as the
  // object lives.
  EXPECT_EQ(file->descriptor, -1);
  EXPECT_TRUE(llvm::StringRef(file->path).starts_with(dir.file("errors-")));
  auto content = llvm::MemoryBuffer::getFile(file->path);
  ASSERT_TRUE(content);
  EXPECT_EQ((*content)->getBuffer(), "abc");
}

TEST(DiskSpace, AvailableAndMissing) {
  ErrorOrValue<uint64_t> space = getAvailableDiskSpace("/");
  ASSERT_TRUE(space.hasValue()) << space.getMessage().str();
  // A missing path is an error, not zero bytes of free space.
  EXPECT_TRUE(getAvailableDiskSpace("/definitely/not/here").isError());
}
