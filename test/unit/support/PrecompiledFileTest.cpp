//===- PrecompiledFileTest.cpp - The precompiled-file container -----------===//

#include "ZADO/support/packages/PrecompiledFile.h"

#include "ZADO/support/config/CompilerIdentity.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <filesystem>

using namespace V;

namespace {
// Tests the precompiled-file container: a header with magic, version byte, two version records and
// a checksum, followed by a module as payload. Many tests write a small module into a string, or
// build bytes by hand, then open or load them and compare the payload or the error message.
// Opening checks the container and decompresses; loading also decides whether the file fits this
// compiler and whether it counts as verified when written. Further tests cover reading packages
// ahead of use, and the parsing, ordering and storing of versions.
std::string writeModule(mlir::MLIRContext &context, const PrecompiledVersion &compiler,
                        const PrecompiledVersion &platform, llvm::StringRef checksum) {
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::parseSourceString<mlir::ModuleOp>(
      "module attributes {test.name = \"pkg\"} {}", &context);
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  EXPECT_TRUE(mlir::succeeded(writePrecompiledFile(
      module->getOperation(), compiler, platform, checksum.data(), checksum.size(), os)));
  return bytes;
}

PrecompiledVersion version(uint32_t major, uint32_t minor, uint32_t patch,
                           const char *label) {
  return PrecompiledVersion(VersionInfo{major, minor, patch, label, "", ""});
}

std::string pathIn(llvm::StringRef dir, llvm::StringRef name) {
  llvm::SmallString<128> path(dir);
  llvm::sys::path::append(path, name);
  return std::string(path);
}

// A failed ASSERT returns from this helper alone, so the calling test goes on. The stream closes
// at the end of the scope, which leaves the file complete for the next reader.
void writeFile(const std::string &path, llvm::StringRef bytes) {
  std::error_code error;
  llvm::raw_fd_ostream os(path, error);
  ASSERT_FALSE(error);
  os << bytes;
}

// Gives an empty string for a file that opens, so comparing with a message also catches an
// unexpected success. The message is copied because the result dies here.
std::string openError(llvm::StringRef bytes, llvm::StringRef name = "p.zelkc") {
  ErrorOr<PrecompiledFile> file =
      openPrecompiledFile(llvm::MemoryBufferRef(bytes, name));
  return file.isError() ? file.getMessage().str() : "";
}
} // namespace

TEST(PrecompiledFile, WritesAndReadsBackAModule) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  std::string bytes =
      writeModule(context, PrecompiledVersion(getLanguageVersion()),
                  PrecompiledVersion(getReleaseVersion()), getBuildChecksum());

  ASSERT_EQ(bytes.substr(0, 8), std::string("ZPKG\x02...", 8));
  ErrorOr<PrecompiledFile> file =
      openPrecompiledFile(llvm::MemoryBufferRef(bytes, "pkg.zelkc"));
  ASSERT_FALSE(file.isError()) << file.getMessage().str();
  // NUL padding brings the header to a multiple of 8, so the payload starts on an 8-byte boundary
  // of the file.
  EXPECT_EQ(file->header.headerSize % 8, 0u);
  // The label and the major number below follow the versions this build reports, so they must
  // change together with the language or release version.
  EXPECT_EQ(file->header.compilerVersion.label, "b2");
  EXPECT_EQ(file->header.platformVersion.major, 26u);
  EXPECT_EQ(file->header.checksum, getBuildChecksum());
  // The payload is already decompressed here, hence its length is the size the header claims, not
  // the size stored in the file.
  EXPECT_EQ(file->payload.size(), file->header.uncompressedSize);

  ErrorOr<PrecompiledPayload> payload =
      loadPrecompiledFile(llvm::MemoryBufferRef(bytes, "pkg.zelkc"), false);
  ASSERT_FALSE(payload.isError()) << payload.getMessage().str();
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(payload->payload, &context);
  ASSERT_TRUE(module);
  EXPECT_TRUE((*module)->hasAttr("test.name"));
}

