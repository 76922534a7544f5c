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
#include <xxhash.h>

using namespace V;

const char *V::getBuildChecksum() { return ZELK_BUILD_CHECKSUM; }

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

  std::string result;
  llvm::raw_string_ostream os(result);
  for (unsigned i = 0; i < count; ++i) {
    if (phdrs[i].p_type != PT_NOTE)
      continue;
    const char *note = reinterpret_cast<const char *>(phdrs[i].p_vaddr + bias);
    const char *end = note + phdrs[i].p_memsz;
    while (note + 12 <= end) {
      uint32_t nameSize, descSize, type;
      std::memcpy(&nameSize, note, 4);
      std::memcpy(&descSize, note + 4, 4);
      std::memcpy(&type, note + 8, 4);
      uint64_t nameSpan = (uint64_t(nameSize) + 3) & ~uint64_t(3);
      uint64_t descSpan = (uint64_t(descSize) + 3) & ~uint64_t(3);
      const char *desc = note + 12 + nameSpan;
      if (uint64_t(end - note) < 12 + nameSpan + descSpan)
        break;
      if (type == NT_GNU_BUILD_ID) {
        for (uint32_t b = 0; b < descSize; ++b)
          os << llvm::format("%02hhx", static_cast<unsigned char>(desc[b]));
        return result;
      }
      note = desc + descSpan;
    }
  }
  return result;
}

extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((weak));

std::string V::getExecutableIdentity() {
  std::string identity;
  // The image's own ELF header gives where its program headers are.
  const ElfW(Ehdr) *ehdr = &__ehdr_start;
  if (ehdr)
    identity = findBuildIdInProgramHeaders(
        reinterpret_cast<const char *>(ehdr) + ehdr->e_phoff, ehdr->e_phnum);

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
  return std::string(getLanguageVersionString()) + getExecutableIdentity() +
         "-" + getLanguageVersion().buildType;
}
