//===- Lexer.h - Tokens of Zelk source --------------------------*- C++ -*-===//
//
// Zelk is structured by indentation, but the lexer makes no tokens for line
// ends or indentation: every token carries the column it starts at when it is
// the first token of its line (-1 otherwise), and the parsers read block
// structure from that. Tokens are made one at a time on demand; a token is a
// view into the source buffer, so lexing allocates nothing and saving or
// restoring the lexer's position (a LexerState) is a copy of a few words.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_LEXER_H
#define ZADO_FRONTEND_LEXER_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <optional>

namespace llvm {
class MemoryBuffer;
class Twine;
} // namespace llvm

namespace V::ZADO {

class ParserDiagnostic;
class ParserSession;

struct Token {
  enum Kind : uint32_t {
#define TOK(NAME) NAME,
#include "ZADO/frontend/parse/TokenKinds.def"
    NUM_TOKENS
  };

  Kind kind = eof;
  /// The token's text; literals include their prefixes and quotes, backtick
  /// identifiers exclude both backticks.
  llvm::StringRef spelling;
  /// Blanks before the token when it starts its line, else -1.
  int64_t indentation = -1;

  bool is(Kind k) const { return kind == k; }
  bool isAny(std::initializer_list<Kind> kinds) const {
    for (Kind k : kinds)
      if (kind == k)
        return true;
    return false;
  }
  bool startsLine() const { return indentation != -1; }

  llvm::SMLoc getLoc() const {
    return llvm::SMLoc::getFromPointer(spelling.data());
  }
  llvm::SMLoc getEndLoc() const {
    return llvm::SMLoc::getFromPointer(spelling.data() + spelling.size());
  }
  llvm::SMRange getLocRange() const { return {getLoc(), getEndLoc()}; }

  bool isKeyword() const;
  bool isIdentifier() const {
    return kind == identifier || kind == backtick_identifier;
  }
  /// assert, async, await, break, case, continue, del, elif, else, except,
  /// finally, global, match, nonlocal, pass, raise, return, try, while,
  /// with, yield.
  bool isStatementKeyword() const;
  /// class, def, fn, struct, trait, var.
  bool isDeclarationKeyword() const;

  /// The name of a kind, for tests and debugging.
  static llvm::StringRef getKindName(Kind kind);
};

/// A lexer's position: enough to lex the same tokens again from here.
struct LexerState {
  const char *curPtr = nullptr;
  Token curToken;
  const char *indentPrefix = nullptr;
  size_t indentPrefixLength = 0;
};

class Lexer {
public:
  /// Lexes \p buffer from its start; the first token counts as first on
  /// its line.
  Lexer(ParserSession &session, const llvm::MemoryBuffer &buffer);
  /// Lexes from \p startPos inside a buffer; the first token counts as first
  /// on its line only at the buffer start.
  Lexer(ParserSession &session, const char *bufferStart,
        size_t bufferSize, const char *startPos);
  /// Resumes \p state without lexing; the buffer is the source manager's
  /// buffer that holds the saved token.
  Lexer(ParserSession &session, const LexerState &state);

  /// Replaces curToken by the next token. Errors become Token::error; after
  /// Token::eof every call gives Token::eof again.
  void lexToken();

  /// Reports \p message at \p loc and makes the current token an error token
  /// from \p loc to the lexing position.
  ParserDiagnostic emitError(llvm::SMLoc loc, const llvm::Twine &message);

  /// The end of the last token that starts before \p loc; \p loc itself when
  /// no token precedes it in the buffer.
  llvm::SMLoc getPrevTokenEnd(llvm::SMLoc loc) const;

  LexerState getState() const {
    return {curPtr, curToken, indentPrefix, indentPrefixLength};
  }
  void restoreState(const LexerState &state) {
    curPtr = state.curPtr;
    curToken = state.curToken;
    indentPrefix = state.indentPrefix;
    indentPrefixLength = state.indentPrefixLength;
  }

