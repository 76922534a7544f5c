//===- PrecompiledFile.cpp - The .zelkc / .zelkpkg container --------------===//
//
// Every size in a header comes from the file and is checked against the file
// before anything is allocated or decompressed: a crafted or truncated file
// is an error, never a crash or a huge allocation.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/packages/PrecompiledFile.h"

#include "ZADO/support/config/CompilerIdentity.h"
#include "ZADO/support/config/CompilerLibraries.h"
#include "ZADO/support/packages/BytecodeBounds.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Operation.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Compression.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <zstd.h>

using namespace V;

//===----------------------------------------------------------------------===//
// Version records
//===----------------------------------------------------------------------===//

namespace {
/// A cursor over a version label.
struct LabelScanner {
  llvm::StringRef rest;

  bool consume(llvm::StringRef prefix, size_t minRemaining = 0) {
    if (rest.size() < minRemaining || !rest.starts_with(prefix))
      return false;
    rest = rest.drop_front(prefix.size());
    return true;
  }
  /// A decimal number of 0 to 2147483647 directly at the cursor.
  std::optional<int32_t> number() {
    size_t digits = 0;
    int64_t value = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
      value = value * 10 + (rest[digits] - '0');
      if (value > INT32_MAX)
        return std::nullopt;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    rest = rest.drop_front(digits);
    return static_cast<int32_t>(value);
  }
};
} // namespace

bool V::parseVersionLabel(PrecompiledVersion &version) {
  LabelScanner scan{version.label};
  if (scan.rest.empty()) {
    version.preReleaseKind = PreReleaseKind::Final;
    return true;
  }

  std::optional<PreReleaseKind> kind;
  if (scan.consume("alpha", 5) || scan.consume("a"))
    kind = PreReleaseKind::Alpha;
  else if (scan.consume("beta", 4) || scan.consume("b"))
    kind = PreReleaseKind::Beta;
  else if (scan.consume("rc", 2) || scan.consume("c"))
    kind = PreReleaseKind::RC;
  if (kind) {
    version.preReleaseKind = *kind;
    std::optional<int32_t> preRelease = scan.number();
    if (!preRelease)
      return false;
    version.preRelease = preRelease;
  }

  if (scan.consume(".post", 5)) {
    if (scan.rest.empty()) {
      version.post = 0;
      return true;
    }
    if (scan.rest.front() == '.') {
      version.post = 0;
    } else {
      std::optional<int32_t> post = scan.number();
      if (!post)
        return false;
      version.post = post;
    }
  }

  if (scan.rest.size() < 4)
    return scan.rest.empty();
  if (!scan.consume(".dev"))
    return false;
  if (scan.rest.empty()) {
    version.dev = 0;
    return true;
  }
  std::optional<int32_t> dev = scan.number();
  if (!dev)
    return false;
  version.dev = dev;
  return scan.rest.empty();
}

/// Splits the label; an unparsable one leaves a final release without numbers.
static void splitLabel(PrecompiledVersion &version) {
  version.labelParsed = true;
  version.preReleaseKind = PreReleaseKind::Final;
  version.preRelease = version.post = version.dev = std::nullopt;
  version.labelParsed = parseVersionLabel(version);
  if (!version.labelParsed) {
    version.preReleaseKind = PreReleaseKind::Final;
    version.preRelease = version.post = version.dev = std::nullopt;
  }
}

PrecompiledVersion::PrecompiledVersion(const VersionInfo &version)
    : major(version.major), minor(version.minor), patch(version.patch),
      label(version.label ? version.label : "") {
  splitLabel(*this);
}

std::string V::formatVersion(const PrecompiledVersion &version) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << static_cast<int32_t>(version.major) << '.'
     << static_cast<int32_t>(version.minor) << '.'
     << static_cast<int32_t>(version.patch) << version.label;
  return text;
}

