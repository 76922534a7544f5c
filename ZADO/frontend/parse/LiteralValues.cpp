//===- LiteralValues.cpp - Values of literal tokens -----------------------===//

#include "ZADO/frontend/parse/LiteralValues.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

#include <limits>
#include <optional>

using namespace V;
using namespace V::ZADO;
using llvm::APInt;

/// The value of `digits` in `radix` (2, 8, 10 or 16), as wide as
/// StringRef::getAsInteger makes it: 64 bits when every digit is a zero,
/// else the significant digits times the bits a digit may need (4 for
/// radix 10). getAsInteger multiplies the whole value once per digit, which
/// makes a literal of some ten thousand digits take seconds; here digits of
/// a power-of-two radix are placed directly, and decimal ones are taken
/// nineteen at a time into the words in use. None for a digit that is not
/// one of the radix.
static std::optional<APInt> parseDigits(llvm::StringRef digits,
                                        unsigned radix) {
  if (digits.empty())
    return std::nullopt;
  llvm::StringRef significant = digits.ltrim('0');
  if (significant.empty())
    return APInt(64, 0);
  unsigned bitsPerDigit = radix == 2 ? 1 : radix == 8 ? 3 : 4;
  uint64_t width = uint64_t(bitsPerDigit) * significant.size();
  if (width > std::numeric_limits<unsigned>::max())
    return std::nullopt;
  auto digitValue = [&](char c) -> std::optional<unsigned> {
    unsigned value = llvm::isDigit(c)              ? unsigned(c - '0')
                     : c >= 'a' && c <= 'f'        ? unsigned(c - 'a' + 10)
                     : c >= 'A' && c <= 'F'        ? unsigned(c - 'A' + 10)
                                                   : radix;
    if (value >= radix)
      return std::nullopt;
    return value;
  };
  llvm::SmallVector<uint64_t> words(APInt::getNumWords(width), 0);
  if (radix != 10) {
    uint64_t bit = 0;
    for (char c : llvm::reverse(significant)) {
      std::optional<unsigned> value = digitValue(c);
      if (!value)
        return std::nullopt;
      words[bit / 64] |= uint64_t(*value) << (bit % 64);
      if (bit % 64 + bitsPerDigit > 64)
        words[bit / 64 + 1] |= uint64_t(*value) >> (64 - bit % 64);
      bit += bitsPerDigit;
    }
    return APInt(unsigned(width), words);
  }
  // value = value * 10^n + chunk, over the words that hold the value so
  // far; it always fits, four bits per digit being more than enough.
  constexpr size_t kChunkDigits = 19;
  size_t used = 0;
  for (size_t start = 0; start < significant.size(); start += kChunkDigits) {
    llvm::StringRef piece = significant.substr(start, kChunkDigits);
    uint64_t chunk = 0, factor = 1;
    for (char c : piece) {
      std::optional<unsigned> value = digitValue(c);
      if (!value)
        return std::nullopt;
      chunk = chunk * 10 + *value;
      factor *= 10;
    }
    uint64_t carry = chunk;
    for (size_t i = 0; i < used; ++i) {
      unsigned __int128 product =
          static_cast<unsigned __int128>(words[i]) * factor + carry;
      words[i] = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry)
      words[used++] = carry;
  }
  return APInt(unsigned(width), words);
}

APInt V::ZADO::integerLiteralValue(llvm::StringRef text) {
  unsigned radix = 10;
  if (text.size() > 2 && text[0] == '0') {
    switch (text[1]) {
    case 'b':
    case 'B':
      radix = 2;
      break;
    case 'o':
    case 'O':
      radix = 8;
      break;
    case 'x':
    case 'X':
      radix = 16;
      break;
    default:
      break;
    }
    if (radix != 10)
      text = text.drop_front(2);
  }
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '_')
      digits += c;
  return parseDigits(digits, radix).value_or(APInt(64, 0));
}

/// A non-negative magnitude as a minimal-width signed wide integer.
static APInt fromMagnitude(const APInt &magnitude) {
  return toMinimalWidth(magnitude.zext(magnitude.getBitWidth() + 1));
}

Rational V::ZADO::floatLiteralValue(llvm::StringRef text) {
  std::string mantissaDigits;
  mantissaDigits.reserve(text.size());
  uint64_t fractionDigits = 0;
  bool afterPoint = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'e' || c == 'E')
      break;
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!llvm::isDigit(c))
      continue;
    mantissaDigits += c;
    fractionDigits += afterPoint;
  }

  APInt mantissa =
      parseDigits(mantissaDigits, 10).value_or(APInt(1, 0));
  APInt numerator = fromMagnitude(mantissa);
  APInt ten = makeWideInt(10);
  APInt denominator =
      wideIntPow(ten, makeWideInt(static_cast<int64_t>(fractionDigits)));

  if (i < text.size()) {
    bool negative = false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      negative = text[i++] == '-';
    // The lexer bounds the exponent; saturate all the same.
    int64_t exponent = 0;
    for (; i < text.size(); ++i)
      if (llvm::isDigit(text[i]) && exponent < (int64_t(1) << 40))
        exponent = exponent * 10 + (text[i] - '0');
    APInt power = wideIntPow(ten, makeWideInt(exponent));
    if (negative)
      denominator = wideIntMul(denominator, power);
    else
      numerator = wideIntMul(numerator, power);
  }
  return Rational(numerator, denominator);
}

