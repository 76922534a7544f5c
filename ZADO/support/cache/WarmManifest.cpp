//===- WarmManifest.cpp - Stored results of whole builds ------------------===//

#include "ZADO/support/cache/WarmManifest.h"

#include "ZADO/support/cache/PayloadCodec.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Chrono.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include <xxhash.h>

#include <atomic>
#include <cassert>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace V;
namespace fs = llvm::sys::fs;

static constexpr llvm::StringLiteral kMagic = "ZELKWRM2";

static DependencyDigest digestBytes(llvm::StringRef tag, llvm::StringRef bytes) {
  XXH3_state_t *state = XXH3_createState();
  XXH3_128bits_reset(state);
  XXH3_128bits_update(state, tag.data(), tag.size());
  XXH3_128bits_update(state, bytes.data(), bytes.size());
  XXH128_hash_t hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  DependencyDigest digest;
  llvm::support::endian::write64le(digest.data(), hash.low64);
  llvm::support::endian::write64le(digest.data() + 8, hash.high64);
  return digest;
}

/// One letter per kind of file system entry.
static char getTypeLetter(fs::file_type type) {
  switch (type) {
  case fs::file_type::regular_file:
    return 'f';
  case fs::file_type::directory_file:
    return 'd';
  case fs::file_type::symlink_file:
    return 'l';
  case fs::file_type::file_not_found:
    return '-';
  default:
    return 'o';
  }
}

static DependencyDigest digestFile(llvm::StringRef path) {
  // Only a regular file has content; anything else is what it is.
  fs::file_status status;
  if (fs::status(path, status, /*Follow=*/true) ||
      status.type() != fs::file_type::regular_file)
    return digestBytes("not a file", std::string(1, getTypeLetter(status.type())));
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
      llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!file)
    return digestBytes("unreadable", "");
  return digestBytes("file", (*file)->getBuffer());
}

/// The entries of a folder that a module search can take: folders (and
/// links, which may lead to one) and module files. Other files, such as a
/// build's own output written beside its sources, change nothing.
static bool isSearchableEntry(const fs::directory_entry &entry) {
  if (entry.type() != fs::file_type::regular_file)
    return true;
  llvm::StringRef extension = llvm::sys::path::extension(entry.path());
  return extension == ".zelk" || extension == ".zelkc" || extension == ".zelkpkg";
}

static DependencyDigest digestListing(llvm::StringRef directory) {
  llvm::SmallVector<std::string, 32> entries;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (!isSearchableEntry(*it))
      continue;
    std::string entry = llvm::sys::path::filename(it->path()).str();
    entry += '\0';
    entry += getTypeLetter(it->type());
    entries.push_back(std::move(entry));
  }
  if (error)
    return digestBytes("unlistable", error.message());
  llvm::sort(entries);
  std::string text;
  for (const std::string &entry : entries)
    text += entry + "\n";
  return digestBytes("listing", text);
}

/// What a probe sees of a path whose status \p info was read, following
/// links (\p present false when it could not be). A build's store, which has
/// the status already, and a later check both take the digest from here, so
/// that they agree.
static DependencyDigest digestProbe(bool present, const struct stat &info) {
  if (!present)
    return digestBytes("probe", "-");
  char letter = S_ISREG(info.st_mode)   ? getTypeLetter(fs::file_type::regular_file)
                : S_ISDIR(info.st_mode) ? getTypeLetter(fs::file_type::directory_file)
                : S_ISLNK(info.st_mode) ? getTypeLetter(fs::file_type::symlink_file)
                                        : getTypeLetter(fs::file_type::type_unknown);
  return digestBytes("probe", std::string(1, letter));
}

static DependencyDigest digestProbe(llvm::StringRef path) {
  llvm::SmallString<256> terminated(path);
  struct stat info;
  bool present = ::stat(terminated.c_str(), &info) == 0;
  return digestProbe(present, info);
}

DependencyDigest V::digestDependency(WarmDependency::Kind kind,
                                     llvm::StringRef path) {
  switch (kind) {
  case WarmDependency::File:
    return digestFile(path);
  case WarmDependency::Listing:
    return digestListing(path);
  case WarmDependency::Probe:
    return digestProbe(path);
  }
  llvm_unreachable("unknown dependency kind");
}

WarmDependency V::makeWarmDependency(WarmDependency::Kind kind,
                                     llvm::StringRef path, bool isInput) {
  WarmDependency dependency;
  dependency.kind = kind;
  dependency.isInput = isInput;
  dependency.path = path.str();
  dependency.digest = digestDependency(kind, path);
  return dependency;
}