// Only the installation's own standard library package is known as the file
// its writer verified, and only from the file opened: a copy of its bytes, a
// package of the same name elsewhere, a file in its place with another
// build's checksum (even with the incompatibility overlooked) or without a
// checksum over its payload are walked and verified as any other.
TEST(PrecompiledFile, OnlyTheInstalledStdIsVerifiedWhenWritten) {
  std::string installed = getInstalledStdPackagePath();
  // Without an installed package there is nothing to compare with, so the test is skipped rather
  // than failed.
  if (!llvm::sys::fs::exists(installed))
    GTEST_SKIP() << "no precompiled std at " << installed;
  llvm::ErrorOr<PackageFileContents> own = readPackageFile(installed);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->installedStd);
  std::string ownBytes = own->buffer->getBuffer().str();
  // The last argument passes on that the bytes come from the installed file; the flag before it,
  // when true, overlooks an incompatible build.
  ErrorOr<PrecompiledPayload> ownPayload =
      loadPrecompiledFile(own->buffer->getMemBufferRef(), false, true);
  ASSERT_FALSE(ownPayload.isError()) << ownPayload.getMessage().str();
  EXPECT_TRUE(ownPayload->verifiedWhenWritten);

  llvm::SmallString<128> dir;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-installed", dir));
  auto at = [&](llvm::StringRef name) { return pathIn(dir, name); };
  // The same file through a link is the installed file; a copy is not.
  std::filesystem::create_symlink(installed, at("link.zelkc"));
  writeFile(at("std.zelkc"), ownBytes);
  llvm::ErrorOr<PackageFileContents> linked = readPackageFile(at("link.zelkc"));
  llvm::ErrorOr<PackageFileContents> copy = readPackageFile(at("std.zelkc"));
  ASSERT_TRUE(linked && copy);
  // The installed file is recognized by what the path leads to, not by its spelling, while equal
  // bytes under an equal file name are not enough.
  EXPECT_TRUE(linked->installedStd);
  EXPECT_FALSE(copy->installedStd);
  EXPECT_FALSE(readPackageFile(at("missing.zelkc")));
  // The contents read above stay usable after the directory is gone: `copy` is loaded next from
  // its buffer.
  std::filesystem::remove_all(dir.str().str());
  ErrorOr<PrecompiledPayload> copyPayload =
      loadPrecompiledFile(copy->buffer->getMemBufferRef(), false,
                          copy->installedStd);
  ASSERT_FALSE(copyPayload.isError()) << copyPayload.getMessage().str();
  EXPECT_FALSE(copyPayload->verifiedWhenWritten);

  // What lies at the installed path counts only with this build's checksum
  // over a compressed payload.
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  PrecompiledVersion compiler(getLanguageVersion());
  PrecompiledVersion platform(getReleaseVersion());
  std::string other = writeModule(context, compiler, platform, "another build");
  // Both flags are true: the foreign checksum is tolerated and the file is claimed as installed,
  // yet it must not count as verified.
  ErrorOr<PrecompiledPayload> otherPayload =
      loadPrecompiledFile(llvm::MemoryBufferRef(other, "std.zelkc"), true, true);
  ASSERT_FALSE(otherPayload.isError()) << otherPayload.getMessage().str();
  EXPECT_FALSE(otherPayload->verifiedWhenWritten);
  std::string plain;
  llvm::raw_string_ostream os(plain);
  // A version-1 file built by hand: its header has no size field and its payload is stored
  // uncompressed. It carries this build's checksum, so the missing compression alone decides the
  // outcome.
  os << "ZPKG" << static_cast<char>(1) << "...";
  writeVersionRecord(compiler, os);
  writeVersionRecord(platform, os);
  os << getBuildChecksum() << '\0';
  // The stream writes straight into `plain`, so the size grows with each NUL and the loop ends at
  // the next multiple of 8.
  while (plain.size() % 8 != 0)
    os << '\0';
  os << ownPayload->payload;
  ErrorOr<PrecompiledPayload> plainPayload =
      loadPrecompiledFile(llvm::MemoryBufferRef(plain, "std.zelkc"), false, true);
  ASSERT_FALSE(plainPayload.isError()) << plainPayload.getMessage().str();
  EXPECT_EQ(plainPayload->payload, ownPayload->payload);
  EXPECT_FALSE(plainPayload->verifiedWhenWritten);
}

