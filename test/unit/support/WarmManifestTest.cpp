//===- WarmManifestTest.cpp - Stored results of whole builds --------------===//

#include "ZADO/support/cache/WarmManifest.h"

#include "ZADO/support/cache/WarmKey.h"
#include "ZADO/support/diagnostics/CachedDiagnostics.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "gtest/gtest.h"

using namespace V;
namespace fs = llvm::sys::fs;

namespace {

/// Removes what a test made at \p path when the test ends, also after a
/// failed assertion, and whatever it holds (LLVM's removal refuses a FIFO).
struct RemovedAtEnd {
  const llvm::SmallString<128> &path;
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(path), ignored);
  }
};

WarmManifest makeManifest() {
  WarmManifest manifest;
  for (auto [kind, input, path] :
       {std::tuple{WarmDependency::File, true, "src/main.zelk"},
        std::tuple{WarmDependency::Listing, false, "/opt/zelk/std"},
        std::tuple{WarmDependency::Probe, false, ""}}) {
    WarmDependency dependency;
    dependency.kind = kind;
    dependency.isInput = input;
    dependency.path = path;
    for (size_t i = 0; i < dependency.digest.size(); ++i)
      dependency.digest[i] = uint8_t(i * 17 + dependency.path.size());
    if (kind == WarmDependency::File)
      dependency.status = FileStatus{66, 1234567, 31, -5, int64_t(1) << 62};
    manifest.dependencies.push_back(dependency);
  }
  manifest.diagnostics = llvm::StringRef("\0\0\0\0\0\0\0\0", 8);
  manifest.output = llvm::StringRef("\x7f" "ELF\0\n", 6);
  return manifest;
}

TEST(WarmManifestTest, RoundTrip) {
  WarmManifest manifest = makeManifest();
  std::string payload = writeWarmManifest(manifest);
  ErrorOr<WarmManifest> read = readWarmManifest(payload);
  ASSERT_FALSE(read.isError()) << read.getMessage().str();
  ASSERT_EQ(read->dependencies.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read->dependencies[i].kind, manifest.dependencies[i].kind);
    EXPECT_EQ(read->dependencies[i].isInput, manifest.dependencies[i].isInput);
    EXPECT_EQ(read->dependencies[i].path, manifest.dependencies[i].path);
    EXPECT_EQ(read->dependencies[i].digest, manifest.dependencies[i].digest);
    EXPECT_EQ(read->dependencies[i].status, manifest.dependencies[i].status);
  }
  EXPECT_EQ(read->diagnostics, manifest.diagnostics);
  EXPECT_EQ(read->output, manifest.output);
}

// Every damage is refused before anything is used: a cut anywhere, an
// unknown kind or flag, bytes after the end, a count or a length larger
// than what follows.
TEST(WarmManifestTest, DamagedPayloadsAreRefused) {
  std::string payload = writeWarmManifest(makeManifest());
  for (size_t size = 0; size < payload.size(); ++size)
    EXPECT_TRUE(readWarmManifest(payload.substr(0, size)).isError()) << size;

  // The first dependency's kind and flags follow the magic and the count,
  // whether its status follows comes after its path and digest.
  const size_t kind = 16, flags = 17, hasStatus = 18 + 8 + 13 + 16;
  std::vector<std::string> damaged;
  for (auto [offset, byte] :
       {std::pair{kind, '\3'}, std::pair{flags, '\2'},
        std::pair{hasStatus, '\2'}, std::pair{size_t(0), 'X'}}) {
    std::string copy = payload;
    copy[offset] = byte;
    damaged.push_back(copy);
  }
  damaged.push_back(payload + '\0');
  std::string count = payload;
  count[15] = '\x10';
  damaged.push_back(count);
  std::string length = payload;
  length[25] = '\x7f';
  damaged.push_back(length);
  for (const std::string &bytes : damaged)
    EXPECT_TRUE(readWarmManifest(bytes).isError());
}

