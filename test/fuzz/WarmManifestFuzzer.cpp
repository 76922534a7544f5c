//===- WarmManifestFuzzer.cpp - Payloads of stored builds -----------------===//
//
// Reads the input as the payload of a stored build's entry (the part of the
// entry file its digest covers), as that of its launch entry and as that of
// the digest memo. What reads
// must write back to the same bytes: the readers take nothing the writers
// would not have written.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/WarmKey.h"
#include "ZADO/support/cache/WarmManifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef payload(reinterpret_cast<const char *>(data), size);
  V::ErrorOr<V::WarmManifest> manifest = V::readWarmManifest(payload);
  if (!manifest.isError() && V::writeWarmManifest(*manifest) != payload)
    std::abort();
  V::ErrorOr<V::WarmLaunch> launch = V::readWarmLaunch(payload);
  if (!launch.isError() && V::writeWarmLaunch(*launch) != payload)
    std::abort();
  V::ErrorOr<V::DigestMemo> memo = V::DigestMemo::read(payload);
  if (!memo.isError() && memo->write() != payload)
    std::abort();
  return 0;
}
