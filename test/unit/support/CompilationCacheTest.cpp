//===- CompilationCacheTest.cpp - Layers and keys of the compilation cache ===//

#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/cache/CompilationCache.h"
#include "ZADO/support/async/CPUDevice.h"

#include "ScopedEnvironment.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <xxhash.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {

// Exercises the compilation cache from key digests through the file layer up to chains of layers,
// both synchronous and on a device. Each test works in its own temporary directory, where "cache"
// is the usual base and each version gets a folder below it. Helpers read and write entry files
// directly, so a test can compare exact bytes or plant damage behind the backend's back. New
// backends or chains over the same base serve to tell what reached the disk from what was only
// held in memory.
class CompilationCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(fs::createUniqueDirectory("zelk-cache-test", root));
  }
  void TearDown() override { fs::remove_directories(root); }

  std::string path(llvm::StringRef a, llvm::StringRef b = "") {
    llvm::SmallString<256> result(root);
    llvm::sys::path::append(result, a);
    if (!b.empty())
      llvm::sys::path::append(result, b);
    return std::string(result);
  }
  RCRef<FilesystemCacheBackend> makeFilesystem(llvm::StringRef version = "1.0-test") {
    auto backend = createFilesystemCacheBackend(path("cache"), version);
    EXPECT_TRUE(backend.hasValue());
    return std::move(*backend);
  }
  static std::string readFile(llvm::StringRef file) {
    auto buffer = llvm::MemoryBuffer::getFile(file);
    // The marker keeps an absent file apart from an empty one, which reads as "".
    return buffer ? (*buffer)->getBuffer().str() : std::string("<missing>");
  }
  static void writeFile(llvm::StringRef file, llvm::StringRef bytes) {
    std::error_code error;
    // The stream is flushed and closed when it goes out of scope, so the file is complete once
    // this helper returns.
    llvm::raw_fd_ostream out(file, error);
    ASSERT_FALSE(error) << file.str() << ": " << error.message();
    out << bytes;
  }
  // Builds the 16 digest bytes that end an entry file: the low half, then the high half, each with
  // its least significant byte first. Shifting instead of copying memory gives the same bytes on
  // any host.
  static std::string digestOf(llvm::StringRef payload) {
    XXH128_hash_t hash = XXH3_128bits(payload.data(), payload.size());
    std::string bytes(16, '\0');
    for (int i = 0; i < 8; ++i) {
      bytes[i] = char(hash.low64 >> (8 * i));
      bytes[8 + i] = char(hash.high64 >> (8 * i));
    }
    return bytes;
  }

  llvm::SmallString<128> root;
  const std::string key = computeCacheKey(llvm::StringRef("key material"));
};

TEST_F(CompilationCacheTest, KeysAreChunkIndependentLowerCaseDigests) {
  XXH3HashingOStream pieces;
  pieces << "key ";
  // The flush forces "key " to be hashed as a chunk of its own. The digest must depend on the
  // joined bytes alone, not on where they were cut.
  pieces.flush();
  pieces << "mat" << "erial";
  EXPECT_EQ(formatCacheKeyDigest(pieces), key);
  // The position reads 0 although twelve characters went through the stream, so tell() is no
  // measure of what was hashed.
  EXPECT_EQ(pieces.tell(), 0u);
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The text is the in-memory little-endian dump of (low, high).
  XXH128_hash_t empty = XXH3_128bits("", 0);
  EXPECT_EQ(computeCacheKey(llvm::StringRef()),
            formatCacheKeyDigest(empty.low64, empty.high64));
  // Each half is printed from its lowest byte up: 0x0123456789abcdef becomes "efcdab8967452301",
  // and 1 becomes "01" followed by zeros.
  EXPECT_EQ(formatCacheKeyDigest(0x0123456789abcdefull, 0x1ull),
            "efcdab89674523010100000000000000");
  EXPECT_NE(computeCacheKey(llvm::StringRef("key materiaL")), key);
}