// The `zelk` executable takes only a stored build with no diagnostics to
// show: it must see the compiler's list of none as none, and any other as
// diagnostics.
TEST(WarmManifestTest, StoredDiagnosticsAreSeenWithoutReadingThem) {
  WarmManifest manifest = makeManifest();
  std::string noneBytes;
  llvm::raw_string_ostream none(noneBytes);
  writeCachedDiagnostics(none, CachedDiagnosticList());
  none.flush();
  manifest.diagnostics = noneBytes;
  EXPECT_FALSE(hasStoredDiagnostics(manifest));
  for (llvm::StringRef other :
       {llvm::StringRef(""), llvm::StringRef("\1\0\0\0\0\0\0\0", 8)}) {
    manifest.diagnostics = other;
    EXPECT_TRUE(hasStoredDiagnostics(manifest));
  }
}

TEST(WarmManifestTest, LaunchEntryRoundTripAndDamage) {
  WarmLaunch launch;
  launch.kind = WarmLaunch::Object;
  launch.mainInput = "src/main.zelk";
  launch.output = std::string("out\0.o", 6);
  std::string payload = writeWarmLaunch(launch);
  ErrorOr<WarmLaunch> read = readWarmLaunch(payload);
  ASSERT_FALSE(read.isError());
  EXPECT_EQ(read->kind, WarmLaunch::Object);
  EXPECT_EQ(read->mainInput, launch.mainInput);
  EXPECT_EQ(read->output, launch.output);

  for (size_t size = 0; size < payload.size(); ++size)
    EXPECT_TRUE(readWarmLaunch(payload.substr(0, size)).isError()) << size;
  std::string kind = payload, length = payload;
  kind[8] = '\3';
  length[9] = '\x7f';
  for (const std::string &bytes : {kind, length, payload + 'x'})
    EXPECT_TRUE(readWarmLaunch(bytes).isError());
}

// The key sees each argument as given, and the main input.
TEST(WarmManifestTest, KeysFollowArgumentsAndMainInput) {
  const char *split[] = {"-o", "a b"}, *joined[] = {"-o a", "b"};
  std::optional<std::string> first = makeWarmKeyMaterial("build", split);
  std::optional<std::string> second = makeWarmKeyMaterial("build", joined);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*makeWarmKeyMaterial("build", split), *first);
  EXPECT_NE(*makeWarmKeyMaterial("run", split), *first);
  EXPECT_NE(getWarmBuildKey(*first, "a"), getWarmBuildKey(*first, "b"));
  EXPECT_NE(getWarmBuildKey(*first, ""), getWarmLaunchKey(*first));
  // A response file's content is no argument the key sees.
  const char *response[] = {"@args.txt"};
  EXPECT_FALSE(makeWarmKeyMaterial("build", response));
}

// A file's kept status stands for its bytes while it is the same, and only
// when the file's last change lies far enough back; any write changes it.
TEST(WarmManifestTest, FileStatusStandsForUnchangedBytes) {
  llvm::SmallString<128> path;
  ASSERT_FALSE(fs::createTemporaryFile("warm-status", "zelk", path));
  RemovedAtEnd removed{path};
  auto write = [&](llvm::StringRef text) {
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    out << text;
  };
  write("def f():\n    pass\n");
  auto now = std::chrono::system_clock::now();

  // Just written: the digest alone.
  WarmDependency recent;
  recent.path = path.str().str();
  recordDependency(recent, now);
  EXPECT_FALSE(recent.status);

  WarmDependency old = recent;
  recordDependency(old, now + std::chrono::seconds(10));
  ASSERT_TRUE(old.status);
  EXPECT_EQ(old.digest, recent.digest);
  // While the status is the kept one, the bytes are not read: a wrong
  // digest is not seen.
  WarmManifest manifest;
  manifest.dependencies.push_back(old);
  manifest.dependencies.back().digest = DependencyDigest{};
  EXPECT_EQ(findChangedDependency(manifest), "");

  // The same size and modification time written back: the status-change
  // time still moves, and the new bytes are read.
  fs::file_status before;
  ASSERT_FALSE(fs::status(path, before));
  // File times come from a clock that moves a tick at a time: the write
  // below is given a later one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  write("def g():\n    pass\n");
  int fd;
  ASSERT_FALSE(fs::openFileForWrite(path, fd, fs::CD_OpenExisting, fs::OF_Append));
  ASSERT_FALSE(fs::setLastAccessAndModificationTime(
      fd, before.getLastAccessedTime(), before.getLastModificationTime()));
  ::close(fd);
  manifest.dependencies.back() = old;
  EXPECT_EQ(findChangedDependency(manifest), path.str().str());
  // A status of something that is no file never matches.
  fs::remove(path);
  manifest.dependencies.back() = old;
  EXPECT_EQ(findChangedDependency(manifest), path.str().str());
}

