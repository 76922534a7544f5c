//===- FixItExportTest.cpp - Applying and exporting collected fix-its -----===//

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace V;

namespace {

// Runs a FixItCollector over real files in a scratch directory and checks its two outputs:
// writeYAML describes the replacements in a file, applyToFiles rewrites the sources. load puts a
// file on disk, reads it back and gives the buffer to sourceMgr; fixIt turns an offset and a
// length into pointers into that buffer, and the collector receives both. read and entries then
// show what is on disk. The fix-its point into buffers that sourceMgr owns, so they hold for as
// long as the fixture lives.
class FixItExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-fixit", dirPath));
    dir = dirPath.str().str();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// Writes \p contents to \p name in the scratch directory and loads it.
  const llvm::MemoryBuffer *load(llvm::StringRef name,
                                 llvm::StringRef contents) {
    std::string path = dir + "/" + name.str();
    {
      // The stream lives in a block of its own so that it is flushed and closed before the file is
      // read back.
      std::error_code error;
      llvm::raw_fd_ostream os(path, error);
      EXPECT_FALSE(error);
      os << contents;
    }
    auto buffer = llvm::MemoryBuffer::getFile(path);
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one.
    EXPECT_TRUE(bool(buffer));
    sourceMgr.AddNewSourceBuffer(std::move(*buffer), llvm::SMLoc());
    // Buffer ids start at 1, so the number of buffers is also the id of the newest one.
    return sourceMgr.getMemoryBuffer(sourceMgr.getNumBuffers());
  }
  // The range runs from offset up to, not including, offset + length; a length of 0 is a pure
  // insertion before the byte at offset.
  static llvm::SMFixIt fixIt(const llvm::MemoryBuffer *buffer, size_t offset,
                             size_t length, llvm::StringRef text) {
    const char *start = buffer->getBufferStart() + offset;
    return llvm::SMFixIt(llvm::SMRange(llvm::SMLoc::getFromPointer(start),
                                       llvm::SMLoc::getFromPointer(start + length)),
                         text);
  }
  std::string read(llvm::StringRef name) {
    auto buffer = llvm::MemoryBuffer::getFile(dir + "/" + name.str());
    return buffer ? (*buffer)->getBuffer().str() : "<missing>";
  }
  /// Names in the scratch directory, to see that no temporary is left.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (auto &entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  llvm::SmallString<128> dirPath;
  std::string dir;
  llvm::SourceMgr sourceMgr;
};

// Fifty bytes whose offsets are easy to read: digits at 0 to 9, small letters at 10 to 35,
// capitals at 36 to 49. Offset 40 is thus 'E'.
constexpr llvm::StringLiteral text50 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

TEST_F(FixItExportTest, ExportsSortedPerFileInArrivalOrder) {
  const llvm::MemoryBuffer *a = load("a.zelk", text50);
  const llvm::MemoryBuffer *b = load("b.zelk", "let x = 1\n");
  FixItCollector collector(dir + "/fixits.yaml");
  // For a.zelk offset 40 is added before 10, with a fix-it for b.zelk in between; the export
  // groups them by file and puts 10 before 40.
  collector.add(a, fixIt(a, 40, 2, "xy"));
  collector.add(b, fixIt(b, 4, 1, ""));
  // The colon followed by a space makes the writer quote this text, while the plain "xy" stays
  // unquoted.
  collector.add(a, fixIt(a, 10, 0, "foo: bar"));
  collector.add(a, fixIt(a, 40, 2, "xy")); // a duplicate is kept once
  ErrorOrSuccess result = collector.writeYAML({});
  ASSERT_TRUE(result.isSuccess()) << result.getMessage().str();
  // LLVM's writer quotes a scalar that starts with a slash.
  EXPECT_EQ(read("fixits.yaml"), "---\n"
                                 "MainSourceFile:  ''\n"
                                 "Replacements:\n"
                                 "  - FilePath:        '" + dir + "/a.zelk'\n"
                                 "    Offset:          10\n"
                                 "    Length:          0\n"
                                 "    ReplacementText: 'foo: bar'\n"
                                 "  - FilePath:        '" + dir + "/a.zelk'\n"
                                 "    Offset:          40\n"
                                 "    Length:          2\n"
                                 "    ReplacementText: xy\n"
                                 "  - FilePath:        '" + dir + "/b.zelk'\n"
                                 "    Offset:          4\n"
                                 "    Length:          1\n"
                                 "    ReplacementText: ''\n"
                                 "...\n");
  // The sources themselves are untouched.
  EXPECT_EQ(read("a.zelk"), text50.str());
}

TEST_F(FixItExportTest, ExportsEmptyDocument) {
  FixItCollector collector(dir + "/none.yaml");
  ASSERT_TRUE(collector.writeYAML({}).isSuccess());
  // With no fix-its the file is still written, as a complete document with an empty list.
  EXPECT_EQ(read("none.yaml"), "---\n"
                               "MainSourceFile:  ''\n"
                               "Replacements:    []\n"
                               "...\n");
}