namespace {
/// The ordering key: a development release of a final version precedes its
/// pre-releases, and a version without a dev number follows its dev releases.
struct VersionKey {
  int32_t fields[7];

  explicit VersionKey(const PrecompiledVersion &v) {
    int32_t rank = static_cast<int32_t>(v.preReleaseKind);
    if (v.preReleaseKind == PreReleaseKind::Final && v.dev && !v.post)
      rank = -1;
    int32_t values[7] = {static_cast<int32_t>(v.major),
                         static_cast<int32_t>(v.minor),
                         static_cast<int32_t>(v.patch),
                         rank,
                         v.preRelease.value_or(INT32_MAX),
                         v.post.value_or(INT32_MIN),
                         v.dev.value_or(INT32_MAX)};
    std::memcpy(fields, values, sizeof(fields));
  }
  bool operator>(const VersionKey &other) const {
    for (int i = 0; i < 7; ++i)
      if (fields[i] != other.fields[i])
        return fields[i] > other.fields[i];
    return false;
  }
};
} // namespace

ErrorOrSuccess V::compareVersions(const PrecompiledVersion &a,
                                  const PrecompiledVersion &b,
                                  llvm::StringRef lead, llvm::StringRef other) {
  if (a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
      a.preReleaseKind == b.preReleaseKind && a.preRelease == b.preRelease &&
      a.post == b.post && a.dev == b.dev)
    return ErrorOrSuccess::success();
  llvm::StringRef relation = VersionKey(a) > VersionKey(b) ? "newer" : "older";
  std::string message = lead.str();
  if (!lead.empty())
    message += " ";
  message += formatVersion(a) + " is " + relation.str() + " than " + other.str();
  if (!other.empty())
    message += " ";
  message += formatVersion(b);
  return ErrorOrSuccess(message);
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

void V::writeVersionRecord(const PrecompiledVersion &version,
                           llvm::raw_ostream &os) {
  uint8_t fixed[4] = {static_cast<uint8_t>(version.major),
                      static_cast<uint8_t>(version.minor),
                      static_cast<uint8_t>(version.patch),
                      static_cast<uint8_t>(version.patch >> 8)};
  os.write(reinterpret_cast<const char *>(fixed), 4);
  os << version.label << '\0';
}

llvm::LogicalResult V::writePrecompiledFile(mlir::Operation *op,
                                            const PrecompiledVersion &compiler,
                                            const PrecompiledVersion &platform,
                                            const char *checksum,
                                            size_t checksumLength,
                                            llvm::raw_ostream &os) {
  std::string bytecode;
  {
    llvm::raw_string_ostream bytecodeStream(bytecode);
    mlir::BytecodeWriterConfig config("MLIR23.0.0git");
    if (mlir::failed(mlir::writeBytecodeToFile(op, bytecodeStream, config)))
      return mlir::failure();
  }

  // One standard zstd frame at the best-size level, with the frame's content
  // checksum, so that a damaged file is refused before its bytecode reaches
  // MLIR's reader.
  llvm::SmallVector<uint8_t, 0> compressed;
  {
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx *)> cctx(ZSTD_createCCtx(),
                                                            ZSTD_freeCCtx);
    if (!cctx ||
        ZSTD_isError(ZSTD_CCtx_setParameter(
            cctx.get(), ZSTD_c_compressionLevel,
            llvm::compression::zstd::BestSizeCompression)) ||
        ZSTD_isError(
            ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1)))
      return mlir::failure();
    compressed.resize_for_overwrite(ZSTD_compressBound(bytecode.size()));
    size_t written = ZSTD_compress2(cctx.get(), compressed.data(),
                                    compressed.size(), bytecode.data(),
                                    bytecode.size());
    if (ZSTD_isError(written))
      return mlir::failure();
    compressed.truncate(written);
  }

  uint64_t start = os.tell();
  os << "ZPKG";
  os << static_cast<char>(2);
  os << "...";
  writeVersionRecord(compiler, os);
  writeVersionRecord(platform, os);
  if (checksum)
    os.write(checksum, checksumLength);
  os << '\0';
  char size[8];
  llvm::support::endian::write64le(size, bytecode.size());
  os.write(size, 8);
  while ((os.tell() - start) % 8 != 0)
    os << '\0';
  os.write(reinterpret_cast<const char *>(compressed.data()), compressed.size());
  return mlir::success();
}