bool V::hasStoredDiagnostics(const WarmManifest &manifest) {
  return manifest.diagnostics != llvm::StringRef("\0\0\0\0\0\0\0\0", 8);
}

/// The status of a regular file from \p info; nothing for anything else.
static std::optional<FileStatus> getFileStatus(const struct stat &info) {
  if (!S_ISREG(info.st_mode))
    return std::nullopt;
  FileStatus status;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.size = info.st_size;
  status.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  status.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return status;
}

/// The status of the regular file \p path, following links; nothing for
/// anything else.
static std::optional<FileStatus> getFileStatus(const std::string &path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return getFileStatus(info);
}

/// Whether \p digest is that of a regular file that could not be opened: a
/// passing failure (no descriptor left), which no memo keeps.
static bool isUnreadableDigest(const DependencyDigest &digest) {
  static const DependencyDigest unreadable = digestBytes("unreadable", "");
  return digest == unreadable;
}

namespace {
/// What recording a file's dependency needs between reading its status and
/// its bytes (see recordDependency).
struct PendingRead {
  /// The last change a status may have to stand for the bytes.
  int64_t limit = 0;
  std::optional<FileStatus> before;
  std::optional<FileStatus> after;
  /// Whether the bytes are still to be read.
  bool needed = false;
};
} // namespace

/// recordDependency up to the reading of the bytes: the status, the answer
/// for a path that is not a file's and the memo's for a settled file; sets
/// \p pending.needed when the bytes must be read (readPending) and the result
/// recorded (finishPending).
static bool beginRecord(WarmDependency &dependency,
                        std::chrono::system_clock::time_point now,
                        DigestMemo *memo,
                        std::optional<std::chrono::system_clock::time_point> started,
                        PendingRead &pending) {
  dependency.status.reset();
  // One status of the path answers whether it changed during the build and,
  // for a file, is the one its digest is taken after: a build's store asks
  // this of every file the compiler and the link read.
  struct stat info;
  bool present = ::stat(dependency.path.c_str(), &info) == 0;
  bool late =
      started && present &&
      (llvm::sys::toTimePoint(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) +
               kWarmRacyWindow >= *started ||
       llvm::sys::toTimePoint(info.st_ctim.tv_sec, info.st_ctim.tv_nsec) >=
           *started);
  if (dependency.kind != WarmDependency::File) {
    dependency.digest = dependency.kind == WarmDependency::Probe
                            ? digestProbe(present, info)
                            : digestDependency(dependency.kind, dependency.path);
    return late;
  }
  // The status stands for the bytes only if nothing wrote the file while
  // they were read, and only if a later write must change it: the last
  // change lies before any time a later write can be given.
  pending.limit = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      (now - kWarmRacyWindow).time_since_epoch())
                      .count();
  pending.before = present ? getFileStatus(info) : std::optional<FileStatus>();
  // A remembered status was kept under the same rule when its digest was
  // taken: the file still has it, so it has not been written since.
  if (memo && pending.before && pending.before->changed < pending.limit &&
      pending.before->modified < pending.limit)
    if (std::optional<DependencyDigest> digest =
            memo->find(dependency.path, *pending.before)) {
      dependency.digest = *digest;
      dependency.status = pending.before;
      return late;
    }
  pending.needed = true;
  return late;
}

/// Reads the bytes of a file that beginRecord left to read, and its status
/// after them; touches nothing but \p dependency and \p pending, so that
/// several files are read at once.
static void readPending(WarmDependency &dependency, PendingRead &pending) {
  dependency.digest = digestFile(dependency.path);
  pending.after = getFileStatus(dependency.path);
}

/// Keeps the status of a file read by readPending when it stands for the
/// bytes read, and remembers it in \p memo.
static void finishPending(WarmDependency &dependency, const PendingRead &pending,
                          DigestMemo *memo) {
  const std::optional<FileStatus> &before = pending.before, &after = pending.after;
  if (before && after && *before == *after && after->changed < pending.limit &&
      after->modified < pending.limit) {
    dependency.status = after;
    if (memo && !isUnreadableDigest(dependency.digest))
      memo->remember(dependency.path, *after, dependency.digest);
  }
}

bool V::recordDependency(
    WarmDependency &dependency, std::chrono::system_clock::time_point now,
    DigestMemo *memo, std::optional<std::chrono::system_clock::time_point> started) {
  PendingRead pending;
  bool late = beginRecord(dependency, now, memo, started, pending);
  if (pending.needed) {
    readPending(dependency, pending);
    finishPending(dependency, pending, memo);
  }
  return late;
}

