//===- CacheDigest.cpp - Digests and key texts of the cache ---------------===//

#include "ZADO/support/cache/CacheDigest.h"

#include "llvm/Support/Base64.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

using namespace V;

// Streams bytes into an XXH3-128 state kept inside the stream object and turns the two digest
// halves into key text. Because the stream buffers its input, the state lags behind what was
// written until a flush, which digest() does before it reads the state.
static_assert(sizeof(XXH3_state_t) <= 640, "room for xxHash's state");

static XXH3_state_t *getState(unsigned char *bytes) {
  return reinterpret_cast<XXH3_state_t *>(bytes);
}

XXH3HashingOStream::XXH3HashingOStream() {
  // The state is raw member storage, not memory from XXH3_createState, so it needs this
  // initialization before the first reset.
  XXH3_INITSTATE(getState(state));
  XXH3_128bits_reset(getState(state));
}

// The flush must happen here, while write_impl can still be called; the base destructor is too
// late for it.
XXH3HashingOStream::~XXH3HashingOStream() { flush(); }

void XXH3HashingOStream::write_impl(const char *ptr, size_t size) {
  XXH3_128bits_update(getState(state), ptr, size);
}

void XXH3HashingOStream::digest(uint64_t &low, uint64_t &high) {
  flush();
  XXH128_hash_t hash = XXH3_128bits_digest(getState(state));
  low = hash.low64;
  high = hash.high64;
}

std::string V::formatCacheKeyDigest(uint64_t low, uint64_t high) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  // A low half of 0x0123456789abcdef begins the text with "efcdab8967452301".
  for (uint64_t half : {low, high})
    for (unsigned byte = 0; byte < 8; ++byte) {
      unsigned value = (half >> (8 * byte)) & 0xFF;
      text.push_back(digits[value >> 4]);
      text.push_back(digits[value & 15]);
    }
  return text;
}

std::string V::formatCacheKeyDigest(XXH3HashingOStream &stream) {
  uint64_t low, high;
  stream.digest(low, high);
  return formatCacheKeyDigest(low, high);
}

std::string V::computeCacheKey(llvm::StringRef material) {
  XXH3HashingOStream stream;
  stream << material;
  return formatCacheKeyDigest(stream);
}

std::string V::encodeBase64Url(llvm::ArrayRef<uint8_t> bytes) {
  std::string text = llvm::encodeBase64(bytes);
  for (char &c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  // One input byte encodes to two characters and "==", so two characters remain.
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  return text;
}