llvm::LogicalResult V::writePrecompiledPackage(mlir::Operation *op,
                                               llvm::raw_ostream &os) {
  PrecompiledVersion compiler(getLanguageVersion());
  PrecompiledVersion platform(getReleaseVersion());
  const char *checksum = getBuildChecksum();
  return writePrecompiledFile(op, compiler, platform, checksum,
                              checksum ? std::strlen(checksum) : 0, os);
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

ErrorOr<ParsedVersionRecord>
V::parseVersionRecord(llvm::ArrayRef<uint8_t> bytes) {
  if (bytes.size() < 4)
    return ErrorOrSuccess::staticError("read past end of buffer");
  ParsedVersionRecord record;
  record.version.major = bytes[0];
  record.version.minor = bytes[1];
  record.version.patch = llvm::support::endian::read16le(bytes.data() + 2);
  llvm::ArrayRef<uint8_t> rest = bytes.drop_front(4);
  const uint8_t *nul =
      static_cast<const uint8_t *>(std::memchr(rest.data(), 0, rest.size()));
  if (!nul)
    return ErrorOrSuccess::staticError("invalid version encoding");
  size_t labelLength = nul - rest.data();
  record.version.label.assign(reinterpret_cast<const char *>(rest.data()),
                              labelLength);
  record.rest = rest.drop_front(labelLength + 1);
  return record;
}

ErrorOr<PrecompiledHeader>
V::parsePrecompiledHeader(llvm::ArrayRef<uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "ZPKG", 4) != 0)
    return ErrorOrSuccess::staticError("invalid magic bytes");
  if (bytes.size() < 8)
    return ErrorOrSuccess::staticError("invalid header size");

  PrecompiledHeader header;
  header.headerVersion = bytes[4];
  ErrorOr<ParsedVersionRecord> compiler = parseVersionRecord(bytes.drop_front(8));
  if (compiler.isError())
    return compiler.takeError();
  header.compilerVersion = std::move(compiler->version);
  ErrorOr<ParsedVersionRecord> platform = parseVersionRecord(compiler->rest);
  if (platform.isError())
    return platform.takeError();
  header.platformVersion = std::move(platform->version);

  llvm::ArrayRef<uint8_t> rest = platform->rest;
  const uint8_t *nul =
      static_cast<const uint8_t *>(std::memchr(rest.data(), 0, rest.size()));
  if (!nul)
    return ErrorOrSuccess::staticError("invalid checksum encoding");
  size_t checksumLength = nul - rest.data();
  header.checksum.assign(reinterpret_cast<const char *>(rest.data()),
                         checksumLength);
  rest = rest.drop_front(checksumLength + 1);

  if (header.headerVersion == 2) {
    if (rest.size() < 8)
      return ErrorOrSuccess::staticError("read past end of buffer");
    header.uncompressedSize = llvm::support::endian::read64le(rest.data());
    rest = rest.drop_front(8);
  }
  uint64_t consumed = bytes.size() - rest.size();
  header.headerSize = (consumed + 7) & ~uint64_t(7);
  if (header.headerSize > bytes.size())
    return ErrorOrSuccess::staticError("invalid header size");
  return header;
}

/// zstd expands a block by at most this factor (a 128 KiB block from a
/// 4-byte run-length block); a size claim beyond it cannot be honest.
static constexpr uint64_t kMaxZstdExpansion = 32768;