// A build's store asks of each path whether it changed too late to be sure
// the build read what its digest says now: a modification within the racy
// window before the build started or later, or a status change since it
// started (a file put back with an old modification time, as by cp -p).
TEST(WarmManifestTest, ChangesDuringTheBuildAreSeen) {
  llvm::SmallString<128> directory;
  ASSERT_FALSE(fs::createUniqueDirectory("warm-late", directory));
  RemovedAtEnd removed{directory};
  auto at = [&](llvm::StringRef name) {
    llvm::SmallString<128> path(directory);
    llvm::sys::path::append(path, name);
    return std::string(path);
  };
  auto write = [](const std::string &path) {
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    out << "x";
  };
  auto setModified = [](const std::string &path, std::chrono::seconds ago) {
    int fd;
    ASSERT_FALSE(fs::openFileForWrite(path, fd, fs::CD_OpenExisting, fs::OF_Append));
    auto time = llvm::sys::toTimePoint(std::time(nullptr) - ago.count());
    ASSERT_FALSE(fs::setLastAccessAndModificationTime(fd, time, time));
    ::close(fd);
  };
  write(at("old"));
  setModified(at("old"), std::chrono::hours(1));
  write(at("fresh"));
  fs::create_directories(at("folder"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  // Settled before the build: its last status change lies before the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto started = std::chrono::system_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  write(at("restored"));
  setModified(at("restored"), std::chrono::hours(1));

  struct Case {
    WarmDependency::Kind kind;
    const char *name;
    bool late;
  } cases[] = {
      {WarmDependency::File, "old", false},
      {WarmDependency::File, "fresh", true},
      {WarmDependency::File, "restored", true},
      {WarmDependency::File, "missing", false},
      {WarmDependency::Probe, "folder", true},
      {WarmDependency::Probe, "old", false},
      {WarmDependency::Probe, "pipe", true},
      {WarmDependency::Probe, "missing", false},
      {WarmDependency::Probe, "old/under-a-file", false},
  };
  auto now = std::chrono::system_clock::now() + std::chrono::seconds(10);
  for (const Case &c : cases) {
    WarmDependency dependency;
    dependency.kind = c.kind;
    dependency.path = at(c.name);
    EXPECT_EQ(recordDependency(dependency, now, nullptr, started), c.late) << c.name;
    // The digest is the one a later check takes of the path as it is.
    EXPECT_EQ(dependency.digest, digestDependency(c.kind, dependency.path)) << c.name;
    // Without a start, nothing is late.
    EXPECT_FALSE(recordDependency(dependency, now)) << c.name;
  }
}

// A dependency's digest follows what it observes: a file's bytes (an empty
// file is not a missing one), the module files and folders of a folder,
// what a path is.
TEST(WarmManifestTest, DigestsFollowTheFileSystem) {
  llvm::SmallString<128> root;
  ASSERT_FALSE(fs::createUniqueDirectory("warm-manifest", root));
  RemovedAtEnd removed{root};
  llvm::SmallString<128> file(root), folder(root);
  llvm::sys::path::append(file, "module.zelk");
  llvm::sys::path::append(folder, "package");

  auto write = [&](llvm::StringRef text) {
    std::error_code error;
    llvm::raw_fd_ostream out(file, error);
    out << text;
  };
  auto digest = [](WarmDependency::Kind kind, llvm::StringRef path) {
    return digestDependency(kind, path);
  };

  DependencyDigest missing = digest(WarmDependency::File, file);
  DependencyDigest probeMissing = digest(WarmDependency::Probe, file);
  DependencyDigest listing = digest(WarmDependency::Listing, root);
  write("");
  DependencyDigest empty = digest(WarmDependency::File, file);
  EXPECT_NE(missing, empty);
  write("def f():\n    pass\n");
  DependencyDigest content = digest(WarmDependency::File, file);
  EXPECT_NE(empty, content);
  EXPECT_EQ(content, digest(WarmDependency::File, file));
  EXPECT_NE(listing, digest(WarmDependency::Listing, root));
  EXPECT_NE(probeMissing, digest(WarmDependency::Probe, file));

  // A file no search takes, such as a build's output beside its sources,
  // leaves the listing as it was.
  DependencyDigest withFile = digest(WarmDependency::Listing, root);
  llvm::SmallString<128> output(root);
  llvm::sys::path::append(output, "program");
  {
    std::error_code error;
    llvm::raw_fd_ostream out(output, error);
    out << "\x7f" "ELF";
  }
  EXPECT_EQ(withFile, digest(WarmDependency::Listing, root));
  ASSERT_FALSE(fs::create_directory(folder));
  EXPECT_NE(withFile, digest(WarmDependency::Listing, root));
  EXPECT_NE(digest(WarmDependency::Probe, file),
            digest(WarmDependency::Probe, folder));

  WarmManifest manifest;
  manifest.dependencies.push_back(makeWarmDependency(WarmDependency::File, file));
  manifest.dependencies.push_back(makeWarmDependency(WarmDependency::Listing, root));
  EXPECT_EQ(findChangedDependency(manifest), "");
  write("def g():\n    pass\n");
  EXPECT_EQ(findChangedDependency(manifest), file.str().str());

}

// A digest kept by an earlier build is taken only for a file whose whole
// status is the one kept with it, under the same window as a dependency's
// status: a file rewritten in place at its size, replaced by a rename, or
// written within the window is read again.
TEST(WarmManifestTest, DigestMemoStandsOnlyForAnUnchangedStatus) {
  llvm::SmallString<128> root;
  ASSERT_FALSE(fs::createUniqueDirectory("warm-memo", root));
  RemovedAtEnd removed{root};
  llvm::SmallString<128> path(root), replacement(root);
  llvm::sys::path::append(path, "libgcc.a");
  llvm::sys::path::append(replacement, "libgcc.a.new");
  auto write = [](llvm::StringRef file, llvm::StringRef text) {
    std::error_code error;
    llvm::raw_fd_ostream out(file, error);
    out << text;
  };
  auto settled = [] {
    return std::chrono::system_clock::now() + std::chrono::seconds(10);
  };
  auto record = [&](DigestMemo &memo, std::chrono::system_clock::time_point now) {
    WarmDependency dependency;
    dependency.path = path.str().str();
    recordDependency(dependency, now, &memo);
    return dependency;
  };
  // A memo that holds a digest no file has for the file as it is now: a
  // dependency given that digest was not read.
  DependencyDigest planted;
  planted.fill(0xab);
  auto plant = [&] {
    DigestMemo memo;
    WarmDependency now = record(memo, settled());
    EXPECT_TRUE(now.status && memo.isChanged());
    memo.remember(path, *now.status, planted);
    return memo;
  };

  write(path, "first contents");
  {
    DigestMemo memo = plant();
    WarmDependency hit = record(memo, settled());
    EXPECT_EQ(hit.digest, planted);
    ASSERT_TRUE(hit.status);
  }

  // Each change leaves the file's status another, and its bytes are read;
  // the memo then keeps the new digest for the new status.
  fs::file_status before;
  std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"in place, same size", [&] { write(path, "other contents"); }},
      {"same size and modification time",
       [&] {
         ASSERT_FALSE(fs::status(path, before));
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         write(path, "third contents");
         int fd;
         ASSERT_FALSE(fs::openFileForWrite(path, fd, fs::CD_OpenExisting,
                                           fs::OF_Append));
         ASSERT_FALSE(fs::setLastAccessAndModificationTime(
             fd, before.getLastAccessedTime(), before.getLastModificationTime()));
         ::close(fd);
       }},
      {"replaced by a rename",
       [&] {
         write(replacement, "fifth contents");
         ASSERT_FALSE(fs::rename(replacement, path));
       }},
  };
  for (auto &[what, change] : changes) {
    DigestMemo memo = plant();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    change();
    DependencyDigest bytes = digestDependency(WarmDependency::File, path);
    WarmDependency read = record(memo, settled());
    EXPECT_EQ(read.digest, bytes) << what;
    EXPECT_NE(read.digest, planted) << what;
    EXPECT_EQ(record(memo, settled()).digest, bytes) << what;
  }

  // Within the window the memo is neither asked nor told.
  {
    DigestMemo memo = plant();
    auto now = std::chrono::system_clock::now();
    WarmDependency recent = record(memo, now);
    EXPECT_EQ(recent.digest, digestDependency(WarmDependency::File, path));
    EXPECT_FALSE(recent.status);
    DigestMemo empty;
    record(empty, now);
    EXPECT_FALSE(empty.isChanged());
  }
  // A file that is not there, or no regular file, is never remembered.
  {
    DigestMemo memo;
    fs::remove(path);
    record(memo, settled());
    ASSERT_FALSE(fs::create_directory(path));
    record(memo, settled());
    EXPECT_FALSE(memo.isChanged());
  }
}

