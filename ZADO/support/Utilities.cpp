//===- Utilities.cpp - Small helpers shared across the compiler ----------===//

#include "ZADO/support/Utilities.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/Base64.h"

#include <cstdlib>

#include <sys/random.h>

// Offers independent helpers that keep no state between calls, for memory, file names, the
// environment, random bytes and text. Some return new strings, while replaceAll edits the caller's
// string and read fills the caller's buffer. The environment entries are views into the process's
// own strings, so no text is copied.
extern char **environ;

using namespace V;

void *V::alignedAllocate(size_t alignment, size_t size) {
  // malloc already aligns to 8 (in fact 16) bytes on the hosts we run on.
  if (alignment <= 8)
    return std::malloc(size);
  // aligned_alloc wants a multiple of the alignment: 20 bytes at alignment 16 give 35 / 16 * 16 =
  // 32.
  size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

std::string V::getSharedLibraryFileName(const char *name) {
  std::string result = "lib";
  if (name)
    result += name;
  result += ".so";
  return result;
}

std::vector<llvm::StringRef> V::getEnvironmentEntries() {
  std::vector<llvm::StringRef> entries;
  for (char **entry = environ; entry && *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

ErrorOrSuccess RandomSource::read(void *buffer, size_t size) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  size_t filled = 0;
  while (filled < size) {
    // The kernel may deliver fewer bytes than asked for, so each round requests only the rest.
    ssize_t count = ::getrandom(bytes + filled, size - filled, 0);
    if (count < 0)
      return ErrorOrSuccess("random read failed with " +
                            llvm::Twine(static_cast<int64_t>(count)));
    filled += static_cast<size_t>(count);
  }
  return ErrorOrSuccess::success();
}

void V::replaceAll(std::string &text, llvm::StringRef from, llvm::StringRef to) {
  if (from.empty())
    return;
  size_t position = 0;
  while (position < text.size()) {
    position = text.find(from.data(), position, from.size());
    if (position == std::string::npos)
      return;
    text.replace(position, from.size(), to.data(), to.size());
    // Stepping over the inserted text lets "a" become "aa" without looping forever.
    position += to.size();
  }
}

std::string V::encodeBase64Url(llvm::ArrayRef<uint8_t> bytes) {
  std::string text = llvm::encodeBase64(bytes);
  for (char &c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  // Only the padding at the end can be '=', so this removes nothing else.
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  return text;
}

bool V::isTruthyText(llvm::StringRef text) {
  return text == "1" || text.equals_insensitive("on") ||
         text.equals_insensitive("true");
}