/// Checks the compressed frame before anything is allocated: the stored size
/// must be plausible for it and the frame must carry its content checksum.
/// The empty optional means both hold.
static std::optional<std::string>
checkCompressedFrame(llvm::ArrayRef<uint8_t> frame, uint64_t claimed) {
  unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR)
    return std::string("not a zstd frame");
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != claimed)
    return "the stored size " + std::to_string(claimed) +
           " does not match the compressed data's size " +
           std::to_string(declared);
  if (claimed / kMaxZstdExpansion > frame.size())
    return "the stored size " + std::to_string(claimed) +
           " is too large for the compressed data";
  // Without the frame's checksum a damaged payload would reach MLIR's
  // bytecode reader unnoticed; the decompressor verifies one that is there.
  // The frame header descriptor follows the magic number; bit 2 says
  // whether the frame ends in a content checksum.
  if (frame.size() < 5 ||
      llvm::support::endian::read32le(frame.data()) != ZSTD_MAGICNUMBER)
    return std::string("not a zstd frame");
  if (!(frame[4] & 0x4))
    return std::string("the compressed data carries no checksum");
  return std::nullopt;
}

ErrorOr<PrecompiledFile> V::openPrecompiledFile(llvm::MemoryBufferRef buffer) {
  llvm::ArrayRef<uint8_t> bytes = llvm::arrayRefFromStringRef(buffer.getBuffer());
  llvm::StringRef name = buffer.getBufferIdentifier();
  ErrorOr<PrecompiledHeader> header = parsePrecompiledHeader(bytes);
  if (header.isError())
    return ErrorOrSuccess("invalid Zelk precompiled file '" + name +
                          "': " + header.getMessage());

  PrecompiledFile file;
  file.header = std::move(*header);
  llvm::ArrayRef<uint8_t> stored =
      bytes.drop_front(std::min<uint64_t>(file.header.headerSize, bytes.size()));

  if (file.header.headerVersion != 2) {
    file.payload = llvm::toStringRef(stored);
    file.bufferName = name;
    return file;
  }

  auto fail = [&](const llvm::Twine &reason) {
    return ErrorOrSuccess("failed to decompress Zelk precompiled file '" +
                          name + "': " + reason);
  };
  uint64_t size = file.header.uncompressedSize;
  if (std::optional<std::string> problem = checkCompressedFrame(stored, size))
    return fail(*problem);
  std::unique_ptr<llvm::WritableMemoryBuffer> output =
      llvm::WritableMemoryBuffer::getNewUninitMemBuffer(size, name);
  if (!output)
    return fail("cannot allocate " + llvm::Twine(size) + " bytes");
  size_t produced = size;
  if (llvm::Error error = llvm::compression::zstd::decompress(
          stored, reinterpret_cast<uint8_t *>(output->getBufferStart()),
          produced))
    return fail(llvm::toString(std::move(error)));
  if (produced != size)
    return fail("the data is shorter than the stored size");

  file.payload = llvm::StringRef(output->getBufferStart(), output->getBufferSize());
  file.bufferName = output->getBufferIdentifier();
  file.decompressedBuffer = std::move(output);
  return file;
}

//===----------------------------------------------------------------------===//
// Compatibility
//===----------------------------------------------------------------------===//

static bool isMissing(const PrecompiledVersion &version) {
  return version.major == 0 && version.minor == 0 && version.patch == 0 &&
         version.label.empty();
}