// A package read ahead is handed over once, for its own path, while the
// same file is still found there; what cannot be read or opened is left to
// the caller, who then meets the error itself.
TEST(PrecompiledFile, PrefetchedPackagesAreTheFileAtTheirPath) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  PrecompiledVersion compiler(getLanguageVersion());
  PrecompiledVersion platform(getReleaseVersion());
  std::string bytes = writeModule(context, compiler, platform, getBuildChecksum());
  std::string other = writeModule(context, compiler, platform, "another build");
  llvm::SmallString<128> dir;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-prefetch", dir));
  auto at = [&](llvm::StringRef name) { return pathIn(dir, name); };
  std::string path = at("pkg.zelkc");
  writeFile(path, bytes);
  ErrorOr<PrecompiledPayload> expected =
      loadPrecompiledFile(llvm::MemoryBufferRef(bytes, path), false);
  ASSERT_FALSE(expected.isError()) << expected.getMessage().str();

  {
    PackagePrefetch prefetch(path);
    // Asking for another path gets nothing and must not use up the read, which the next call still
    // takes.
    EXPECT_FALSE(prefetch.take(at("other.zelkc")));
    std::optional<PrefetchedPackage> read = prefetch.take(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->contents.buffer->getBuffer(), bytes);
    EXPECT_FALSE(read->contents.installedStd);
    // The container opened ahead is moved into the load; the payload must equal that of a load
    // done in one step.
    ErrorOr<PrecompiledPayload> payload =
        loadPrecompiledFile(read->contents.buffer->getMemBufferRef(),
                            std::move(read->opened), false, false);
    ASSERT_FALSE(payload.isError()) << payload.getMessage().str();
    EXPECT_EQ(payload->payload, expected->payload);
    EXPECT_FALSE(prefetch.take(path));
  }
  {
    // Another file renamed over the path: never the bytes it replaced.
    PackagePrefetch prefetch(path);
    // The new bytes are written under another name and then renamed, so the path never holds a
    // half-written file.
    writeFile(at("new.zelkc"), other);
    ASSERT_FALSE(llvm::sys::fs::rename(at("new.zelkc"), path));
    std::optional<PrefetchedPackage> read = prefetch.take(path);
    // Timing decides whether the prefetch read before or after the rename. A read of the replaced
    // file must be dropped, giving nothing; a read of the new one may be handed over.
    EXPECT_TRUE(!read || read->contents.buffer->getBuffer() == other);
  }
  // The four magic bytes alone can be read from disk but not opened, as the fixed start of the
  // header takes eight.
  writeFile(at("damaged.zelkc"), "ZPKG");
  for (const char *name : {"missing.zelkc", "damaged.zelkc"}) {
    PackagePrefetch prefetch(at(name));
    EXPECT_FALSE(prefetch.take(at(name))) << name;
  }
  // A read nobody takes ends with its prefetch.
  { PackagePrefetch prefetch(path); }
  std::filesystem::remove_all(dir.str().str());
}

