//===- FileLockTest.cpp - Files written under lock files ------------------===//

#include "ZADO/support/host/FileLock.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/LockFileManager.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace V;

namespace {
// Runs the lock-file helpers on real files: appending, writing a whole file through a temporary,
// and running an action while the lock is held. Each test works in its own ScratchDir, which goes
// away with its contents when the test returns. Competing users of a lock are forked processes,
// and the parent waits for them before it judges the outcome. Counting the entries of the folder
// shows whether a lock file or temporary was left behind.
struct ScratchDir {
  llvm::SmallString<128> path;
  ScratchDir() {
    EXPECT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-lock", path));
  }
  ~ScratchDir() { llvm::sys::fs::remove_directories(path); }
  std::string file(llvm::StringRef name) const {
    llvm::SmallString<128> result(path);
    llvm::sys::path::append(result, name);
    return std::string(result);
  }
};

std::string readFile(llvm::StringRef path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : "<missing>";
}

// An error while opening or stepping ends the loop, so a folder that cannot be opened counts as 0.
unsigned countEntries(llvm::StringRef dir) {
  std::error_code ec;
  unsigned count = 0;
  for (llvm::sys::fs::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec))
    ++count;
  return count;
}
} // namespace

TEST(FileLock, AppendKeepsOldBytes) {
  ScratchDir dir;
  std::string path = dir.file("log");
  // The first round creates the file; the second has to find those four bytes and write after
  // them.
  for (const char *line : {"one\n", "two\n"}) {
    ErrorOrSuccess result =
        appendUnderFileLock(path, [&](llvm::raw_ostream &os) { os << line; });
    ASSERT_TRUE(result.isSuccess()) << result.getMessage().str();
  }
  EXPECT_EQ(readFile(path), "one\ntwo\n");
  // The lock file is gone once the action has run.
  EXPECT_EQ(countEntries(dir.path), 1u);
}

TEST(FileLock, WholeFileThroughPrivateTemporary) {
  ScratchDir dir;
  std::string path = dir.file("entry");
  mode_t tempMode = 0;
  ErrorOrValue<std::string> written =
      writeFileUnderLock(path, [&](llvm::raw_ostream &os) {
        os << "payload";
        os.flush();
        // While the writer runs, the bytes go to a temporary beside the
        // target, readable by the owner only; the lock file is private too.
        std::error_code ec;
        for (llvm::sys::fs::directory_iterator it(dir.path, ec), end;
             !ec && it != end; it.increment(ec)) {
          struct stat info;
          // A failed ASSERT_EQ returns from this lambda only, so the checks after
          // writeFileUnderLock still run.
          ASSERT_EQ(stat(it->path().c_str(), &info), 0);
          EXPECT_EQ(info.st_mode & 0777, 0600u) << it->path();
          if (llvm::StringRef(it->path()).contains(".temp-stream-"))
            tempMode = info.st_mode & 0777;
        }
      });
  ASSERT_TRUE(written.hasValue()) << written.getMessage().str();
  EXPECT_EQ(*written, path);
  // tempMode keeps its initial 0 when no name with ".temp-stream-" was seen, so this also fails if
  // the writer used no such temporary.
  EXPECT_EQ(tempMode, 0600u);
  EXPECT_EQ(readFile(path), "payload");
  EXPECT_EQ(countEntries(dir.path), 1u);
}

TEST(FileLock, ConcurrentWritersLeaveCompleteFile) {
  ScratchDir dir;
  std::string path = dir.file("entry");
  std::string content(1 << 20, 'x');
  // The fork comes before the call, so parent and child both write the same path and compete for
  // its lock.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  ErrorOrValue<std::string> result = writeFileUnderLock(
      path, [&](llvm::raw_ostream &os) { os << content; });
  // _exit skips destructors: the child must not remove the ScratchDir that the parent still uses,
  // nor go on to run the remaining tests.
  if (child == 0)
    _exit(result.hasValue() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(result.hasValue());
  EXPECT_EQ(readFile(path), content);
}

