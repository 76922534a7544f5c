//===- PayloadCodec.h - Lengths and texts of stored payloads ----*- C++ -*-===//
//
// The stored build's manifest and its launch entry write integers as eight
// little-endian bytes and texts as their length followed by their bytes;
// the reader never reads past the end of what it is given.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_PAYLOADCODEC_H
#define ZADO_SUPPORT_CACHE_PAYLOADCODEC_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Endian.h"

#include <cstdint>
#include <string>

namespace V {

inline void writePayloadInteger(std::string &out, uint64_t value) {
  char bytes[8];
  llvm::support::endian::write64le(bytes, value);
  out.append(bytes, 8);
}

inline void writePayloadBytes(std::string &out, llvm::StringRef bytes) {
  writePayloadInteger(out, bytes.size());
  out += bytes;
}

/// A cursor over a payload that never reads past its end.
struct PayloadReader {
  llvm::StringRef rest;

  bool read(size_t size, llvm::StringRef &bytes) {
    if (rest.size() < size)
      return false;
    bytes = rest.take_front(size);
    rest = rest.drop_front(size);
    return true;
  }
  bool readInteger(uint64_t &value) {
    llvm::StringRef bytes;
    if (!read(8, bytes))
      return false;
    value = llvm::support::endian::read64le(bytes.data());
    return true;
  }
  /// A text as a view into the payload.
  bool readBytes(llvm::StringRef &bytes) {
    uint64_t size;
    return readInteger(size) && size <= rest.size() && read(size, bytes);
  }
  bool readBytes(std::string &out) {
    llvm::StringRef bytes;
    if (!readBytes(bytes))
      return false;
    out = bytes.str();
    return true;
  }
};

} // namespace V

#endif // ZADO_SUPPORT_CACHE_PAYLOADCODEC_H