// Files read a few at once are recorded as one thread records them in turn:
// the same digests, statuses and answers, and the memo told the same in the
// same order (one it answers, one it keeps, files just written, missing, a
// folder, a probe, and a path given twice).
TEST(WarmManifestTest, DependenciesReadAtOnceAreRecordedInTurn) {
  llvm::SmallString<128> root;
  ASSERT_FALSE(fs::createUniqueDirectory("warm-batch", root));
  RemovedAtEnd removed{root};
  auto at = [&](llvm::StringRef name) {
    llvm::SmallString<128> path(root);
    llvm::sys::path::append(path, name);
    return std::string(path);
  };
  for (int i = 0; i < 6; ++i) {
    std::error_code error;
    llvm::raw_fd_ostream out(at("f" + std::to_string(i)), error);
    out << std::string(size_t(1) << (12 + 2 * i), char('a' + i));
  }
  fs::create_directories(at("folder"));
  auto started = std::chrono::system_clock::now() - std::chrono::hours(1);
  std::vector<WarmDependency> dependencies;
  for (const char *name : {"f0", "f1", "f2", "f3", "f4", "f5", "missing",
                           "folder", "f2"}) {
    WarmDependency dependency;
    dependency.path = at(name);
    dependencies.push_back(dependency);
  }
  dependencies.push_back(makeWarmDependency(WarmDependency::Probe, at("f1")));
  dependencies.back().digest = DependencyDigest{};

  // Settled now (the memo is asked and told) and just written (it is not).
  for (auto now : {std::chrono::system_clock::now() + std::chrono::seconds(10),
                   std::chrono::system_clock::now()}) {
    DigestMemo inTurn, atOnce;
    // A digest only the memo holds: the file is not read for it.
    WarmDependency remembered;
    remembered.path = at("f3");
    recordDependency(remembered, now, &inTurn);
    DependencyDigest planted;
    planted.fill(0x5a);
    for (DigestMemo *memo : {&inTurn, &atOnce})
      if (remembered.status)
        memo->remember(remembered.path, *remembered.status, planted);

    std::vector<WarmDependency> expected = dependencies, got = dependencies;
    std::vector<bool> expectedLate;
    for (WarmDependency &dependency : expected)
      expectedLate.push_back(recordDependency(dependency, now, &inTurn, started));
    llvm::SmallVector<bool, 0> late(got.size(), true);
    recordDependencies(got, late, now, &atOnce, started, /*threads=*/4);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].digest, expected[i].digest) << i;
      EXPECT_EQ(got[i].status, expected[i].status) << i;
      EXPECT_EQ(late[i], expectedLate[i]) << i;
    }
    EXPECT_EQ(atOnce.isChanged(), inTurn.isChanged());
    EXPECT_EQ(atOnce.write(), inTurn.write());
  }
}