ErrorOrSuccess V::checkPrecompiledCompatibility(const PrecompiledHeader &header,
                                                llvm::StringRef name) {
  if (header.checksum == getBuildChecksum())
    return ErrorOrSuccess::success();

  // The file's compiler record, with its label split like the compiler's, so
  // that the explanation orders pre-releases correctly.
  PrecompiledVersion file = header.compilerVersion;
  splitLabel(file);
  PrecompiledVersion compiler(getLanguageVersion());
  std::string quoted = name.empty() ? "" : (" '" + name + "'").str();
  std::string lead = "Zelk precompiled file is incompatible with the current "
                     "version of the Zelk compiler";

  if (isMissing(compiler))
    return ErrorOrSuccess(lead + ". Precompiled file" + quoted +
                          " was built with version " + formatVersion(file) +
                          " but the compiler is missing version information");
  if (isMissing(file))
    return ErrorOrSuccess(lead + " (" + formatVersion(compiler) +
                          "). Precompiled file" + quoted +
                          " is missing version information");
  ErrorOrSuccess comparison =
      compareVersions(file, compiler, ". Precompiled file" + quoted + " version",
                      "compiler version");
  if (comparison.isSuccess())
    return ErrorOrSuccess(lead + ". Precompiled file" + quoted + " version " +
                          formatVersion(file) +
                          " matches the compiler version, but has "
                          "incompatible MLIR bytecode");
  return ErrorOrSuccess(lead + comparison.getMessage());
}

std::string V::getInstalledStdPackagePath() {
  return getCompilerLibraryPath("zelk/precompiled/std.zelkc");
}

llvm::ErrorOr<PackageFileContents> V::readPackageFile(llvm::StringRef path) {
  llvm::Expected<llvm::sys::fs::file_t> fd =
      llvm::sys::fs::openNativeFileForRead(path);
  if (!fd)
    return llvm::errorToErrorCode(fd.takeError());
  struct Closer {
    llvm::sys::fs::file_t fd;
    ~Closer() { (void)llvm::sys::fs::closeFile(fd); }
  } closer{*fd};
  llvm::sys::fs::file_status status;
  if (std::error_code error = llvm::sys::fs::status(*fd, status))
    return error;
  // The size is left to the reader, as a read by name leaves it: a file
  // that is not a regular one (a pipe) is read to its end.
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getOpenFile(*fd, path, /*FileSize=*/uint64_t(-1),
                                      /*RequiresNullTerminator=*/false);
  if (!buffer)
    return buffer.getError();
  // The identity of the file opened, against the installed file's now: a
  // copy, or a file renamed over the path after it was opened, is not it.
  llvm::sys::fs::UniqueID installed;
  bool installedStd =
      !llvm::sys::fs::getUniqueID(getInstalledStdPackagePath(), installed) &&
      installed == status.getUniqueID();
  return PackageFileContents{std::move(*buffer), installedStd,
                             status.getUniqueID()};
}

PackagePrefetch::PackagePrefetch(std::string path, std::string sourceDir)
    : path(std::move(path)), sourceDir(std::move(sourceDir)),
      thread([this] { run(); }) {}

PackagePrefetch::~PackagePrefetch() { thread.join(); }

/// \p path read and opened; std::nullopt when either fails.
static std::optional<PrefetchedPackage> readAndOpen(llvm::StringRef path) {
  llvm::ErrorOr<PackageFileContents> contents = readPackageFile(path);
  if (!contents)
    return std::nullopt;
  ErrorOr<PrecompiledFile> opened =
      openPrecompiledFile(contents->buffer->getMemBufferRef());
  if (opened.isError())
    return std::nullopt;
  return PrefetchedPackage{std::move(*contents), std::move(*opened)};
}

void PackagePrefetch::run() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The taker came first and read the file itself.
    if (started)
      return;
    started = true;
  }
  std::optional<PrefetchedPackage> read = readAndOpen(path);
  {
    std::lock_guard<std::mutex> lock(mutex);
    result = std::move(read);
    done = true;
    finished.notify_all();
  }
  readSources();
}

void PackagePrefetch::readSources() {
  if (sourceDir.empty())
    return;
  std::error_code error;
  for (llvm::sys::fs::recursive_directory_iterator it(sourceDir, error), end;
       !error && it != end; it.increment(error)) {
    llvm::StringRef file = it->path();
    if (it->type() != llvm::sys::fs::file_type::regular_file ||
        !file.ends_with(".zelk"))
      continue;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (claimed.contains(file))
        continue;
    }
    // As the source manager opens an included file.
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
        llvm::MemoryBuffer::getFile(file);
    std::lock_guard<std::mutex> lock(mutex);
    // A file the caller asked for meanwhile is the caller's read.
    if (buffer && !claimed.contains(file))
      sources[file] = std::move(*buffer);
  }
}