void V::recordDependencies(
    llvm::MutableArrayRef<WarmDependency> dependencies,
    llvm::MutableArrayRef<bool> late, std::chrono::system_clock::time_point now,
    DigestMemo *memo,
    std::optional<std::chrono::system_clock::time_point> started,
    unsigned threads) {
  assert(late.size() == dependencies.size() && "one answer per dependency");
  std::vector<PendingRead> pending(dependencies.size());
  llvm::SmallVector<size_t> reads;
  for (size_t index = 0; index < dependencies.size(); ++index) {
    late[index] =
        beginRecord(dependencies[index], now, memo, started, pending[index]);
    if (pending[index].needed)
      reads.push_back(index);
  }
  // Each file is read by one thread, the calling one among them, the
  // largest first so that none is left to start last; the digests and
  // statuses are those one thread would take, and the memo is told of them
  // in the dependencies' order.
  auto size = [&](size_t index) {
    const std::optional<FileStatus> &before = pending[index].before;
    return before ? before->size : 0;
  };
  llvm::sort(reads, [&](size_t a, size_t b) {
    return size(a) != size(b) ? size(a) > size(b) : a < b;
  });
  std::atomic<size_t> next{0};
  auto readSome = [&] {
    for (size_t taken; (taken = next.fetch_add(1)) < reads.size();)
      readPending(dependencies[reads[taken]], pending[reads[taken]]);
  };
  // A thread costs more than hashing a few small files: one reads each MiB.
  uint64_t bytes = 0;
  for (size_t index : reads)
    bytes += size(index);
  size_t readers = std::min<uint64_t>(
      {std::max(threads, 1u), reads.size(), 1 + bytes / (uint64_t(1) << 20)});
  size_t helpers = readers > 1 ? readers - 1 : 0;
  std::vector<std::thread> running;
  running.reserve(helpers);
  for (size_t helper = 0; helper < helpers; ++helper) {
    try {
      running.emplace_back(readSome);
    } catch (const std::system_error &) {
      // No thread to be had: the threads already reading read the rest.
      break;
    }
  }
  readSome();
  for (std::thread &thread : running)
    thread.join();
  for (size_t index = 0; index < dependencies.size(); ++index)
    if (pending[index].needed)
      finishPending(dependencies[index], pending[index], memo);
}

//===----------------------------------------------------------------------===//
// The digest memo
//===----------------------------------------------------------------------===//

/// A file's status in a payload: device, inode, size and the two times,
/// the times as the bits of their signed values.
static void writeFileStatus(std::string &out, const FileStatus &status) {
  for (uint64_t value : {status.device, status.inode, status.size,
                         uint64_t(status.modified), uint64_t(status.changed)})
    writePayloadInteger(out, value);
}

static bool readFileStatus(PayloadReader &reader, FileStatus &status) {
  uint64_t modified, changed;
  if (!reader.readInteger(status.device) || !reader.readInteger(status.inode) ||
      !reader.readInteger(status.size) || !reader.readInteger(modified) ||
      !reader.readInteger(changed))
    return false;
  status.modified = int64_t(modified);
  status.changed = int64_t(changed);
  return true;
}

static constexpr llvm::StringLiteral kMemoMagic = "ZELKDGM1";

DigestMemo::Entry *DigestMemo::lookup(llvm::StringRef path) {
  auto found = index.find(path);
  return found == index.end() ? nullptr : &entries[found->second];
}

DigestMemo::Entry &DigestMemo::add(std::string path) {
  index[path] = entries.size();
  entries.emplace_back();
  entries.back().path = std::move(path);
  return entries.back();
}

std::optional<DependencyDigest> DigestMemo::find(llvm::StringRef path,
                                                 const FileStatus &status) {
  Entry *entry = lookup(path);
  if (!entry || !(entry->status == status))
    return std::nullopt;
  entry->used = true;
  return entry->digest;
}

void DigestMemo::remember(llvm::StringRef path, const FileStatus &status,
                          const DependencyDigest &digest) {
  Entry *entry = lookup(path);
  if (!entry)
    entry = &add(path.str());
  entry->status = status;
  entry->digest = digest;
  entry->used = true;
  changed = true;
}

std::string DigestMemo::write() const {
  // What the latest build used comes first, then the rest in the order read,
  // so that the files no build asks for any more are the ones dropped.
  llvm::SmallVector<const Entry *, 64> kept;
  for (bool used : {true, false})
    for (const Entry &entry : entries)
      if (entry.used == used && kept.size() < kLimit)
        kept.push_back(&entry);
  std::string out(kMemoMagic);
  writePayloadInteger(out, kept.size());
  for (const Entry *entry : kept) {
    writePayloadBytes(out, entry->path);
    out.append(reinterpret_cast<const char *>(entry->digest.data()),
               entry->digest.size());
    writeFileStatus(out, entry->status);
  }
  return out;
}

