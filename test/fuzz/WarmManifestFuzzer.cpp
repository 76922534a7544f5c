//===- WarmManifestFuzzer.cpp - Payloads of stored builds -----------------===//
//
// Reads the input as the payload of a stored build's entry (the part of the
// entry file its digest covers). What reads must write back to the same
// bytes: the reader takes nothing the writer would not have written.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/WarmManifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef payload(reinterpret_cast<const char *>(data), size);
  V::ErrorOr<V::WarmManifest> manifest = V::readWarmManifest(payload);
  if (manifest.isError())
    return 0;
  if (V::writeWarmManifest(*manifest) != payload)
    std::abort();
  return 0;
}
