//===- ErrorOr.cpp - Owned error texts ------------------------------------===//

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/SmallString.h"

#include <cstdlib>
#include <cstring>

using namespace V;

// Makes and frees the malloc'ed texts behind owned errors, and turns LLVM errors into them; the
// rendered text may lack a NUL, so the copy adds one byte for it.
const char *V::detail::copyErrorText(const llvm::Twine &text) {
  llvm::SmallString<128> buffer;
  llvm::StringRef rendered = text.toStringRef(buffer);
  char *copy = static_cast<char *>(std::malloc(rendered.size() + 1));
  if (!copy)
    std::abort();
  if (!rendered.empty())
    std::memcpy(copy, rendered.data(), rendered.size());
  copy[rendered.size()] = '\0';
  return copy;
}

void V::detail::freeErrorText(const char *text) {
  std::free(const_cast<char *>(text));
}

// Calling toString consumes the error; a success value would become an error with empty text.
ErrorOrSuccess ErrorOrSuccess::fromFailure(llvm::Error error) {
  return ErrorOrSuccess(llvm::toString(std::move(error)));
}

ErrorOrSuccess ErrorOrSuccess::fromError(llvm::Error error) {
  // This test also marks a success value as checked, which LLVM's checking builds demand before
  // destruction.
  if (!error)
    return success();
  return fromFailure(std::move(error));
}