std::unique_ptr<llvm::MemoryBuffer>
PackagePrefetch::takeSource(llvm::StringRef file) {
  std::lock_guard<std::mutex> lock(mutex);
  claimed.insert(file);
  auto it = sources.find(file);
  if (it == sources.end())
    return nullptr;
  std::unique_ptr<llvm::MemoryBuffer> buffer = std::move(it->second);
  sources.erase(it);
  return buffer;
}

std::optional<PrefetchedPackage> PackagePrefetch::take(llvm::StringRef file) {
  if (file != path)
    return std::nullopt;
  std::optional<PrefetchedPackage> read;
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (taken)
      return std::nullopt;
    taken = true;
    if (!started) {
      // The thread has not run yet (on a busy machine it may wait a
      // scheduler tick or more to start): reading the file here costs what
      // waiting for the read would, without the wait for it to begin.
      started = true;
      lock.unlock();
      read = readAndOpen(path);
    } else {
      finished.wait(lock, [&] { return done; });
      read = std::move(result);
      result.reset();
    }
  }
  // A file put in its place since it was read is read again.
  llvm::sys::fs::UniqueID now;
  if (!read || llvm::sys::fs::getUniqueID(path, now) || now != read->contents.id)
    return std::nullopt;
  return read;
}

ErrorOr<PrecompiledPayload> V::loadPrecompiledFile(llvm::MemoryBufferRef buffer,
                                                   bool skip,
                                                   bool installedStd) {
  ErrorOr<PrecompiledFile> file = openPrecompiledFile(buffer);
  if (file.isError())
    return file.takeError();
  return loadPrecompiledFile(buffer, std::move(*file), skip, installedStd);
}

ErrorOr<PrecompiledPayload> V::loadPrecompiledFile(llvm::MemoryBufferRef buffer,
                                                   PrecompiledFile opened,
                                                   bool skip,
                                                   bool installedStd) {
  PrecompiledFile *file = &opened;
  // The installation's standard library, written by this build's
  // `zelk precompile` (which verifies what it writes), and these are its
  // bytes: its header carries this build's checksum and the decompressor
  // checked the frame's content checksum. Only a compressed file has that
  // checksum; a version 1 payload may be damaged whatever its header says.
  // A package found anywhere else is not trusted for its header: any writer
  // can copy the checksum.
  const char *build = getBuildChecksum();
  bool verifiedWhenWritten = installedStd && file->header.headerVersion == 2 &&
                             build && *build &&
                             file->header.checksum == build;
  if (!std::getenv("ZELK_NO_VALIDATE_ZELKPKG") && !skip) {
    ErrorOrSuccess compatible =
        checkPrecompiledCompatibility(file->header, buffer.getBufferIdentifier());
    if (compatible.isError())
      return ErrorOrSuccess(
          compatible.getMessage() +
          ". To proceed, recreate the precompiled file with `zelk precompile`, "
          "or use the version of the compiler it was created with.");
  }
  // MLIR's reader allocates for the counts the bytecode claims before it
  // reads what they count; a count the bytes cannot hold stops here. The
  // counts of what MLIR's writer wrote in this build hold.
  if (!verifiedWhenWritten)
    if (std::optional<std::string> problem = verifyBytecodeBounds(
            llvm::arrayRefFromStringRef(file->payload)))
      return ErrorOrSuccess("Zelk precompiled file '" +
                            buffer.getBufferIdentifier() + "' is damaged: " +
                            *problem);
  return PrecompiledPayload{file->payload, file->bufferName,
                            std::move(file->decompressedBuffer),
                            verifiedWhenWritten};
}
