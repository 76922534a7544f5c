//===- SmallHelpersTest.cpp - Process, text and setting helpers ----------===//

#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/host/Process.h"
#include "ZADO/support/ir/TypeInfo.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/TargetParser/Triple.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace V;

namespace {
struct ReplaceCase {
  const char *text, *from, *to, *expected;
};
struct Base64Case {
  std::vector<uint8_t> bytes;
  const char *expected;
};
struct TruthyCase {
  const char *text;
  bool expected;
};
} // namespace

TEST(SmallHelpers, ReplaceAll) {
  const ReplaceCase cases[] = {
      {"a::b::c", "::", ".", "a.b.c"},
      // Inserted text is never searched again, so this terminates.
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"xx", "xx", "", ""},
      {"aXbX", "X", "YY", "aYYbYY"},
      {"none", "q", "r", "none"},
  };
  for (const ReplaceCase &c : cases) {
    std::string text = c.text;
    replaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
  }
}

TEST(SmallHelpers, EncodeBase64Url) {
  const Base64Case cases[] = {
      {{'a', 'b', 'c'}, "YWJj"},
      {{0xFB}, "-w"},
      {{0xFF, 0xFF}, "__8"},
      {{}, ""},
      {{0xFB, 0xFF, 0xBF}, "-_-_"},
  };
  for (const Base64Case &c : cases)
    EXPECT_EQ(encodeBase64Url(c.bytes), c.expected);
  // Lengths without padding: 32 bytes give 43 characters, 16 give 22.
  EXPECT_EQ(encodeBase64Url(std::vector<uint8_t>(32, 7)).size(), 43u);
  EXPECT_EQ(encodeBase64Url(std::vector<uint8_t>(16, 7)).size(), 22u);
}

TEST(SmallHelpers, IsTruthyText) {
  const TruthyCase cases[] = {
      {"1", true},   {"ON", true},   {"True", true}, {"on", true},
      {"1 ", false}, {"yes", false}, {"", false},    {"0", false},
      {"tru", false}, {"10", false},
  };
  for (const TruthyCase &c : cases)
    EXPECT_EQ(isTruthyText(c.text), c.expected) << '"' << c.text << '"';
}

TEST(SmallHelpers, SharedLibraryFileName) {
  EXPECT_EQ(getSharedLibraryFileName("foo"), "libfoo.so");
  EXPECT_EQ(getSharedLibraryFileName(nullptr), "lib.so");
}

TEST(SmallHelpers, AlignedAllocate) {
  for (size_t alignment : {size_t(1), size_t(8), size_t(64), size_t(4096)}) {
    void *block = alignedAllocate(alignment, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    static_cast<char *>(block)[0] = 1;
    std::free(block);
  }
}

TEST(SmallHelpers, EnvironmentEntries) {
  ASSERT_EQ(setenv("ZELK_UTILITIES_TEST", "a=b", 1), 0);
  std::vector<llvm::StringRef> entries = getEnvironmentEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "ZELK_UTILITIES_TEST=a=b"),
            entries.end());
  unsetenv("ZELK_UTILITIES_TEST");
}

TEST(SmallHelpers, RandomSourceFillsTheBuffer) {
  // 64 zero bytes staying all zero after a successful read is a 2^-512 event.
  std::vector<uint8_t> bytes(64, 0);
  RandomSource source;
  ErrorOrSuccess result = source.read(bytes.data(), bytes.size());
  ASSERT_TRUE(result.isSuccess());
  EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), 64);
  EXPECT_TRUE(source.read(nullptr, 0).isSuccess());
}

#if defined(__linux__)
/// The resident bytes of the process's mappings of files whose path holds
/// \p name, from /proc/self/smaps.
static uint64_t residentBytesOf(llvm::StringRef name) {
  std::ifstream smaps("/proc/self/smaps");
  uint64_t total = 0;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    llvm::StringRef text(line);
    if (text.consume_front("Rss:")) {
      llvm::StringRef value = text.trim();
      uint64_t kib = 0;
      if (inside && value.consume_back("kB") &&
          !value.trim().getAsInteger(10, kib))
        total += kib * 1024;
      continue;
    }
    // A mapping's first line starts with its address range ("a-b perms").
    size_t dash = text.find('-');
    if (dash != llvm::StringRef::npos && dash > 0 &&
        text.take_front(dash).find_first_not_of("0123456789abcdef") ==
            llvm::StringRef::npos)
      inside = text.contains(name);
  }
  return total;
}

TEST(SmallHelpers, ReleasedLibraryPagesComeBackWhenUsed) {
  // LLVM's code, its constant tables and its relocated data, used before
  // and after the release: the pages the release unmapped are read again
  // from the library's file, and what the loader wrote stays.
  std::string formatted = llvm::formatv("{0:x} {1}", 48879, "text").str();
  llvm::Triple triple("x86_64-pc-linux-gnu");
  uint64_t before = residentBytesOf("libLLVM");
  ASSERT_GT(before, 0u);
  releaseLibraryReadOnlyPages();
  EXPECT_LT(residentBytesOf("libLLVM"), before);
  EXPECT_EQ(llvm::formatv("{0:x} {1}", 48879, "text").str(), formatted);
  llvm::Triple again("x86_64-pc-linux-gnu");
  EXPECT_EQ(again.getArchName(), "x86_64");
  EXPECT_EQ(again.getOS(), triple.getOS());
  EXPECT_EQ(again.str(), triple.str());
}

TEST(SmallHelpers, LibraryPagesStayWhileTraced) {
  // A debugger's breakpoints live in the traced process's copies of the
  // code pages: a child traced by this test keeps all its pages.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      ::_exit(2);
    ::raise(SIGSTOP);
    uint64_t before = residentBytesOf("libLLVM");
    releaseLibraryReadOnlyPages();
    ::_exit(before > 0 && residentBytesOf("libLLVM") >= before ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    int signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
    ::ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2)
    GTEST_SKIP() << "this system refuses to trace a child";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