// A memo is read back as written, and only whole: a cut, a foreign magic, a
// count past its bytes or its limit, a path given twice and trailing bytes
// are damage. It keeps at most its limit, what the latest build used first.
TEST(WarmManifestTest, DigestMemoRoundTripDamageAndLimit) {
  auto status = [](uint64_t i) {
    return FileStatus{7, 1000 + i, 20 + i, int64_t(i) << 40, -int64_t(i)};
  };
  auto digest = [](uint64_t i) {
    DependencyDigest digest;
    digest.fill(uint8_t(i));
    return digest;
  };
  auto name = [](uint64_t i) { return "/usr/lib/lib" + std::to_string(i) + ".a"; };

  DigestMemo memo;
  for (uint64_t i = 10; i < 12; ++i)
    memo.remember(name(i), status(i), digest(i));
  std::string payload = memo.write();
  ErrorOr<DigestMemo> read = DigestMemo::read(payload);
  ASSERT_FALSE(read.isError());
  EXPECT_FALSE(read->isChanged());
  for (uint64_t i = 10; i < 12; ++i) {
    EXPECT_EQ(read->find(name(i), status(i)), digest(i));
    EXPECT_FALSE(read->find(name(i), status(i + 1)));
  }
  EXPECT_FALSE(read->find(name(12), status(12)));

  for (size_t size = 0; size < payload.size(); ++size)
    EXPECT_TRUE(DigestMemo::read(payload.substr(0, size)).isError()) << size;
  std::string foreign = payload, count = payload, twice = payload;
  foreign[7] = '2';
  count[8] = '\3';
  size_t second = twice.rfind(name(11));
  twice.replace(second, name(10).size(), name(10));
  for (const std::string &bytes : {foreign, count, twice, payload + 'x'})
    EXPECT_TRUE(DigestMemo::read(bytes).isError());

  DigestMemo full;
  for (uint64_t i = 0; i < DigestMemo::kLimit + 8; ++i)
    full.remember(name(i), status(i), digest(i));
  ErrorOr<DigestMemo> bounded = DigestMemo::read(full.write());
  ASSERT_FALSE(bounded.isError());
  EXPECT_TRUE(bounded->find(name(0), status(0)));
  EXPECT_FALSE(bounded->find(name(DigestMemo::kLimit), status(DigestMemo::kLimit)));
  // A file the latest build used outlives those it did not.
  uint64_t last = DigestMemo::kLimit - 1;
  EXPECT_TRUE(bounded->find(name(last), status(last)));
  bounded->remember(name(9999), status(9999), digest(9));
  ErrorOr<DigestMemo> again = DigestMemo::read(bounded->write());
  ASSERT_FALSE(again.isError());
  EXPECT_TRUE(again->find(name(9999), status(9999)));
  EXPECT_TRUE(again->find(name(last), status(last)));
  // Used: the first, the last and the new one; of the others, the one read
  // last gives up its place.
  EXPECT_FALSE(again->find(name(last - 1), status(last - 1)));
}

} // namespace