TEST_F(FixItExportTest, ExportNeverReplacesAnInput) {
  const llvm::MemoryBuffer *a = load("a.zelk", text50);
  FixItCollector collector(dir + "/a.zelk");
  collector.add(a, fixIt(a, 40, 2, "xy"));
  // The argument lists the input files. The output path is among them, so the call fails before it
  // writes and the source keeps its text.
  ErrorOrSuccess result = collector.writeYAML({dir + "/a.zelk"});
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage().str(),
            "cannot open output file '" + dir + "/a.zelk': it is an input");
  EXPECT_EQ(read("a.zelk"), text50.str());
}

TEST_F(FixItExportTest, ExportFailureLeavesNothing) {
  std::string path = dir + "/missing/fixits.yaml";
  FixItCollector collector(path);
  ErrorOrSuccess result = collector.writeYAML({});
  ASSERT_TRUE(result.isError());
  EXPECT_TRUE(result.getMessage().starts_with("Error writing YAML file '" +
                                              path + "': "))
      << result.getMessage().str();
  // Neither a partial file nor a temporary remains, and the absent folder was not created on the
  // way.
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(FixItExportTest, AppliesInReportedOrderAgainstLoadedOffsets) {
  const llvm::MemoryBuffer *a = load("a.zelk", text50);
  FixItCollector collector;
  // Offsets refer to the text as loaded, whatever was applied before. Once the byte at 10 is
  // removed, the 'k' loaded at 20 sits at 19, so "<ins>" has to go in there. The fix-it at 40
  // replaces "EFG", and its repetition at the end changes nothing.
  collector.add(a, fixIt(a, 40, 3, "<40>"));
  collector.add(a, fixIt(a, 10, 1, ""));
  collector.add(a, fixIt(a, 20, 0, "<ins>"));
  collector.add(a, fixIt(a, 40, 3, "<40>"));
  ::testing::internal::CaptureStderr();
  collector.applyToFiles();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read("a.zelk"),
            "0123456789bcdefghij<ins>klmnopqrstuvwxyzABCD<40>HIJKLMN");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.zelk"});
}

TEST_F(FixItExportTest, RewriteKeepsPermissionsAndLinks) {
  const llvm::MemoryBuffer *a = load("a.zelk", "abc\n");
  std::filesystem::permissions(dir + "/a.zelk",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read);
  // The link is made before its target exists; it dangles until the next statement writes
  // b-target.zelk.
  std::filesystem::create_symlink(dir + "/b-target.zelk", dir + "/b.zelk");
  {
    std::ofstream(dir + "/b-target.zelk") << "xyz\n";
  }
  auto linked = llvm::MemoryBuffer::getFile(dir + "/b.zelk");
  ASSERT_TRUE(bool(linked));
  sourceMgr.AddNewSourceBuffer(std::move(*linked), llvm::SMLoc());
  const llvm::MemoryBuffer *b = sourceMgr.getMemoryBuffer(2);

  FixItCollector collector;
  collector.add(a, fixIt(a, 0, 1, "A"));
  // This buffer was loaded through the link's path, so the rewrite has to reach the target and
  // leave the link a link, not put a regular file in its place.
  collector.add(b, fixIt(b, 2, 1, "Z"));
  collector.applyToFiles();
  EXPECT_EQ(read("a.zelk"), "Abc\n");
  auto perms = std::filesystem::status(dir + "/a.zelk").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read |
                std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/b.zelk"));
  EXPECT_EQ(read("b-target.zelk"), "xyZ\n");
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"a.zelk", "b-target.zelk", "b.zelk"}));
}

TEST_F(FixItExportTest, ApplyFailureDoesNotStopOtherFiles) {
  const llvm::MemoryBuffer *a = load("a.zelk", "abc\n");
  std::string gone = dir + "/gone/x.zelk";
  // The buffer exists only in memory, under a path whose folder is absent, so writing it back must
  // fail.
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy("123", gone),
                               llvm::SMLoc());
  const llvm::MemoryBuffer *missing = sourceMgr.getMemoryBuffer(2);
  FixItCollector collector;
  // The failing file is added first, so the change to a.zelk shows that the work goes on after an
  // error.
  collector.add(missing, fixIt(missing, 0, 1, "9"));
  collector.add(a, fixIt(a, 1, 1, "B"));
  ::testing::internal::CaptureStderr();
  collector.applyToFiles();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(llvm::StringRef(err).starts_with("Error writing buffer to file: "))
      << err;
  EXPECT_EQ(read("a.zelk"), "aBc\n");
}

TEST_F(FixItExportTest, OverlappingFixItIsSkippedNotMisapplied) {
  const llvm::MemoryBuffer *a = load("a.zelk", text50);
  FixItCollector collector;
  // The first fix-it wins: it deletes bytes 45 to 49. The next covers 40 to 49 and the last
  // inserts at 47, inside the deleted part, so both are skipped with a message and the 45 bytes up
  // to 'I' remain.
  collector.add(a, fixIt(a, 45, 5, ""));
  collector.add(a, fixIt(a, 40, 10, "!"));
  collector.add(a, fixIt(a, 47, 0, "?"));
  ::testing::internal::CaptureStderr();
  collector.applyToFiles();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(llvm::StringRef(err).count("Skipping fix-it"), 2u) << err;
  EXPECT_EQ(read("a.zelk"), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI");
}

} // namespace