  /// Restarts lexing at \p position inside the same buffer (the parts of a
  /// t-string are parsed this way).
  void restartAt(const char *position) {
    curPtr = position;
    lexToken();
  }

  /// The column of the declaration whose text is read again: a token that
  /// begins a line at or left of it belongs to what follows the
  /// declaration. -1 when the whole buffer is read.
  void setDeclarationColumn(int64_t column) { declarationColumn = column; }
  bool isPastDeclaration(const Token &token) const {
    return declarationColumn >= 0 && token.startsLine() &&
           token.indentation <= declarationColumn;
  }

  ParserSession &getSession() const { return session; }
  const char *getBufferStart() const { return bufferStart; }
  size_t getBufferSize() const { return bufferSize; }
  const char *getBufferEnd() const { return bufferStart + bufferSize; }
  /// The next character to lex; the buffer end plus one after Token::eof.
  const char *getCurPtr() const { return curPtr; }

  /// A lexer that reports nothing: it re-reads text whose errors have
  /// already been reported, to find token boundaries.
  static Lexer makeSilent(ParserSession &session,
                          const char *bufferStart, size_t bufferSize,
                          const char *startPos);

  Token curToken;

private:
  void lexFrom(int64_t indentation);
  /// Skips the blanks, line breaks, comments and line continuations at
  /// curPtr, counting the columns of \p indentation (-1 when the next token
  /// does not start a line). False when that ends the token: at the end of
  /// input, or at a stray '\' (reported).
  bool skipTrivia(int64_t &indentation);
  /// Forms the operator or delimiter token at \p start; false when
  /// \p start begins none.
  bool lexPunctuation(const char *start, int64_t indentation);
  void formToken(Token::Kind kind, const char *start, const char *end,
                 int64_t indentation);
  void checkIndentationPrefix(const char *tokenStart, int64_t indentation);
  void reportError(const char *loc, const llvm::Twine &message);
  void formErrorToken(const char *start, const char *end);

  void lexIdentifierOrKeyword(const char *start, int64_t indentation);
  void lexBacktickIdentifier(const char *start, int64_t indentation);
  void lexNumber(const char *start, int64_t indentation);
  void lexFloat(const char *start, int64_t indentation);
  void lexRadixDigits(const char *start, int64_t indentation, int radix,
                      const char *what);
  void lexString(const char *start, const char *quote, int64_t indentation);
  void lexTString(const char *start, int64_t indentation);

  /// The character at \p p, or NUL at and beyond the buffer end: the lexer
  /// never reads past its buffer, whether or not the buffer is terminated.
  char peek(const char *p) const { return p < getBufferEnd() ? *p : '\0'; }

  ParserSession &session;
  const char *bufferStart;
  size_t bufferSize;
  const char *curPtr;
  const char *indentPrefix = nullptr;
  size_t indentPrefixLength = 0;
  bool reportsErrors = true;
  int64_t declarationColumn = -1;
};

//===----------------------------------------------------------------------===//
// T-string scanning, shared with the expression parser's splitting of
// t-string tokens. Each works on a cursor advanced in place, up to \p end.
//===----------------------------------------------------------------------===//

/// Steps over the prefix of a t-string ("t", or "tr"/"rt" in any case);
/// true when it was raw.
bool skipTStringPrefix(const char *&cursor);
/// Three \p quote characters at the cursor, the third before \p end.
bool matchTripleQuote(const char *cursor, const char *end, char quote);
/// From after the opening quote(s) to just after the closing ones; on
/// failure the cursor stands at the line break that ended a single-quoted
/// t-string, or at \p end.
bool scanTStringBody(const char *&cursor, const char *end, char quote,
                     bool triple);
/// From an opening "{" to just after its matching "}".
bool skipTStringSubstitution(const char *&cursor, const char *end);

struct EscapeError {
  const char *loc;
  const char *message;
};
/// With the cursor at the "u" or "U" of a unicode escape, steps over its hex
/// digits; an error is placed at the escape's backslash.
std::optional<EscapeError> validateUnicodeEscape(const char *&cursor,
                                                 const char *end);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_LEXER_H