static void appendCodePointUTF8(uint32_t codePoint, std::string &out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

/// Reads exactly \p count hex digits at \p p; false when fewer are there.
static bool readHex(const char *p, const char *end, unsigned count,
                    uint32_t &value) {
  if (static_cast<size_t>(end - p) < count)
    return false;
  value = 0;
  for (unsigned k = 0; k < count; ++k) {
    if (!llvm::isHexDigit(p[k]))
      return false;
    value = value * 16 + llvm::hexDigitValue(p[k]);
  }
  return true;
}

/// Decodes one character or escape at \p cursor into \p out.
static void decodeStringElement(const char *&cursor, const char *end,
                                bool raw, std::string &out) {
  char c = *cursor;
  if (raw || c != '\\' || cursor + 1 >= end) {
    out += c;
    ++cursor;
    return;
  }
  char escaped = cursor[1];
  cursor += 2;
  uint32_t codePoint = 0;
  switch (escaped) {
  case '\n':
    return;
  case '\r':
    if (cursor < end && *cursor == '\n')
      ++cursor;
    return;
  case 'a':
    out += '\a';
    return;
  case 'b':
    out += '\b';
    return;
  case 'f':
    out += '\f';
    return;
  case 'n':
    out += '\n';
    return;
  case 'r':
    out += '\r';
    return;
  case 't':
    out += '\t';
    return;
  case 'v':
    out += '\v';
    return;
  case 'x':
    if (readHex(cursor, end, 2, codePoint)) {
      cursor += 2;
      return appendCodePointUTF8(codePoint, out);
    }
    break;
  case 'u':
    if (readHex(cursor, end, 4, codePoint)) {
      cursor += 4;
      return appendCodePointUTF8(codePoint, out);
    }
    break;
  case 'U':
    if (readHex(cursor, end, 8, codePoint) && codePoint <= 0x10FFFF) {
      cursor += 8;
      return appendCodePointUTF8(codePoint, out);
    }
    break;
  default:
    if (escaped >= '0' && escaped <= '7') {
      codePoint = escaped - '0';
      for (int extra = 0;
           extra < 2 && cursor < end && *cursor >= '0' && *cursor <= '7';
           ++extra)
        codePoint = codePoint * 8 + (*cursor++ - '0');
      return appendCodePointUTF8(codePoint, out);
    }
    break;
  }
  // Any other character stands for itself.
  out += escaped;
}

std::string V::ZADO::decodeStringBody(llvm::StringRef body, bool raw) {
  std::string out;
  out.reserve(body.size());
  const char *cursor = body.begin(), *end = body.end();
  while (cursor < end)
    decodeStringElement(cursor, end, raw, out);
  return out;
}

std::string V::ZADO::decodeTStringPiece(llvm::StringRef body, bool raw) {
  std::string out, element;
  out.reserve(body.size());
  const char *cursor = body.begin(), *end = body.end();
  while (cursor < end) {
    bool escape = !raw && *cursor == '\\';
    element.clear();
    decodeStringElement(cursor, end, raw, element);
    for (char c : element) {
      if (escape && (c == '{' || c == '}'))
        out += c;
      out += c;
    }
  }
  return out;
}

/// Splits a string token into its raw flag and body.
static llvm::StringRef getStringBody(llvm::StringRef text, bool &raw) {
  raw = !text.empty() && (text[0] == 'r' || text[0] == 'R');
  llvm::StringRef rest = raw ? text.drop_front() : text;
  if (rest.size() > 5 && (rest.starts_with("\"\"\"") ||
                          rest.starts_with("'''")))
    return rest.drop_front(3).drop_back(3);
  if (rest.size() < 2)
    return {};
  return rest.drop_front().drop_back();
}

std::string V::ZADO::stringLiteralValue(llvm::StringRef text) {
  bool raw;
  llvm::StringRef body = getStringBody(text, raw);
  return decodeStringBody(body, raw);
}

const char *V::ZADO::getStringBodyStart(llvm::StringRef text) {
  bool raw = !text.empty() && (text[0] == 'r' || text[0] == 'R');
  llvm::StringRef rest = raw ? text.drop_front() : text;
  bool triple = rest.size() > 5 && (rest.starts_with("\"\"\"") ||
                                    rest.starts_with("'''"));
  return rest.data() + (triple ? 3 : 1);
}