TEST(PrecompiledFile, HeaderErrors) {
  // A version-1 header: magic, version, reserved, two 5-byte records, a
  // 1-byte checksum, padding to 24.
  std::string v1("ZPKG\x01...\x01\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00", 19);
  // The length decides which check fails. Ten bytes end inside the first record's numbers; 14 end
  // before its label's NUL; 20 leave the checksum without a NUL; 21 end two bytes into the size
  // field. The 19 bytes of `v1` lack the padding to 24.
  struct Case {
    // Texts with embedded NULs are given with a length, since a plain literal would end at the
    // first one. The literal before `b2` is split because the hex escape would otherwise take in
    // those characters.
    std::string bytes;
    const char *message;
  } cases[] = {
      {"ZP", "invalid magic bytes"},
      {"ZPKX\x02...", "invalid magic bytes"},
      {"ZPKG\x02", "invalid header size"},
      {std::string("ZPKG\x02...\x01\x00", 10), "read past end of buffer"},
      {std::string("ZPKG\x02...\x01\x00\x00\x00" "b2", 14), "invalid version encoding"},
      {std::string("ZPKG\x02...\x01\x00\x00\x00\x00\x02\x00\x00\x00\x00" "ab", 20),
       "invalid checksum encoding"},
      {std::string("ZPKG\x02...\x01\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x05\x00", 21),
       "read past end of buffer"},
      {v1, "invalid header size"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(openError(c.bytes),
              "invalid Zelk precompiled file 'p.zelkc': " + std::string(c.message))
        << llvm::toHex(c.bytes);

  // Padded to its rounded size, a version-1 file has an empty, uncompressed
  // payload.
  v1.resize(24, '\0');
  ErrorOr<PrecompiledFile> file = openPrecompiledFile(llvm::MemoryBufferRef(v1, "p"));
  ASSERT_FALSE(file.isError()) << file.getMessage().str();
  EXPECT_EQ(file->header.headerVersion, 1);
  EXPECT_TRUE(file->payload.empty());
  EXPECT_FALSE(file->decompressedBuffer);
}

TEST(PrecompiledFile, CraftedSizesAreRejectedBeforeAllocating) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  std::string bytes = writeModule(context, version(1, 0, 0, "b2"),
                                  version(26, 4, 0, ""), getBuildChecksum());
  ErrorOr<PrecompiledHeader> header =
      parsePrecompiledHeader(llvm::arrayRefFromStringRef(bytes));
  ASSERT_FALSE(header.isError());
  // Records "\1\0\0\0b2\0" and "\x1a\4\0\0\0" follow the first 8 bytes;
  // the size field sits right after the checksum's NUL.
  size_t field = bytes.find('\0', 8 + 7 + 5) + 1;
  // A size of 2^60 bytes could not be allocated, while one byte more or less shows that the claim
  // must match the frame exactly.
  for (uint64_t claim : {uint64_t(1) << 60, header->uncompressedSize + 1,
                         header->uncompressedSize - 1}) {
    std::string crafted = bytes;
    // Overwrites the eight bytes of the size in place, so the frame itself stays intact and the
    // claim alone is wrong.
    llvm::support::endian::write64le(&crafted[field], claim);
    std::string error = openError(crafted);
    EXPECT_TRUE(llvm::StringRef(error).starts_with(
        "failed to decompress Zelk precompiled file 'p.zelkc': "))
        << error;
  }
  // A truncated frame fails in the decompressor.
  std::string truncated = bytes.substr(0, bytes.size() - 4);
  EXPECT_TRUE(llvm::StringRef(openError(truncated)).starts_with("failed to decompress"));
}

TEST(PrecompiledFile, DamagedPayloadsAreRefusedByTheFrameChecksum) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  std::string bytes = writeModule(context, version(1, 0, 0, "b2"),
                                  version(26, 4, 0, ""), getBuildChecksum());
  ErrorOr<PrecompiledHeader> header =
      parsePrecompiledHeader(llvm::arrayRefFromStringRef(bytes));
  ASSERT_FALSE(header.isError());
  llvm::StringRef frame = llvm::StringRef(bytes).drop_front(header->headerSize);
  // Bit 2 of the frame's fifth byte is the checksum flag. Were it not set, the last four bytes
  // would be no checksum, and both changes below would test something else.
  ASSERT_TRUE(frame[4] & 0x4) << "the writer stores the frame's checksum";

  // A changed checksum (the frame's last four bytes) stands for damaged
  // content: the decompressor finds the mismatch.
  std::string damaged = bytes;
  damaged.back() ^= 0x5a;
  std::string error = openError(damaged);
  EXPECT_TRUE(llvm::StringRef(error).starts_with(
      "failed to decompress Zelk precompiled file 'p.zelkc': "))
      << error;
  EXPECT_TRUE(llvm::StringRef(error).contains_insensitive("checksum")) << error;

  // A frame that carries no checksum is refused before decompression.
  std::string unchecked = bytes;
  // Clears the flag alone; the four checksum bytes stay where they are.
  unchecked[header->headerSize + 4] &= ~0x4;
  EXPECT_EQ(openError(unchecked),
            "failed to decompress Zelk precompiled file 'p.zelkc': the "
            "compressed data carries no checksum");
}

TEST(PrecompiledFile, VersionRecordsStoreLowBits) {
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  // Major 256 keeps its low byte, 0; minor 3 is one byte; patch 0x1234 takes two, low byte first,
  // as 34 12. A NUL ends the label.
  writeVersionRecord(version(256, 3, 0x1234, ""), os);
  EXPECT_EQ(bytes, std::string("\x00\x03\x34\x12\x00", 5));
}

// A label as written and what its parsing must give. nullopt marks a part that the label lacks,
// which differs from a part named without a number.
struct LabelCase {
  const char *label;
  bool parsed;
  PreReleaseKind kind;
  std::optional<int32_t> preRelease, post, dev;
};

TEST(PrecompiledVersion, LabelGrammar) {
  using K = PreReleaseKind;
  const std::optional<int32_t> none;
  // `.post` and `.dev` without a number count as 0, but a pre-release letter needs one. A bad
  // ending discards everything: `b2.dev1x` gives neither a beta nor the 2. 2147483648 is one above
  // the largest int32_t and is refused instead of wrapping.
  LabelCase cases[] = {
      {"", true, K::Final, none, none, none},
      {"b2", true, K::Beta, 2, none, none},
      {"beta2", true, K::Beta, 2, none, none},
      {"alpha7", true, K::Alpha, 7, none, none},
      {"c3", true, K::RC, 3, none, none},
      {"rc1.post3.dev4", true, K::RC, 1, 3, 4},
      {".post", true, K::Final, none, 0, none},
      {".post.dev", true, K::Final, none, 0, 0},
      {".dev", true, K::Final, none, none, 0},
      {"b", false, K::Final, none, none, none},
      {"x1", false, K::Final, none, none, none},
      {"b2.dev1x", false, K::Final, none, none, none},
      {"alp1", false, K::Final, none, none, none},
      {"b2147483648", false, K::Final, none, none, none},
  };
  for (const LabelCase &c : cases) {
    PrecompiledVersion v = version(1, 0, 0, c.label);
    EXPECT_EQ(v.labelParsed, c.parsed) << c.label;
    EXPECT_EQ(v.preReleaseKind, c.kind) << c.label;
    EXPECT_EQ(v.preRelease, c.preRelease) << c.label;
    EXPECT_EQ(v.post, c.post) << c.label;
    EXPECT_EQ(v.dev, c.dev) << c.label;
    EXPECT_EQ(v.label, c.label);
  }
}

