//===- SourceFileTest.cpp - Opening and resolving source paths ------------===//

#include "ZADO/support/packages/PackageFiles.h"
#include "ZADO/support/cli/SourceFile.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <filesystem>

using namespace V;

namespace {

/// A scratch directory that becomes the current directory for the test.
class SourceFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // createUniqueDirectory returns an error code that is false on success and stores the
    // generated path in dir, which the later steps rely on.
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-source", dir));
    // Read before the directory changes, so that TearDown can go back to where the test process
    // was.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.str().str());
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is restored for the tests that
    // follow, and before the scratch directory under it is removed.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir.str().str());
  }
  // A relative name lands in the scratch directory, since SetUp made that the current one. The
  // stream flushes and closes when this returns, so the caller can open the finished file at once.
  void write(llvm::StringRef name, llvm::StringRef contents) {
    std::error_code error;
    llvm::raw_fd_ostream os(name, error);
    ASSERT_FALSE(error);
    os << contents;
  }
  std::string absolute(llvm::StringRef name) {
    // Joined to current_path() rather than to dir: when the temporary directory is reached through
    // a symbolic link, the two may spell the same place differently.
    return (std::filesystem::current_path() / name.str()).string();
  }

  llvm::SmallString<128> dir;
  std::filesystem::path previous;
};

TEST_F(SourceFileTest, OpensRelativeNameUnderItsAbsolutePath) {
  write("main.zelk", "def main():\n");
  write(".zelk", "x");
  auto buffer = openSourceFile("main.zelk");
  ASSERT_TRUE(buffer.hasValue()) << buffer.getMessage().str();
  // The buffer carries the absolute path although the caller gave a relative name.
  EXPECT_EQ((*buffer)->getBufferIdentifier(), absolute("main.zelk"));
  EXPECT_EQ((*buffer)->getBuffer(), "def main():\n");

  // Exactly five bytes passes the extension test.
  auto dotOnly = openSourceFile(".zelk");
  ASSERT_TRUE(dotOnly.hasValue()) << dotOnly.getMessage().str();
  EXPECT_EQ((*dotOnly)->getBufferIdentifier(), absolute(".zelk"));
}

TEST_F(SourceFileTest, RejectsOtherNames) {
  // In turn: no dot, wrong case, a suffix that only begins with '.zelk', a name shorter than the
  // suffix, and an empty name. None of these files exist, so the error has to come from the name.
  for (llvm::StringRef name : {"zelk", "a.ZELK", "lib.zelkc", "ab", ""}) {
    auto buffer = openSourceFile(name);
    ASSERT_TRUE(buffer.isError()) << name.str();
    EXPECT_EQ(buffer.getMessage(),
              ("cannot open '" + name +
               "', since it does not appear to be a Zelk file (it does not "
               "end in '.zelk')")
                  .str());
  }
}

// The retired suffix is recognised after a dot, without a dot, and as the whole name, and it gets
// a message of its own instead of the general one about '.zelk'.
TEST_F(SourceFileTest, RejectsRetiredExtension) {
  for (llvm::StringRef name :
       {"prog.\xF0\x9F\x94\xA5", "prog\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"}) {
    auto buffer = openSourceFile(name);
    ASSERT_TRUE(buffer.isError());
    llvm::StringRef message = buffer.getMessage();
    EXPECT_TRUE(message.starts_with(
        ("'" + name + "'. Extension no longer supported (`").str()))
        << message.str();
    EXPECT_TRUE(message.contains(").\n\n")) << message.str();
    // Pins the layout of the message: six line breaks in all, two of them in the blank line after
    // the closing parenthesis.
    EXPECT_EQ(message.count('\n'), 6u);
    EXPECT_TRUE(message.contains("'.zelk'"));
  }
}

// The name passes the extension test, so the failure comes from opening the file. Only the start
// of the message is compared, because the rest is not fixed here.
TEST_F(SourceFileTest, MissingFileReportsAbsolutePath) {
  auto buffer = openSourceFile("missing.zelk");
  ASSERT_TRUE(buffer.isError());
  EXPECT_TRUE(buffer.getMessage().starts_with(
      "cannot open input file '" + absolute("missing.zelk") + "': "))
      << buffer.getMessage().str();
}

TEST_F(SourceFileTest, ResolvesSourcePaths) {
  std::filesystem::create_directory("pkg");
  write("pkg/__init__.zelk", "");
  std::filesystem::create_directory("plain");
  std::filesystem::create_directory("fake");
  // A directory with the name of the package file: a check for mere existence would take "fake"
  // for a package.
  std::filesystem::create_directory("fake/__init__.zelk");

  // The first three do not exist, and "nowhere" does not either: a known suffix is enough to
  // resolve a name. "pkg" has no suffix and passes only through its __init__.zelk.
  for (llvm::StringRef name : {"a.zelk", "b.zelkc", "nowhere/c.zelkpkg", "pkg"}) {
    auto path = resolveSourcePath(name);
    ASSERT_TRUE(path.hasValue()) << name.str();
    EXPECT_EQ(path->string(), absolute(name));
  }
  // A directory without a regular __init__.zelk fails like an unknown suffix does, and the suffix
  // must end the name, so "b.zelkc.bak" is refused.
  for (llvm::StringRef name : {"plain", "fake", "a.txt", "b.zelkc.bak"}) {
    auto path = resolveSourcePath(name);
    ASSERT_TRUE(path.isError()) << name.str();
    EXPECT_EQ(path.getMessage(),
              ("cannot open '" + name +
               "', since it does not appear to be a Zelk file (it does not "
               "end in '.zelk', '.zelkc' or '.zelkpkg') or a Zelk source "
               "package")
                  .str());
  }
  EXPECT_TRUE(isPackageDirectory("pkg"));
  EXPECT_FALSE(isPackageDirectory("fake"));
  EXPECT_FALSE(isPackageDirectory("pkg/__init__.zelk"));
  EXPECT_FALSE(isPackageDirectory("does-not-exist"));
}

} // namespace
