//===- CacheDigest.h - Digests and key texts of the cache -------*- C++ -*-===//
//
// The digest streams and key texts of the compilation cache, apart from the
// IR they are mostly computed over: the `zelk` executable makes the key of a
// stored build with them without loading MLIR.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_CACHEDIGEST_H
#define ZADO_SUPPORT_CACHE_CACHEDIGEST_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <string>

namespace V {

/// An output stream whose bytes feed a streaming XXH3-128 digest (seed 0,
/// default secret). It keeps no position: tell() is always 0.
class XXH3HashingOStream : public llvm::raw_ostream {
public:
  XXH3HashingOStream();
  ~XXH3HashingOStream() override;

  /// The digest of every byte written so far (flushes the buffer first); the
  /// stream may be written to again afterwards.
  void digest(uint64_t &low, uint64_t &high);

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return 0; }

  /// xxHash's streaming state, which must be 64-byte aligned.
  alignas(64) unsigned char state[640];
};

/// The 32-character key text of the stream's digest: the bytes of the low
/// half from least to most significant, then those of the high half, each as
/// two lower-case hexadecimal digits.
std::string formatCacheKeyDigest(XXH3HashingOStream &stream);
/// The same text for a digest given as its halves.
std::string formatCacheKeyDigest(uint64_t low, uint64_t high);

/// The key of \p material.
std::string computeCacheKey(llvm::StringRef material);

/// The base64url form of \p bytes (RFC 4648) without padding: the names of
/// cache entries, and the telemetry identifiers.
std::string encodeBase64Url(llvm::ArrayRef<uint8_t> bytes);

} // namespace V

#endif // ZADO_SUPPORT_CACHE_CACHEDIGEST_H
