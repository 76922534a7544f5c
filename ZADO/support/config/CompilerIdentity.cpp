//===- CompilerIdentity.cpp - Build checksum, build-ID, cache version -----===//

#include "ZADO/support/config/CompilerIdentity.h"

#include "ZADO/support/BuildChecksum.inc"
#include "ZADO/support/config/Version.h"

#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

using namespace V;

const char *V::getBuildChecksum() { return ZELK_BUILD_CHECKSUM; }

/// The hex text of the first NT_GNU_BUILD_ID note in [\p note, \p end), a
/// note segment's bytes; "" when there is none.
static std::string findBuildIdInNotes(const char *note, const char *end) {
  std::string result;
  llvm::raw_string_ostream os(result);
  while (end - note >= 12) {
    uint32_t nameSize, descSize, type;
    std::memcpy(&nameSize, note, 4);
    std::memcpy(&descSize, note + 4, 4);
    std::memcpy(&type, note + 8, 4);
    uint64_t nameSpan = (uint64_t(nameSize) + 3) & ~uint64_t(3);
    uint64_t descSpan = (uint64_t(descSize) + 3) & ~uint64_t(3);
    if (uint64_t(end - note) < 12 + nameSpan + descSpan)
      break;
    const char *desc = note + 12 + nameSpan;
    if (type == NT_GNU_BUILD_ID) {
      for (uint32_t b = 0; b < descSize; ++b)
        os << llvm::format("%02hhx", static_cast<unsigned char>(desc[b]));
      return result;
    }
    note = desc + descSpan;
  }
  return result;
}

std::string V::findBuildIdInProgramHeaders(const void *phdrsAddress,
                                           unsigned count) {
  const auto *phdrs = static_cast<const ElfW(Phdr) *>(phdrsAddress);
  // The load bias: where the header table is at run time minus where PT_PHDR
  // says it is (0 when the image has no PT_PHDR).
  uintptr_t bias = 0;
  for (unsigned i = 0; i < count; ++i)
    if (phdrs[i].p_type == PT_PHDR) {
      bias = reinterpret_cast<uintptr_t>(phdrs) - phdrs[i].p_vaddr;
      break;
    }

  for (unsigned i = 0; i < count; ++i) {
    if (phdrs[i].p_type != PT_NOTE)
      continue;
    const char *note = reinterpret_cast<const char *>(phdrs[i].p_vaddr + bias);
    std::string id = findBuildIdInNotes(note, note + phdrs[i].p_memsz);
    if (!id.empty())
      return id;
  }
  return "";
}

std::string V::findBuildIdInFile(llvm::StringRef path) {
  // Bounds on what a program-header table and its notes can take, so that a
  // damaged file cannot make this read much.
  constexpr unsigned kMaxHeaders = 256;
  constexpr uint64_t kMaxNoteSize = 4096;
  int fd = ::open(path.str().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "";
  auto readAt = [&](void *out, uint64_t size, uint64_t offset) {
    return ::pread(fd, out, size, offset) == ssize_t(size);
  };
  std::string id;
  ElfW(Ehdr) header;
  if (readAt(&header, sizeof(header), 0) &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) &&
      header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum <= kMaxHeaders) {
    std::vector<ElfW(Phdr)> phdrs(header.e_phnum);
    if (readAt(phdrs.data(), phdrs.size() * sizeof(ElfW(Phdr)), header.e_phoff))
      for (const ElfW(Phdr) &phdr : phdrs) {
        if (phdr.p_type != PT_NOTE || phdr.p_filesz > kMaxNoteSize)
          continue;
        std::vector<char> notes(phdr.p_filesz);
        if (!readAt(notes.data(), notes.size(), phdr.p_offset))
          continue;
        id = findBuildIdInNotes(notes.data(), notes.data() + notes.size());
        if (!id.empty())
          break;
      }
  }
  ::close(fd);
  return id;
}

extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((weak));

/// The build-ID of the image this code is linked into.
static std::string getOwnBuildId() {
  // The image's own ELF header gives where its program headers are.
  const ElfW(Ehdr) *ehdr = &__ehdr_start;
  if (!ehdr)
    return "";
  return findBuildIdInProgramHeaders(
      reinterpret_cast<const char *>(ehdr) + ehdr->e_phoff, ehdr->e_phnum);
}

std::string V::getExecutableIdentity() {
  return getExecutableIdentity(getOwnBuildId());
}

std::string V::getExecutableIdentity(llvm::StringRef buildId) {
  std::string identity = buildId.str();
  if (const char *nvptx = std::getenv("VANTREL_NVPTX_COMPILER_PATH")) {
    XXH128_hash_t hash = XXH3_128bits(nvptx, std::strlen(nvptx));
    llvm::raw_string_ostream os(identity);
    os << '-';
    for (uint64_t half : {hash.low64, hash.high64})
      for (int byte = 0; byte < 8; ++byte)
        os << llvm::format("%02x", unsigned((half >> (8 * byte)) & 0xff));
  }
  return identity;
}

std::string V::getCompilationCacheVersion() {
  return getCompilationCacheVersion(getOwnBuildId());
}

std::string V::getCompilationCacheVersion(llvm::StringRef buildId) {
  return std::string(getLanguageVersionString()) + getExecutableIdentity(buildId) +
         "-" + getLanguageVersion().buildType;
}