TEST_F(CompilationCacheTest, EntryFileIsPayloadThenDigestUnderBase64UrlName) {
  auto backend = makeFilesystem();
  ErrorOrValue<std::string> entry = getCacheEntryPath(backend->getDirectory(), key);
  ASSERT_TRUE(entry.hasValue());
  llvm::StringRef name = llvm::sys::path::filename(*entry);
  // 32 bytes are 256 bits, and groups of six bits make 43 characters. Padding would add one "=" to
  // reach 44, and it is left out.
  EXPECT_EQ(name.size(), 43u);
  EXPECT_EQ(name.find('='), llvm::StringRef::npos);

  ASSERT_TRUE(backend->insertSyncImpl(key, Buffer::createCopy("payload")).isSuccess());
  EXPECT_EQ(readFile(*entry), "payload" + digestOf("payload"));
  // The version directory is private to its user.
  struct stat info;
  // stat() needs a terminated string, hence the copy into std::string. The mask below removes the
  // file type bits and leaves the permissions.
  ASSERT_EQ(::stat(std::string(backend->getDirectory()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // An empty payload is a 16-byte file and an empty hit, not a miss.
  std::string emptyKey = computeCacheKey(llvm::StringRef("nothing"));
  ASSERT_TRUE(backend->insertSyncImpl(emptyKey, Buffer::createCopy("")).isSuccess());
  EXPECT_EQ(readFile(*getCacheEntryPath(backend->getDirectory(), emptyKey)).size(), 16u);
  auto found = backend->findSyncImpl(emptyKey);
  ASSERT_TRUE(found.hasValue());
  // The result has two levels: the outer one says whether the lookup failed, the inner optional
  // whether it hit. An empty payload is a hit whose buffer has size 0.
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((**found)->getSize(), 0u);
}

// A damaged entry reads as a miss, is removed, and the next insertion writes
// it again; nothing fails.
TEST_F(CompilationCacheTest, DamagedEntriesAreMissesAndGetRewritten) {
  std::string good = "some payload" + digestOf("some payload");
  std::string flipped = good;
  // One changed bit in the payload keeps the length at 28 bytes, so only the digest can reveal it.
  flipped[3] ^= 0x20;
  // The first three are shorter than a 16-byte digest. The last one lost its final byte, so the 16
  // bytes now at its end are no longer the digest of what precedes them.
  const std::string cases[] = {"", "x", std::string(15, 'y'), flipped,
                               good.substr(0, good.size() - 1)};
  auto backend = makeFilesystem();
  std::string entry = *getCacheEntryPath(backend->getDirectory(), key);
  // Setting up a backend does not create the version folder. Since the entry is written by hand
  // here, the folder has to be made first.
  fs::create_directories(backend->getDirectory());
  for (const std::string &damaged : cases) {
    SCOPED_TRACE(damaged.size());
    writeFile(entry, damaged);
    auto found = backend->findSyncImpl(key);
    ASSERT_TRUE(found.hasValue());
    EXPECT_FALSE(found->has_value());
    // The removal matters for the next step: an insertion leaves an existing entry file alone, so
    // a damaged one left in place would never be replaced.
    EXPECT_FALSE(fs::exists(entry));
    ASSERT_TRUE(
        backend->insertSyncImpl(key, Buffer::createCopy("some payload")).isSuccess());
    EXPECT_EQ(readFile(entry), good);
    auto again = backend->findSyncImpl(key);
    ASSERT_TRUE(again.hasValue() && again->has_value());
    EXPECT_EQ((**again)->getBytes(), "some payload");
  }
}

TEST_F(CompilationCacheTest, DamagedEntryIsLoggedWhenCacheLoggingIsOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the environment variable does not leak into other
  // tests. The planted entry has 19 bytes, enough for a digest and three bytes of payload, which
  // takes the lookup as far as comparing hashes.
  EXPECT_EXIT(
      {
        ::setenv("VANTREL_ENABLE_CACHE_LOGGING", "1", 1);
        auto backend = makeFilesystem();
        std::string entry = *getCacheEntryPath(backend->getDirectory(), key);
        fs::create_directories(backend->getDirectory());
        writeFile(entry, "0123456789abcdefXYZ");
        (void)backend->findSyncImpl(key);
        // The child ran its own set-up (the style re-runs the test) and
        // ends before its tear-down.
        TearDown();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\[vantrel-cache\\]\\[fs\\] findSyncImpl: CORRUPTED \\(hash mismatch\\): .*\n"
      "\\[vantrel-cache\\]\\[fs\\] findSyncImpl: removed corrupted entry");
}

TEST_F(CompilationCacheTest, BaseThatIsAFileGivesReadOnlyBackendWithWarning) {
  // A plain file occupies the place of the base directory, so no version folder can be created
  // below it.
  writeFile(path("cache"), "not a directory");
  ::testing::internal::CaptureStderr();
  auto backend = makeFilesystem();
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(stderrText, ::testing::HasSubstr(
                              "Warning: cache directory '" + path("cache") +
                              "' is not writable; compilation caching will be "
                              "disabled for this path. Set VANTREL_CACHE_DIR"));
  EXPECT_TRUE(backend->isReadOnly());
  // Insertion reports success although nothing is stored, and the lookup below is a plain miss.
  // Callers can thus carry on without handling an unusable directory as an error.
  EXPECT_TRUE(backend->insertSyncImpl(key, Buffer::createCopy("x")).isSuccess());
  auto found = backend->findSyncImpl(key);
  ASSERT_TRUE(found.hasValue());
  EXPECT_FALSE(found->has_value());
}

TEST_F(CompilationCacheTest, SetUpPrunesOtherBuildsOfTheSameConfiguration) {
  // For "1.2-abc" the text after the dash, "abc", picks the folders to remove. "0.9-xabc" goes as
  // well because it ends the same way, while "1.2-def" does not match and "file-abc" is no
  // directory.
  for (const char *dir : {"1.1-abc", "0.9-xabc", "1.2-abc", "1.2-def"})
    fs::create_directories(path("cache", dir));
  writeFile(path("cache", "file-abc"), "");
  // The returned backend is dropped at once; only the pruning done during set-up is of interest.
  makeFilesystem("1.2-abc");
  EXPECT_FALSE(fs::exists(path("cache", "1.1-abc")));
  EXPECT_FALSE(fs::exists(path("cache", "0.9-xabc")));
  EXPECT_TRUE(fs::exists(path("cache", "1.2-abc")));
  EXPECT_TRUE(fs::exists(path("cache", "1.2-def")));
  EXPECT_TRUE(fs::exists(path("cache", "file-abc")));
  // Without "-", every other version directory goes.
  makeFilesystem("solo");
  EXPECT_FALSE(fs::exists(path("cache", "1.2-abc")));
  EXPECT_FALSE(fs::exists(path("cache", "1.2-def")));
  EXPECT_FALSE(fs::exists(path("cache", "solo"))); // made by the first insertion
  // A process prunes a base for a version once: a build sets up its cache
  // several times, and a folder that appears meanwhile is another build's.
  fs::create_directories(path("cache", "1.3-abc"));
  makeFilesystem("solo");
  EXPECT_TRUE(fs::exists(path("cache", "1.3-abc")));
}

TEST_F(CompilationCacheTest, RelativeBaseLiesUnderTheCacheFolder) {
  test::ScopedEnvironment env;
  env.set("VANTREL_CACHE_DIR", path("folder"));
  auto backend = createFilesystemCacheBackend("rel/transform", "v");
  ASSERT_TRUE(backend.hasValue());
  // The relative base is joined to the folder from VANTREL_CACHE_DIR, and the version becomes the
  // last component.
  EXPECT_EQ((*backend)->getDirectory(), path("folder", "rel/transform/v"));
}

TEST_F(CompilationCacheTest, ChainServesFromMemoryAndFillsItFromDisk) {
  auto chain = createCacheBackendChain(path("cache"), "1.0-test");
  ASSERT_TRUE(chain.hasValue());
  // Two payloads under one key show which layer answers: memory holds the latest one, the file the
  // first.
  RCRef<Buffer> first = Buffer::createCopy("one"), second = Buffer::createCopy("two");
  ASSERT_TRUE((*chain)->insertThroughChain(key, first).isSuccess());
  ASSERT_TRUE((*chain)->insertThroughChain(key, second).isSuccess());
  auto found = (*chain)->findThroughChain(key);
  ASSERT_TRUE(found.hasValue() && found->has_value());
  EXPECT_EQ(found->value().get(), second.get()); // the very buffer, from memory
  // The file kept the first payload (an existing entry is not rewritten).
  auto fresh = createCacheBackendChain(path("cache"), "1.0-test");
  // The new chain starts with an empty memory layer, so this lookup has to go to the file.
  auto fromDisk = (*fresh)->findThroughChain(key);
  ASSERT_TRUE(fromDisk.hasValue() && fromDisk->has_value());
  EXPECT_EQ((**fromDisk)->getBytes(), "one");
  auto fromMemory = (*fresh)->findThroughChain(key);
  // Equal pointers show that the first lookup placed its buffer in memory. A second read of the
  // file would have made another buffer.
  EXPECT_EQ(fromMemory->value().get(), fromDisk->value().get());
}

TEST_F(CompilationCacheTest, ReadOnlyFilesystemLayerStillHitsInMemory) {
  writeFile(path("cache"), "");
  ::testing::internal::CaptureStderr();
  auto chain = createCacheBackendChain(path("cache"), "1.0-test");
  auto other = createCacheBackendChain(path("cache"), "1.0-test");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE((*chain)->insertThroughChain(key, Buffer::createCopy("v")).isSuccess());
  EXPECT_TRUE((*chain)->findThroughChain(key)->has_value());
  // Both chains have the same base, but the value lives only in the first one's memory. A hit here
  // would mean that something had reached the disk.
  EXPECT_FALSE((*other)->findThroughChain(key)->has_value());
}

TEST_F(CompilationCacheTest, AsynchronousChainOperationsOnADevice) {
  VLRT::CPUDeviceOptions options;
  options.numThreads = 2;
  // The device is given up with release() at the end. The inner block makes the chains, buffers
  // and async values go away first, while the device still exists.
  auto *device = new VLRT::CPUDevice(options);
  {
    auto chain = createCacheBackendChain(path("cache"), "1.0-test");
    RCRef<CacheBackend> head = std::move(*chain);
    RCRef<Buffer> keyBuffer = Buffer::createCopy(key);
    AsyncValueRef miss = findAsyncThroughChain(head.get(), device, keyBuffer, {});
    // The result may be read only after waiting. A miss is then a concrete value holding an empty
    // optional, not an error.
    awaitAsyncValues(miss.get());
    ASSERT_TRUE(miss->isConcrete());
    EXPECT_FALSE(miss->get<OptionalBuffer>().has_value());

    AsyncValueRef inserted = insertAsyncThroughChain(
        head.get(), device, keyBuffer, Buffer::createCopy("async payload"), {});
    // The operation holds the chain: dropping ours must not stop it.
    head.reset();
    awaitAsyncValues(inserted.get());
    EXPECT_TRUE(inserted->isConcrete());

    // A new chain has nothing in memory, so a hit proves that the asynchronous insertion got as
    // far as the file.
    auto fresh = createCacheBackendChain(path("cache"), "1.0-test");
    AsyncValueRef hit = findAsyncThroughChain(fresh->get(), device, keyBuffer, {});
    awaitAsyncValues(hit.get());
    ASSERT_TRUE(hit->get<OptionalBuffer>().has_value());
    EXPECT_EQ((*hit->get<OptionalBuffer>())->getBytes(), "async payload");

    // A layer error reaches the value's error state with the default context.
    std::string entry = *getCacheEntryPath(
        path("cache", "1.0-test"), computeCacheKey(llvm::StringRef("dir")));
    // A directory in the entry's place cannot be read as a file. Unlike an absent or damaged
    // entry, this counts as a failure and not as a miss.
    fs::create_directories(entry);
    AsyncValueRef failed = findAsyncThroughChain(
        fresh->get(), device, Buffer::createCopy(computeCacheKey(llvm::StringRef("dir"))), {});
    awaitAsyncValues(failed.get());
    ASSERT_TRUE(failed->isError());
    AsyncErrorRecord *record = failed->getErrorIfAny();
    EXPECT_EQ(record->context->describe(*record).text, "<unknown>");
  }
  device->release();
}

namespace {
/// A last layer that holds entries in memory and counts what it is asked.
class CountingLayer final : public CacheBackend {
public:
  // The counters are plain integers without any locking, so the test reads them after the
  // operation has been awaited.
  int finds = 0, inserts = 0;
  llvm::StringMap<RCRef<Buffer>> entries;

  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                const RCRef<Buffer> &value) override {
    ++inserts;
    // A later insertion replaces the earlier value here, unlike the file layer, which keeps the
    // first.
    entries[key] = value;
    return ErrorOrSuccess::success();
  }
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef key) override {
    return entries.count(key) != 0;
  }
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    ++finds;
    auto it = entries.find(key);
    // The stored buffer itself is handed out, not a copy of its bytes, which is what allows the
    // test to compare pointers.
    return it == entries.end() ? OptionalBuffer() : OptionalBuffer(it->second);
  }
  void removeSyncImpl(llvm::StringRef key) override { entries.erase(key); }
};
} // namespace

// Each asynchronous operation asks every layer once: a miss, an insertion
// and a hit in the last layer, which fills the memory layer in front of it
// and is not written back into the layer that held it.
TEST_F(CompilationCacheTest, AsynchronousChainOperationsAskEachLayerOnce) {
  VLRT::CPUDeviceOptions options;
  options.numThreads = 2;
  auto *device = new VLRT::CPUDevice(options);
  {
    auto head = RCRef<CacheBackend>::adopt(new MemoryCacheBackend());
    // The raw pointer remains usable for inspection because the chain takes over the reference
    // just below and head outlives all uses of it.
    auto *last = new CountingLayer();
    head->appendBackend(RCRef<CacheBackend>::adopt(last));
    // Runs a whole lookup and waits for it, so the counters are settled whenever this returns.
    auto find = [&](llvm::StringRef text) {
      AsyncValueRef found =
          findAsyncThroughChain(head.get(), device, Buffer::createCopy(text), {});
      awaitAsyncValues(found.get());
      EXPECT_TRUE(found->isConcrete());
      return found->get<OptionalBuffer>();
    };

    EXPECT_FALSE(find("absent").has_value());
    EXPECT_EQ(last->finds, 1);

    AsyncValueRef inserted = insertAsyncThroughChain(
        head.get(), device, Buffer::createCopy("written"), Buffer::createCopy("w"), {});
    awaitAsyncValues(inserted.get());
    EXPECT_TRUE(inserted->isConcrete());
    EXPECT_EQ(last->inserts, 1);
    ASSERT_TRUE(last->entries.count("written"));

    RCRef<Buffer> held = Buffer::createCopy("held payload");
    // Writing straight into the map bypasses both the memory layer and the insertion count.
    last->entries["held"] = held;
    OptionalBuffer hit = find("held");
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->get(), held.get());
    // The two lookups are "absent" and "held". The insertion count stays at 1, from "written", so
    // filling the memory layer did not write to this one.
    EXPECT_EQ(last->finds, 2);
    EXPECT_EQ(last->inserts, 1);
    // The memory layer answers now.
    last->entries.erase("held");
    // With the entry gone from the last layer, only memory can supply the buffer, and the lookup
    // count stays at 2.
    hit = find("held");
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->get(), held.get());
    EXPECT_EQ(last->finds, 2);
  }
  device->release();
}

