//===- CrashHandlerTest.cpp - Crash reports that always end ---------------===//
//
// Each case crashes a child process and checks that it ends with the
// bug-report message and the crash status: a plain crash, a report whose
// printer blocks, and a crash inside the allocator with its lock held,
// after which LLVM's own handler, which symbolises on the heap, never
// ended.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/host/CrashHandler.h"
#include "ZADO/support/runtime/WorkQueue.h"

#include "ScopedEnvironment.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace V;

namespace {

constexpr const char *kMessage = "Please submit a test bug report.\n";

/// A report cut short before LLVM's symboliser is done leaves the two files
/// it reads and writes in the temporary folder. The children get a folder of
/// the test's own, removed when the test ends; they are forked, so that they
/// use that folder instead of making one of their own.
class CrashHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-crash", folder));
    environment.set("TMPDIR", std::string(folder));
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, style);
    std::error_code ignored;
    std::filesystem::remove_all(std::string(folder), ignored);
  }

  std::string style;
  llvm::SmallString<128> folder;
  V::test::ScopedEnvironment environment;
};

/// LLVM's process set-up as the tools have it, then the crash handler with
/// a bound of one second.
void setUpCrashHandling() {
  llvm::sys::PrintStackTraceOnErrorSignal("");
  llvm::EnablePrettyStackTrace();
  llvm::setBugReportMsg(kMessage);
  installCrashHandler(/*reportSeconds=*/1);
}

/// A pretty-stack entry whose printing never ends, as printing does when it
/// waits on a lock that the crashed thread holds.
class BlockingEntry : public llvm::PrettyStackTraceEntry {
public:
  void print(llvm::raw_ostream &os) const override {
    os << "blocking entry\n";
    while (true)
      ::pause();
  }
};

/// What the allocations below escape to, so that none is optimised away.
void *volatile escaped;

/// Leaves the allocator's list of unsorted chunks damaged and allocates, so
/// that the allocator aborts while it holds the lock of its arena (taken
/// because another thread exists).
[[noreturn]] void crashInsideAllocator() {
  std::thread([] {
    while (true)
      ::pause();
  }).detach();
  // Too large for the per-thread caches: freed, it goes to the unsorted
  // list; the guard keeps it from merging with the top chunk.
  char *victim = static_cast<char *>(std::malloc(0x500));
  escaped = victim;
  escaped = std::malloc(0x20);
  std::free(escaped == victim ? nullptr : victim);
  static uintptr_t fakeChunk[4] = {};
  // The chunk's back link now leads to a chunk that does not lead back.
  reinterpret_cast<volatile uintptr_t *>(escaped == victim ? nullptr : victim)[1] =
      reinterpret_cast<uintptr_t>(fakeChunk);
  escaped = std::malloc(0x600);
  std::abort();
}

TEST_F(CrashHandlerTest, CrashEndsWithMessageAndStatus) {
  EXPECT_EXIT(
      {
        setUpCrashHandling();
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(128 + SIGSEGV),
      "^Please submit a test bug report\\.\n");
}

/// Recurses until the stack runs out.
int overflowStack(volatile int *below) {
  volatile int frame[64] = {};
  frame[0] = *below + 1;
  return overflowStack(frame) + frame[1];
}

TEST_F(CrashHandlerTest, StackOverflowInAWorkerIsReported) {
  EXPECT_EXIT(
      {
        setUpCrashHandling();
        V::VLRT::WorkQueueOptions options;
        options.numThreads = 1;
        V::VLRT::WorkQueue queue(options);
        volatile int start = 0;
        queue.addTask([&] { (void)overflowStack(&start); });
        queue.runUntil([] { return false; });
      },
      ::testing::ExitedWithCode(128 + SIGSEGV),
      "^Please submit a test bug report\\.\n");
}

TEST_F(CrashHandlerTest, BlockedReportIsCutShort) {
  EXPECT_EXIT(
      {
        setUpCrashHandling();
        BlockingEntry entry;
        std::abort();
      },
      ::testing::ExitedWithCode(128 + SIGABRT),
      "^Please submit a test bug report\\.\n(.|\n)*blocking entry\n"
      "(.|\n)*The crash report was cut short");
}

TEST_F(CrashHandlerTest, CrashInsideAllocatorEnds) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator reports the damage itself";
#endif
#endif
  EXPECT_EXIT(
      {
        setUpCrashHandling();
        crashInsideAllocator();
      },
      ::testing::ExitedWithCode(128 + SIGABRT),
      "corrupted(.|\n)*Please submit a test bug report\\.\n");
}

} // namespace
