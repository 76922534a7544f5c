//===- CompilerIdentityTest.cpp - Build-ID, cache version -----------------===//

#include "ZADO/support/config/CompilerIdentity.h"

#include "ZADO/support/config/Version.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <vector>

using namespace V;

static bool isLowerHex(llvm::StringRef text) {
  return llvm::all_of(text, [](char c) { return llvm::isDigit(c) || (c >= 'a' && c <= 'f'); });
}

TEST(CompilerIdentity, BuildChecksumIs64HexDigits) {
  llvm::StringRef checksum = getBuildChecksum();
  EXPECT_EQ(checksum.size(), 64u);
  EXPECT_TRUE(isLowerHex(checksum));
}

TEST(CompilerIdentity, FindsBuildIdNoteBehindOtherNotes) {
  // Two notes in one segment: an unrelated one with a padded name, then the
  // 20-byte build-ID.
  alignas(8) unsigned char notes[128] = {};
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(notes + at, &v, 4); };
  put32(0, 5); put32(4, 4); put32(8, 1); std::memcpy(notes + 12, "ABCD", 5);
  size_t second = 12 + 8 + 4;
  put32(second, 4); put32(second + 4, 20); put32(second + 8, NT_GNU_BUILD_ID);
  std::memcpy(notes + second + 12, "GNU", 4);
  for (int i = 0; i < 20; ++i)
    notes[second + 16 + i] = static_cast<unsigned char>(i * 13);

  ElfW(Phdr) phdrs[2] = {};
  phdrs[0].p_type = PT_PHDR;
  phdrs[0].p_vaddr = 0x1000;
  uintptr_t bias = reinterpret_cast<uintptr_t>(phdrs) - 0x1000;
  phdrs[1].p_type = PT_NOTE;
  phdrs[1].p_vaddr = reinterpret_cast<uintptr_t>(notes) - bias;
  phdrs[1].p_memsz = second + 16 + 20;

  std::string id = findBuildIdInProgramHeaders(phdrs, 2);
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(id.substr(0, 8), "000d1a27");
  // No note at all: the walk ends at the last header.
  EXPECT_EQ(findBuildIdInProgramHeaders(phdrs, 1), "");
}

TEST(CompilerIdentity, CacheVersionFollowsNvptxCompilerSetting) {
  ::unsetenv("VANTREL_NVPTX_COMPILER_PATH");
  std::string plain = getCompilationCacheVersion();
  llvm::StringRef version = getLanguageVersionString();
  ASSERT_TRUE(llvm::StringRef(plain).starts_with(version));
  // Without the setting, everything after the first "-" is the build type.
  EXPECT_EQ(llvm::StringRef(plain).split('-').second, "production");
  std::string identity = getExecutableIdentity();
  EXPECT_EQ(identity.size(), 40u) << identity;
  EXPECT_TRUE(isLowerHex(identity));

  ::setenv("VANTREL_NVPTX_COMPILER_PATH", "/opt/a/ptxas", 1);
  std::string first = getCompilationCacheVersion();
  ::setenv("VANTREL_NVPTX_COMPILER_PATH", "/opt/b/ptxas", 1);
  std::string second = getCompilationCacheVersion();
  ::setenv("VANTREL_NVPTX_COMPILER_PATH", "/opt/a/ptxas", 1);
  EXPECT_EQ(getCompilationCacheVersion(), first);
  EXPECT_NE(first, second);
  EXPECT_EQ(getExecutableIdentity().size(), 40u + 1 + 32);
  ::unsetenv("VANTREL_NVPTX_COMPILER_PATH");
}

// The `zelk` executable names the compiler library's cache version from the
// library's file: it must be the one the library computes for itself.
TEST(CompilerIdentity, BuildIdReadFromTheFileIsTheLoadedOne) {
  ::unsetenv("VANTREL_NVPTX_COMPILER_PATH");
  std::string fromFile = findBuildIdInFile("/proc/self/exe");
  EXPECT_EQ(fromFile, getExecutableIdentity());
  EXPECT_EQ(getCompilationCacheVersion(fromFile), getCompilationCacheVersion());

  // No ELF file, a cut one, none at all: no build-ID.
  llvm::SmallString<128> path;
  ASSERT_FALSE(llvm::sys::fs::createTemporaryFile("identity", "bin", path));
  auto writeFile = [&](llvm::StringRef bytes) {
    std::error_code error;
    llvm::raw_fd_ostream out(path, error);
    out << bytes;
  };
  writeFile("#!/bin/sh\n");
  EXPECT_EQ(findBuildIdInFile(path), "");
  auto self = llvm::MemoryBuffer::getFile("/proc/self/exe", /*IsText=*/false,
                                          /*RequiresNullTerminator=*/false,
                                          /*IsVolatile=*/true);
  ASSERT_TRUE(bool(self));
  writeFile((*self)->getBuffer().take_front(100));
  EXPECT_EQ(findBuildIdInFile(path), "");
  llvm::sys::fs::remove(path);
  EXPECT_EQ(findBuildIdInFile(path), "");
}