// Two processes write the same entry over and over while each also reads it:
// every read sees a whole, checked file or a miss, never a mixture.
TEST_F(CompilationCacheTest, ConcurrentWritersOfOneKeyFromTwoProcesses) {
  auto backend = makeFilesystem();
  std::string entry = *getCacheEntryPath(backend->getDirectory(), key);
  // The payloads have equal length, 262144 bytes each, so a mixture of both would have the right
  // size and only comparing the contents can expose it.
  std::string payloads[2] = {std::string(256 << 10, 'a'), std::string(256 << 10, 'b')};
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      // Each child opens its own backend, so the two share nothing but the directory.
      auto mine = createFilesystemCacheBackend(path("cache"), "1.0-test");
      RCRef<Buffer> payload = Buffer::createCopy(payloads[child]);
      int bad = 0;
      for (int round = 0; round < 25; ++round) {
        (*mine)->removeSyncImpl(key);
        // The removal just before is needed because an existing entry is not rewritten; without it
        // most rounds would write nothing.
        if ((*mine)->insertSyncImpl(key, payload).isError())
          ++bad;
        std::string bytes = readFile(entry);
        // A missing file is accepted, since the other process may have removed the entry a moment
        // ago. Anything present must be one whole payload with its matching digest.
        if (bytes != "<missing>" && bytes != payloads[0] + digestOf(payloads[0]) &&
            bytes != payloads[1] + digestOf(payloads[1]))
          ++bad;
      }
      // _exit() skips the fixture's tear-down and exit handlers, so a child does not delete the
      // directory the others still use. The exit status carries its verdict to the parent.
      _exit(bad == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WIFEXITED rules out a child ended by a signal, for which WEXITSTATUS has no meaning.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto found = backend->findSyncImpl(key);
  ASSERT_TRUE(found.hasValue());
  // Either writer may have come last, so only the size common to both payloads is checked.
  if (found->has_value())
    EXPECT_EQ((**found)->getSize(), size_t(256) << 10);
  // No temporary or lock file is left behind.
  std::error_code error;
  int files = 0;
  for (fs::directory_iterator it(backend->getDirectory(), error), end;
       !error && it != end; it.increment(error))
    ++files;
  // Both children have ended by now, so at most the single entry for the shared key may remain.
  EXPECT_LE(files, 1);
}

} // namespace