ErrorOr<DigestMemo> DigestMemo::read(llvm::StringRef payload) {
  auto damaged = [] { return ErrorOrSuccess::staticError("damaged digest memo"); };
  if (!payload.starts_with(kMemoMagic))
    return damaged();
  PayloadReader reader{payload.drop_front(kMemoMagic.size())};
  uint64_t count;
  // Each file takes at least 64 bytes: the count cannot promise more.
  if (!reader.readInteger(count) || count > kLimit ||
      count > reader.rest.size() / 64)
    return damaged();
  DigestMemo memo;
  memo.entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    std::string path;
    llvm::StringRef digest;
    if (!reader.readBytes(path))
      return damaged();
    // Two entries for one path could answer for a file with another's
    // digest only through a fault; a memo holding them is not trusted.
    if (memo.lookup(path))
      return damaged();
    Entry &entry = memo.add(std::move(path));
    if (!reader.read(entry.digest.size(), digest) ||
        !readFileStatus(reader, entry.status))
      return damaged();
    llvm::copy(digest, entry.digest.begin());
  }
  if (!reader.rest.empty())
    return damaged();
  return memo;
}

/// Whether \p dependency holds: a file with its kept status does without
/// reading it.
static bool holds(const WarmDependency &dependency) {
  if (dependency.status &&
      getFileStatus(dependency.path) == dependency.status)
    return true;
  return digestDependency(dependency.kind, dependency.path) == dependency.digest;
}

std::string V::findChangedDependency(const WarmManifest &manifest) {
  for (const WarmDependency &dependency : manifest.dependencies)
    if (!holds(dependency))
      return dependency.path.empty() ? std::string("<empty path>")
                                     : dependency.path;
  return std::string();
}

//===----------------------------------------------------------------------===//
// The payload
//===----------------------------------------------------------------------===//

void V::writeWarmManifest(llvm::raw_ostream &stream, const WarmManifest &manifest) {
  // Everything but the output is small: it is put together first, and the
  // output goes to the stream as it is.
  std::string out(kMagic);
  writePayloadInteger(out, manifest.dependencies.size());
  for (const WarmDependency &dependency : manifest.dependencies) {
    out += char(dependency.kind);
    out += char(dependency.isInput ? 1 : 0);
    writePayloadBytes(out, dependency.path);
    out.append(reinterpret_cast<const char *>(dependency.digest.data()),
               dependency.digest.size());
    out += char(dependency.status ? 1 : 0);
    if (const std::optional<FileStatus> &status = dependency.status)
      writeFileStatus(out, *status);
  }
  writePayloadBytes(out, manifest.diagnostics);
  writePayloadInteger(out, manifest.output.size());
  stream << out << manifest.output;
}

std::string V::writeWarmManifest(const WarmManifest &manifest) {
  std::string payload;
  llvm::raw_string_ostream stream(payload);
  writeWarmManifest(stream, manifest);
  return payload;
}

ErrorOr<WarmManifest> V::readWarmManifest(llvm::StringRef payload) {
  auto damaged = [] { return ErrorOrSuccess::staticError("damaged build manifest"); };
  if (!payload.starts_with(kMagic))
    return damaged();
  PayloadReader reader{payload.drop_front(kMagic.size())};
  uint64_t count;
  // The smallest dependency takes 27 bytes: the count cannot promise more.
  if (!reader.readInteger(count) || count > reader.rest.size() / 27)
    return damaged();
  WarmManifest manifest;
  manifest.dependencies.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    llvm::StringRef header, digest;
    WarmDependency dependency;
    if (!reader.read(2, header) || uint8_t(header[0]) > WarmDependency::Probe ||
        uint8_t(header[1]) > 1 || !reader.readBytes(dependency.path) ||
        !reader.read(dependency.digest.size(), digest))
      return damaged();
    dependency.kind = WarmDependency::Kind(header[0]);
    dependency.isInput = header[1] == 1;
    llvm::copy(digest, dependency.digest.begin());
    llvm::StringRef hasStatus;
    if (!reader.read(1, hasStatus) || uint8_t(hasStatus[0]) > 1 ||
        (hasStatus[0] == 1 && dependency.kind != WarmDependency::File))
      return damaged();
    if (hasStatus[0] == 1) {
      FileStatus status;
      if (!readFileStatus(reader, status))
        return damaged();
      dependency.status = status;
    }
    manifest.dependencies.push_back(std::move(dependency));
  }
  if (!reader.readBytes(manifest.diagnostics) ||
      !reader.readBytes(manifest.output) || !reader.rest.empty())
    return damaged();
  return manifest;
}