TEST(FileLock, GivesUpWhenLockCannotBeCreated) {
  ScratchDir dir;
  // The folder "missing" is not created, so a lock file beside the target cannot be created
  // either.
  std::string path = dir.file("missing/entry");
  unsigned runs = 0;
  ErrorOrSuccess result = runWithFileLock(path, [&] {
    ++runs;
    return ErrorOrSuccess::success();
  });
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(runs, 0u);
  std::string message = result.getMessage().str();
  // Searching backwards from position 0 can match only there, so a result of 0 means that the
  // message starts with this text.
  EXPECT_EQ(message.rfind("unable to take lock file for '" + path + "': ", 0),
            0u)
      << message;
  EXPECT_NE(message.find("ErrorCode value: "), std::string::npos) << message;
  EXPECT_NE(message.find("Parent path: " + dir.file("missing") + " exists: 0"),
            std::string::npos)
      << message;
}

TEST(FileLock, ActionResultIsReturned) {
  ScratchDir dir;
  ErrorOrSuccess result = runWithFileLock(
      dir.file("x"), [] { return ErrorOrSuccess("action failed"); });
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage(), "action failed");
  std::string seen;
  ErrorOrSuccess called = callWithFileLock(
      dir.file("y"), [&](llvm::StringRef path) { seen = path.str(); });
  EXPECT_TRUE(called.isSuccess());
  EXPECT_EQ(seen, dir.file("y"));
}

namespace {
/// Forks a process that takes the lock of \p path, reports through a pipe,
/// holds the lock for \p holdMicroseconds and then releases it or, when
/// \p release is false, exits still holding it.
pid_t forkLockOwner(const std::string &path, unsigned holdMicroseconds,
                    bool release) {
  int ready[2];
  if (pipe(ready) != 0)
    return -1;
  pid_t owner = fork();
  if (owner == 0) {
    {
      llvm::LockFileManager lock(path);
      llvm::Expected<bool> owned = lock.tryLock();
      // The byte is 1 only if tryLock succeeded and this process got the lock; the parent turns
      // anything else into -1.
      char byte = owned && *owned ? 1 : 0;
      if (!owned)
        llvm::consumeError(owned.takeError());
      (void)!write(ready[1], &byte, 1);
      // The lock object is still in scope here, so the lock is held during the sleep and released
      // at the closing brace.
      usleep(holdMicroseconds);
      if (!release)
        _exit(0); // the lock file stays behind, naming a dead process
    }
    _exit(0);
  }
  char byte = 0;
  if (owner == -1 || read(ready[0], &byte, 1) != 1 || byte != 1)
    owner = -1;
  close(ready[0]);
  close(ready[1]);
  return owner;
}
} // namespace

TEST(FileLock, WaitsForALiveOwner) {
  ScratchDir dir;
  std::string path = dir.file("entry");
  // The call returns once the child has reported its lock, so the action below has to wait for up
  // to 300,000 microseconds, or 0.3 s.
  pid_t owner = forkLockOwner(path, 300 * 1000, /*release=*/true);
  ASSERT_NE(owner, -1);
  unsigned runs = 0;
  ErrorOrSuccess result = runWithFileLock(path, [&] {
    ++runs;
    return ErrorOrSuccess::success();
  });
  waitpid(owner, nullptr, 0);
  EXPECT_TRUE(result.isSuccess()) << result.getMessage().str();
  EXPECT_EQ(runs, 1u);
}

TEST(FileLock, TakesOverFromADeadOwner) {
  ScratchDir dir;
  std::string path = dir.file("entry");
  pid_t owner = forkLockOwner(path, 0, /*release=*/false);
  ASSERT_NE(owner, -1);
  // Reaping the child first makes sure that the process named in the lock file is gone before the
  // lock is tried.
  waitpid(owner, nullptr, 0);
  ASSERT_TRUE(llvm::sys::fs::exists(path + ".lock"));
  unsigned runs = 0;
  ErrorOrSuccess result = runWithFileLock(path, [&] {
    ++runs;
    return ErrorOrSuccess::success();
  });
  EXPECT_TRUE(result.isSuccess()) << result.getMessage().str();
  EXPECT_EQ(runs, 1u);
}
