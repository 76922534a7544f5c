//===- LegalSymbolNames.cpp - Linkage names usable as symbols -------------===//

#include "ZADO/support/ir/LegalSymbolNames.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

#include <xxhash.h>

using namespace V;

// Turns names into symbols of ASCII letters, digits and underscores, and appends hash suffixes.
// legalizeSymbolName cuts an overlong name, passes the text through legalizeSymbolText, adds the
// hash and then guards against a leading digit; two wrappers fix its escape flag. appendHashSuffix
// stands apart and keeps the name's bytes as they are.
static constexpr llvm::StringLiteral escapeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
static_assert(escapeAlphabet.size() == 63);

static bool isValidSymbolByte(unsigned char byte) {
  return byte == '_' || llvm::isAlnum(byte);
}

std::string V::legalizeSymbolText(llvm::StringRef text, bool escape) {
  std::string result;
  result.reserve(escape ? text.size() * 3 : text.size());
  llvm::SmallString<256> invalid;
  bool inRun = false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!isValidSymbolByte(byte)) {
      inRun = true;
      if (escape)
        invalid.push_back(c);
      continue;
    }
    if (inRun)
      result.push_back('_');
    inRun = false;
    result.push_back(c);
  }
  // The codes follow the whole text, low base-63 digit first; a byte is at most 255, so the second
  // digit is at most 4. "a-b" gives "a_btA": '-' is 45, hence 't' (45) and 'A' (0).
  for (char c : invalid) {
    auto byte = static_cast<unsigned char>(c);
    result.push_back(escapeAlphabet[byte % 63]);
    result.push_back(escapeAlphabet[byte / 63]);
  }
  return result;
}

mlir::StringAttr V::legalizeSymbolName(mlir::StringAttr name,
                                       std::optional<size_t> maxLength,
                                       bool escape) {
  llvm::StringRef text = name.getValue();
  std::string legal;
  if (maxLength && text.size() > *maxLength) {
    // Hashes the whole original text, so the cut tail still counts. The limit bounds the source
    // bytes kept; escape codes and the 17-byte suffix come on top.
    uint64_t hash = XXH3_64bits(text.data(), text.size());
    legal = legalizeSymbolText(text.take_front(*maxLength), escape);
    llvm::raw_string_ostream os(legal);
    os << '_' << llvm::format_hex_no_prefix(hash, 16);
  } else {
    legal = legalizeSymbolText(text, escape);
  }
  // Checked after escaping because a code can lead: "<" alone becomes "8A", then "_8A". An empty
  // result stays empty.
  if (!legal.empty() && llvm::isDigit(legal.front()))
    legal.insert(legal.begin(), '_');
  return mlir::StringAttr::get(name.getContext(), legal);
}

mlir::StringAttr V::legalizeSymbolNameEscaped(mlir::StringAttr name,
                                              std::optional<size_t> maxLength) {
  return legalizeSymbolName(name, maxLength, /*escape=*/true);
}

mlir::StringAttr V::legalizeSymbolNamePlain(mlir::StringAttr name,
                                            std::optional<size_t> maxLength) {
  return legalizeSymbolName(name, maxLength, /*escape=*/false);
}

mlir::StringAttr V::appendHashSuffix(mlir::StringAttr name,
                                     llvm::StringRef first,
                                     llvm::StringRef second) {
  llvm::SmallString<512> joined(first);
  joined += second;
  uint64_t hash = XXH3_64bits(joined.data(), joined.size());
  llvm::SmallString<128> result(name.getValue());
  llvm::raw_svector_ostream os(result);
  // The width of 8 is only a minimum, so the mask is what keeps the suffix from growing to 16
  // digits.
  os << '_' << llvm::format_hex_no_prefix(hash & 0xffffffffu, 8);
  return mlir::StringAttr::get(name.getContext(), result);
}
