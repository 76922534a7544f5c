//===- MLIRText.cpp - MLIR syntax from outside, checked first -------------===//
//
// One pass over the text that counts brackets outside string literals and
// looks for the keyword of a dense array. The count need not be exact:
// MLIR reports unbalanced text itself; only the depth it would recurse to
// must be bounded, so no closing character lowers it unless it closes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/MLIRText.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"

using namespace V;

/// Characters that continue a name (`!dialect.array` is no dense array).
static bool isNameCharacter(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '.' || c == '$' || c == '!' ||
         c == '#';
}

/// Whether a dense array of `index` elements starts at \p at.
static bool startsIndexDenseArray(llvm::StringRef text, size_t at) {
  if (!text.substr(at).starts_with("array") ||
      (at != 0 && isNameCharacter(text[at - 1])))
    return false;
  llvm::StringRef rest = text.substr(at + 5).ltrim();
  if (!rest.consume_front("<"))
    return false;
  rest = rest.ltrim();
  return rest.consume_front("index") &&
         (rest.empty() || !isNameCharacter(rest.front()));
}

std::optional<std::string> V::checkMLIRTextForParser(llvm::StringRef text) {
  unsigned depth = 0;
  for (size_t i = 0, e = text.size(); i < e; ++i) {
    char c = text[i];
    char next = i + 1 < e ? text[i + 1] : '\0';
    switch (c) {
    case '"':
      for (++i; i < e && text[i] != '"'; ++i)
        if (text[i] == '\\')
          ++i;
      continue;
    case '(':
    case '[':
    case '{':
      ++depth;
      break;
    case '<':
      // `<=` of an integer set compares.
      if (next != '=')
        ++depth;
      break;
    case '>':
      // `->` of a function type and `>=` of an integer set close nothing.
      if ((i != 0 && text[i - 1] == '-') || next == '=')
        break;
      [[fallthrough]];
    case ')':
    case ']':
    case '}':
      if (depth != 0)
        --depth;
      break;
    case 'a':
      if (startsIndexDenseArray(text, i))
        return std::string("expected integer or float type, got: 'index'");
      break;
    default:
      break;
    }
    if (depth > kMaxMLIRTextNesting)
      return ("nesting exceeds the limit of " + llvm::Twine(kMaxMLIRTextNesting) +
              " levels")
          .str();
  }
  return std::nullopt;
}