TEST(PrecompiledVersion, Ordering) {
  // Oldest first: a dev release comes before the release it leads to, a post release after it, and
  // pre-releases rank alpha, beta, rc. Neighbours are compared, six pairs in all.
  const char *ascending[] = {".dev1", "a1.dev1", "a1", "b1", "rc1", "", ".post1"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    // The older version is passed first, so each comparison must fail, with the given names put
    // before the versions in the message.
    ErrorOrSuccess result = compareVersions(version(1, 0, 0, ascending[i]),
                                            version(1, 0, 0, ascending[i + 1]),
                                            "lead", "other");
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getMessage(), "lead 1.0.0" + std::string(ascending[i]) +
                                       " is older than other 1.0.0" +
                                       ascending[i + 1]);
  }
  EXPECT_EQ(compareVersions(version(2, 0, 0, ""), version(1, 9, 9, ""), "", "")
                .getMessage(),
            "2.0.0 is newer than 1.9.9");
  // Labels and labelParsed are not compared: "beta2" equals "b2".
  EXPECT_TRUE(compareVersions(version(1, 0, 0, "beta2"), version(1, 0, 0, "b2"),
                              "", "")
                  .isSuccess());
}

TEST(PrecompiledVersion, CompatibilityExplanations) {
  std::string advice = ". To proceed, recreate the precompiled file with `zelk "
                       "precompile`, or use the version of the compiler it was "
                       "created with.";
  std::string lead = "Zelk precompiled file is incompatible with the current "
                     "version of the Zelk compiler";
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  // An equal checksum is accepted even with version 0.0.0. With another checksum the version picks
  // the explanation: equal to the compiler's, older than it, or 0.0.0, which is reported as
  // missing.
  struct Case {
    PrecompiledVersion file;
    std::string checksum;
    const char *name;
    std::string expected; // empty: accepted
  } cases[] = {
      {version(0, 0, 0, ""), getBuildChecksum(), "x.zelkc", ""},
      {version(1, 0, 0, "b2"), "other", "x.zelkc",
       lead + ". Precompiled file 'x.zelkc' version 1.0.0b2 matches the "
              "compiler version, but has incompatible MLIR bytecode" + advice},
      {version(1, 0, 0, "b1"), "other", "",
       lead + ". Precompiled file version 1.0.0b1 is older than compiler "
              "version 1.0.0b2" + advice},
      {version(0, 0, 0, ""), "other", "",
       lead + " (1.0.0b2). Precompiled file is missing version information" +
           advice},
  };
  for (const Case &c : cases) {
    std::string bytes = writeModule(context, c.file, version(26, 4, 0, ""), c.checksum);
    ErrorOr<PrecompiledPayload> payload =
        loadPrecompiledFile(llvm::MemoryBufferRef(bytes, c.name), false);
    EXPECT_EQ(payload.isError() ? payload.getMessage().str() : "", c.expected);
  }

  // The switch and the caller's flag skip validation, never container errors.
  std::string foreign = writeModule(context, version(1, 0, 0, "b2"),
                                    version(26, 4, 0, ""), "other");
  EXPECT_FALSE(loadPrecompiledFile(llvm::MemoryBufferRef(foreign, "f"), true).isError());
  ::setenv("ZELK_NO_VALIDATE_ZELKPKG", "", 1);
  // The same file with a false flag: the environment variable alone lets it through.
  EXPECT_FALSE(loadPrecompiledFile(llvm::MemoryBufferRef(foreign, "f"), false).isError());
  ErrorOr<PrecompiledPayload> bad =
      loadPrecompiledFile(llvm::MemoryBufferRef("ZPKX....", "f"), false);
  ::unsetenv("ZELK_NO_VALIDATE_ZELKPKG");
  // Checked after the variable is unset, because a failing ASSERT returns at once and would leave
  // it set for later tests in the process.
  ASSERT_TRUE(bad.isError());
  EXPECT_EQ(bad.getMessage(), "invalid Zelk precompiled file 'f': invalid magic bytes");
}
