//===- Lexer.cpp - Tokens of Zelk source ----------------------------------===//
//
// The lexer checks the form of every literal (and the escapes of plain
// strings) but computes no values; LiteralValues.cpp does that from the
// spelling. Every lexical error becomes a Token::error and lexing goes on
// after the offending text. A position is reported once per session however
// often its text is lexed again (declarations are re-lexed when they are
// resolved, look-aheads and decorator scans re-read the same lines).
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Lexer.h"

#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/MemoryBuffer.h"

#include <algorithm>
#include <cstring>

using namespace V;
using namespace V::ZADO;

/// The largest decimal exponent a floating-point literal may have. Literal
/// values are exact fractions: the exponent becomes a power of ten with that
/// many digits, so an unbounded one could exhaust memory. The bound is far
/// beyond the range of every floating-point type.
static constexpr uint64_t kMaxFloatLiteralExponent = 10000;

// Counts vertical tab and form feed as line breaks too. The string scanners are narrower: there
// only '\n' and '\r' end a single-line literal.
static bool isLineBreak(char c) {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
static bool isBlank(char c) { return c == ' ' || c == '\t'; }
static bool isQuote(char c) { return c == '\'' || c == '"'; }
static bool isOctDigit(char c) { return c >= '0' && c <= '7'; }
// Characters that, right after a run of digits, hand the literal over to lexFloat. A period is
// enough: "1.real" gives the float "1." and then the identifier "real".
static bool isFloatStart(char c) {
  return c == '.' || c == 'e' || c == 'E' || c == 'j' || c == 'J';
}

//===----------------------------------------------------------------------===//
// Token
//===----------------------------------------------------------------------===//

bool Token::isKeyword() const {
  // A range test on the enum, so the keyword kinds must stay contiguous, with these two as the
  // first and the last.
  return kind >= kw_underscore && kind <= kw___is_run_in_comptime_interpreter;
}

bool Token::isStatementKeyword() const {
  return isAny({kw_assert, kw_async, kw_await, kw_break, kw_case, kw_continue,
                kw_del, kw_elif, kw_else, kw_except, kw_finally, kw_global,
                kw_match, kw_nonlocal, kw_pass, kw_raise, kw_return, kw_try,
                kw_while, kw_with, kw_yield});
}

// kw_fn is included although the parser reports that spelling as removed, so 'fn' is classed in
// the same way as 'def'.
bool Token::isDeclarationKeyword() const {
  return isAny({kw_class, kw_def, kw_fn, kw_struct, kw_trait, kw_var});
}

llvm::StringRef Token::getKindName(Kind kind) {
  switch (kind) {
// Each kind expands to a case that returns its enumerator's name, for example "l_paren" for
// Token::l_paren.
#define TOK(NAME)                                                              \
  case NAME:                                                                   \
    return #NAME;
#include "ZADO/frontend/parse/TokenKinds.def"
  case NUM_TOKENS:
    break;
  }
  return "<invalid>";
}

// Compares the whole text, case-sensitively, so "define" stays an identifier although it starts
// with "def".
static Token::Kind getIdentifierKind(llvm::StringRef text) {
  return llvm::StringSwitch<Token::Kind>(text)
#define TOK_KEYWORD(NAME, SPELLING) .Case(SPELLING, Token::kw_##NAME)
#include "ZADO/frontend/parse/TokenKinds.def"
      .Default(Token::identifier);
}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

Lexer::Lexer(ParserSession &session, const llvm::MemoryBuffer &buffer)
    : Lexer(session, buffer.getBufferStart(), buffer.getBufferSize(),
            buffer.getBufferStart()) {}

// Lexes at once, so curToken holds a token as soon as construction ends.
Lexer::Lexer(ParserSession &session, const char *bufferStart,
             size_t bufferSize, const char *startPos)
    : session(session), bufferStart(bufferStart), bufferSize(bufferSize),
      curPtr(startPos) {
  lexToken();
}

// Resumes from a saved state that does not record its buffer, so the buffer is looked up in the
// source manager. If none is found, an empty buffer at the saved position is kept.
Lexer::Lexer(ParserSession &session, const LexerState &state)
    : session(session), bufferStart(state.curPtr), bufferSize(0),
      curPtr(state.curPtr) {
  llvm::SourceMgr &sourceMgr = session.sourceMgr;
  unsigned id = 0;
  // The token is tried before the position. After end of input curPtr is one past the buffer's end
  // and would not be found, while the eof token still points at the end itself, which the lookup
  // accepts.
  if (state.curToken.spelling.data())
    id = sourceMgr.FindBufferContainingLoc(state.curToken.getLoc());
  if (id == 0 && state.curPtr)
    id = sourceMgr.FindBufferContainingLoc(
        llvm::SMLoc::getFromPointer(state.curPtr));
  if (id != 0) {
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    bufferStart = buffer->getBufferStart();
    bufferSize = buffer->getBufferSize();
  }
  restoreState(state);
}

// Starts the constructor one past the end, where lexToken yields eof without reading any text.
// Only then are errors switched off and the real start position lexed.
Lexer Lexer::makeSilent(ParserSession &session, const char *bufferStart,
                        size_t bufferSize, const char *startPos) {
  // Constructing lexes the first token; keep that one quiet as well.
  Lexer lexer(session, bufferStart, bufferSize, bufferStart + bufferSize + 1);
  lexer.reportsErrors = false;
  lexer.curPtr = startPos;
  lexer.lexToken();
  return lexer;
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

ParserDiagnostic Lexer::emitError(llvm::SMLoc loc,
                                  const llvm::Twine &message) {
  ParserDiagnostic diagnostic = session.emitError(loc, message);
  formErrorToken(loc.getPointer(), curPtr);
  return diagnostic;
}

// A silent lexer returns before noteLexicalError is asked. If the two tests were swapped, a silent
// scan would mark the position as reported and the real lexer's message would be lost.
void Lexer::reportError(const char *loc, const llvm::Twine &message) {
  if (!reportsErrors || !session.noteLexicalError(loc))
    return;
  session.emitError(llvm::SMLoc::getFromPointer(loc), message);
}

// An end before the start gives an empty spelling, which can happen when emitError is called for a
// location beyond curPtr. curPtr is not moved here, so each lexing routine must set it past the
// offending text itself.
void Lexer::formErrorToken(const char *start, const char *end) {
  curToken.kind = Token::error;
  curToken.spelling = llvm::StringRef(start, end >= start ? end - start : 0);
  curToken.indentation = -1;
}

//===----------------------------------------------------------------------===//
// Line structure and dispatch
//===----------------------------------------------------------------------===//

void Lexer::lexToken() {
  const char *end = getBufferEnd();
  if (curPtr > end) {
    // After the end of input nothing further is read.
    curToken = Token{Token::eof, llvm::StringRef(end, 1), 0};
    return;
  }
  // Indentation is the number of characters before the first token of a line, and -1 for any other
  // token. The start of the buffer counts as a line start although no line break precedes it.
  lexFrom(curPtr == bufferStart ? 0 : -1);
}

// Moves curPtr to the next token's first character and returns true. False means that curToken is
// already formed, as eof or as an error, and that the caller must not lex further.
bool Lexer::skipTrivia(int64_t &indentation) {
  const char *end = getBufferEnd();
  while (true) {
    if (curPtr >= end) {
      curToken = Token{Token::eof, llvm::StringRef(end, 1), 0};
      // The remembered indentation is dropped, and curPtr is put beyond the end so that every
      // later lexToken call takes its early exit and gives eof again.
      indentPrefix = nullptr;
      indentPrefixLength = 0;
      curPtr = end + 1;
      return false;
    }
    const char *start = curPtr;
    switch (*start) {
    // A tab or a NUL inside the buffer counts as one character, just like a space. This keeps the
    // count equal to the distance in bytes from the line start, which checkIndentationPrefix
    // relies on.
    case ' ':
    case '\t':
    case '\0':
      if (indentation != -1)
        ++indentation;
      ++curPtr;
      continue;
    case '\n':
    case '\r':
    case '\v':
    case '\f':
      indentation = 0;
      ++curPtr;
      continue;
    case '#':
      while (curPtr < end && !isLineBreak(*curPtr))
        ++curPtr;
      // The line break is consumed with the comment, so the count restarts at the first character
      // of the next line. A comment that ends the input leaves curPtr at the end, and the next
      // round forms eof.
      if (curPtr < end)
        ++curPtr;
      indentation = 0;
      continue;
    case '\\': {
      // Blanks between the backslash and the line break are tolerated.
      const char *p = start + 1;
      while (isBlank(peek(p)))
        ++p;
      if (peek(p) == '\n') {
        curPtr = p + 1;
        // The next token continues the logical line, so it must not look like the first one of a
        // line. Blanks after the break are not counted either, since -1 stays as it is.
        indentation = -1;
        continue;
      }
      if (peek(p) == '\r') {
        curPtr = p + (peek(p + 1) == '\n' ? 2 : 1);
        indentation = -1;
        continue;
      }
      reportError(start, "encountered unexpected '\\'; use line "
                         "continuation at the end of lines");
      formErrorToken(start, p);
      curPtr = p;
      return false;
    }
    default:
      return true;
    }
  }
}

// Returns true once a token is formed. On false nothing has changed, and lexFrom goes on with the
// same character. A period is left to lexFrom, because it may also start a number or an ellipsis.
bool Lexer::lexPunctuation(const char *start, int64_t indentation) {
  char next = peek(start + 1);
  char next2 = next ? peek(start + 2) : '\0';
  auto punct = [&](Token::Kind kind, size_t length) {
    formToken(kind, start, start + length, indentation);
    return true;
  };
  // Chooses between an operator and its form with '='. Callers must rule out longer operators
  // first: for ">>=" the doubled character is tested before, which gives one token of length 3
  // instead of '>' and ">=".
  auto withEqual = [&](Token::Kind alone, Token::Kind equal) {
    return next == '=' ? punct(equal, 2) : punct(alone, 1);
  };
  switch (*start) {
  case '*':
    if (next == '*')
      return punct(next2 == '=' ? Token::starstarequal : Token::starstar,
                   next2 == '=' ? 3 : 2);
    return withEqual(Token::star, Token::starequal);
  case '/':
    if (next == '/')
      return punct(next2 == '=' ? Token::slashslashequal : Token::slashslash,
                   next2 == '=' ? 3 : 2);
    return withEqual(Token::slash, Token::slashequal);
  case '<':
    if (next == '<')
      return punct(next2 == '=' ? Token::lesslessequal : Token::lessless,
                   next2 == '=' ? 3 : 2);
    if (next == '>')
      return punct(Token::lessgreater, 2);
    return withEqual(Token::less, Token::lessequal);
  case '>':
    if (next == '>')
      return punct(next2 == '=' ? Token::greatergreaterequal
                                : Token::greatergreater,
                   next2 == '=' ? 3 : 2);
    return withEqual(Token::greater, Token::greaterequal);
  case '-':
    if (next == '>')
      return punct(Token::arrow, 2);
    return withEqual(Token::minus, Token::minusequal);
  case '%':
    return withEqual(Token::percent, Token::percentequal);
  case '&':
    return withEqual(Token::amp, Token::ampequal);
  case '+':
    return withEqual(Token::plus, Token::plusequal);
  case ':':
    return withEqual(Token::colon, Token::colonequal);
  case '=':
    return withEqual(Token::equal, Token::equalequal);
  case '@':
    return withEqual(Token::at, Token::atequal);
  case '^':
    return withEqual(Token::caret, Token::caretequal);
  case '|':
    return withEqual(Token::pipe, Token::pipeequal);
  case '(':
    return punct(Token::l_paren, 1);
  case ')':
    return punct(Token::r_paren, 1);
  case ',':
    return punct(Token::comma, 1);
  case ';':
    return punct(Token::semicolon, 1);
  case '[':
    return punct(Token::l_square, 1);
  case ']':
    return punct(Token::r_square, 1);
  case '{':
    return punct(Token::l_brace, 1);
  case '}':
    return punct(Token::r_brace, 1);
  case '~':
    return punct(Token::tilde, 1);
  case '!':
    // A lone '!' is no token: this yields false, and lexFrom reports the character as unexpected.
    return next == '=' && punct(Token::exclaimequal, 2);
  default:
    return false;
  }
}

// Forms exactly one token, or an error token, from the first character after blanks and comments,
// looking at most two characters further to choose the routine. Each path ends with curPtr past
// the text it used.
void Lexer::lexFrom(int64_t indentation) {
  if (!skipTrivia(indentation))
    return;
  const char *start = curPtr;
  if (lexPunctuation(start, indentation))
    return;
  char c = *start;
  char next = peek(start + 1);
  char next2 = next ? peek(start + 2) : '\0';
  switch (c) {
  case '.':
    if (llvm::isDigit(next))
      return lexNumber(start, indentation);
    if (next == '.' && next2 == '.')
      return formToken(Token::ellipsis, start, start + 3, indentation);
    return formToken(Token::period, start, start + 1, indentation);
  case '\'':
  case '"':
    return lexString(start, start, indentation);
  case '`':
    return lexBacktickIdentifier(start, indentation);
  case '_':
    return lexIdentifierOrKeyword(start, indentation);
  case 't':
  case 'T':
    // The prefix counts only if a quote follows directly, as in t"..." or tr"...". Otherwise the
    // letter begins an ordinary name such as "trim".
    if (isQuote(next) || ((next == 'r' || next == 'R') && isQuote(next2)))
      return lexTString(start, indentation);
    return lexIdentifierOrKeyword(start, indentation);
  case 'r':
  case 'R':
    // rt"..." is a t-string, so it is tested before the plain raw string, whose quote comes right
    // after the 'r'.
    if ((next == 't' || next == 'T') && isQuote(next2))
      return lexTString(start, indentation);
    if (isQuote(next))
      return lexString(start, start + 1, indentation);
    return lexIdentifierOrKeyword(start, indentation);
  default:
    if (llvm::isDigit(c))
      return lexNumber(start, indentation);
    if (llvm::isAlpha(c))
      return lexIdentifierOrKeyword(start, indentation);
    break;
  }
  // Editors that save UTF-8 with a byte-order mark put three such bytes in
  // front of the first line; one message says what they are.
  if (start == bufferStart &&
      llvm::StringRef(start, getBufferEnd() - start).starts_with("\xEF\xBB\xBF")) {
    reportError(start, "unexpected character: the file begins with a UTF-8 "
                       "byte-order mark, which Zelk source must not have; "
                       "save the file without it");
    formErrorToken(start, start + 3);
    curPtr = start + 3;
    return;
  }
  reportError(start, "unexpected character");
  formErrorToken(start, start + 1);
  // Skips one byte, so that lexing makes progress and goes on behind it.
  curPtr = start + 1;
}

// Every token that starts a line has its indentation checked here. A mismatch is only reported;
// the token stays valid and keeps its kind.
void Lexer::formToken(Token::Kind kind, const char *start, const char *end,
                      int64_t indentation) {
  curToken = Token{kind, llvm::StringRef(start, end - start), indentation};
  curPtr = end;
  if (indentation != -1)
    checkIndentationPrefix(start, indentation);
}

// Compares the blanks before this token with those of the previous line-starting token, over the
// shorter of the two lengths. A line "\tx" followed by "  y" compares one character, tab against
// space, and is reported. Deeper or shallower lines in the same style pass.
void Lexer::checkIndentationPrefix(const char *tokenStart,
                                   int64_t indentation) {
  const char *prefix = tokenStart - indentation;
  size_t length = static_cast<size_t>(indentation);
  size_t common = std::min(length, indentPrefixLength);
  if (common && std::memcmp(prefix, indentPrefix, common) != 0)
    reportError(tokenStart,
                "indentation must not mix tabs and spaces; select one style");
  // Replaces the remembered prefix after an error too. An unindented line stores length 0, so
  // nothing is compared on the next line, and a new block may choose its own style.
  indentPrefix = prefix;
  indentPrefixLength = length;
}

//===----------------------------------------------------------------------===//
// Identifiers
//===----------------------------------------------------------------------===//

void Lexer::lexIdentifierOrKeyword(const char *start, int64_t indentation) {
  const char *p = start + 1;
  for (char c = peek(p); llvm::isAlnum(c) || c == '_' || c == '$';
       c = peek(++p)) {
  }
  llvm::StringRef text(start, p - start);
  formToken(getIdentifierKind(text), start, p, indentation);
}

// Any character except a line break may stand between the backticks, and the name is not looked up
// as a keyword.
void Lexer::lexBacktickIdentifier(const char *start, int64_t indentation) {
  const char *end = getBufferEnd();
  const char *p = start + 1;
  while (p < end && *p != '`' && !isLineBreak(*p))
    ++p;
  if (p >= end || *p != '`') {
    reportError(start, "unterminated backtick identifier");
    const char *errorEnd = p < end ? p + 1 : end;
    formErrorToken(start, errorEnd);
    curPtr = errorEnd;
    return;
  }
  // Reported only: the token is still formed, with an empty spelling, so the parser goes on as
  // with any other name.
  if (p == start + 1)
    reportError(start, "backtick identifier must not be empty; add content "
                       "between the backticks");
  // The name excludes the backticks; the indentation rule sees the token
  // from its opening backtick.
  curToken = Token{Token::backtick_identifier,
                   llvm::StringRef(start + 1, p - start - 1), indentation};
  // curPtr must pass the closing backtick, or the next call would take it for the start of another
  // name. The spelling ends before it, which is why formToken is not used here.
  curPtr = p + 1;
  if (indentation != -1)
    checkIndentationPrefix(start, indentation);
}

//===----------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------===//

void Lexer::lexNumber(const char *start, int64_t indentation) {
  // Leaves an empty error token and resumes at the offending digit. For "012" the error is placed
  // at the '1', and "12" is then lexed as the next token. Only digits after the first character
  // are passed in, so lexing still advances.
  auto emptyError = [&](const char *at, const char *message) {
    reportError(at, message);
    formErrorToken(at, at);
    curPtr = at;
  };
  static const char *const leadingZeros =
      "decimal integer literals must not use leading zeros; add '0o' for "
      "octal literals";

  if (*start == '.')
    return lexFloat(start, indentation);
  if (*start != '0') {
    const char *p = start + 1;
    while (llvm::isDigit(peek(p)) || peek(p) == '_')
      ++p;
    if (isFloatStart(peek(p)))
      return lexFloat(start, indentation);
    return formToken(Token::integer, start, p, indentation);
  }

  char next = peek(start + 1);
  switch (next) {
  case 'b':
  case 'B':
    return lexRadixDigits(start, indentation, 2, "binary");
  case 'o':
  case 'O':
    return lexRadixDigits(start, indentation, 8, "octal");
  case 'x':
  case 'X':
    return lexRadixDigits(start, indentation, 16, "hex");
  case '0':
  case '_': {
    const char *p = start + 1;
    // Zeros and underscores alone are a valid integer, such as "00" or "0_0". Any other digit
    // after them is the leading-zero error, and that test comes before the float test, so "00.5"
    // is a float but "001.5" is rejected.
    while (peek(p) == '0' || peek(p) == '_')
      ++p;
    if (llvm::isDigit(peek(p)))
      return emptyError(p, leadingZeros);
    if (isFloatStart(peek(p)))
      return lexFloat(start, indentation);
    return formToken(Token::integer, start, p, indentation);
  }
  default:
    if (isFloatStart(next))
      return lexFloat(start, indentation);
    if (llvm::isDigit(next))
      return emptyError(start + 1, leadingZeros);
    return formToken(Token::integer, start, start + 1, indentation);
  }
}

// Expects a two-character prefix such as "0x" at start and takes digits of that radix mixed with
// underscores.
void Lexer::lexRadixDigits(const char *start, int64_t indentation, int radix,
                           const char *what) {
  auto isRadixDigit = [radix](char c) {
    if (radix == 2)
      return c == '0' || c == '1';
    if (radix == 8)
      return isOctDigit(c);
    return llvm::isHexDigit(c);
  };
  const char *p = start + 2;
  unsigned digits = 0;
  // Underscores are consumed but not counted, so "0x_F" has one digit and passes while "0x_" has
  // none and is an error.
  for (char c = peek(p); isRadixDigit(c) || c == '_'; c = peek(++p))
    digits += c != '_';
  if (digits == 0) {
    reportError(p, llvm::Twine("no digits specified for ") + what +
                       " literal");
    formErrorToken(p, p);
    curPtr = p;
    return;
  }
  formToken(Token::integer, start, p, indentation);
}

// Reads digits, then an optional fraction and an optional exponent. Digits may be missing on one
// side of the point, as in "1." and ".5"; lexFrom makes sure that a literal starting with '.' has
// a digit next.
void Lexer::lexFloat(const char *start, int64_t indentation) {
  const char *p = start;
  auto takeDigits = [&] {
    while (llvm::isDigit(peek(p)) || peek(p) == '_')
      ++p;
  };
  if (llvm::isDigit(*p))
    takeDigits();
  if (peek(p) == '.') {
    ++p;
    takeDigits();
  }
  if (peek(p) == 'e' || peek(p) == 'E') {
    const char *exponent = p + 1;
    if (peek(exponent) == '+' || peek(exponent) == '-')
      ++exponent;
    // The exponent must open with a digit, not an underscore. The digits read so far are given up,
    // and lexing resumes where the digit was expected.
    if (!llvm::isDigit(peek(exponent))) {
      reportError(exponent, "expected a digit after the exponent");
      formErrorToken(exponent, exponent);
      curPtr = exponent;
      return;
    }
    // The sign is already skipped, so the limit below applies to the size of the exponent
    // whichever its sign is.
    p = exponent;
    takeDigits();
    uint64_t value = 0;
    // Stops adding digits once the limit is passed, so a long exponent cannot overflow:
    // "1e99999999" goes 9, 99, 999, 9999, 99999 and stays there. The largest value reachable is
    // 100009. An exponent of 10000 is accepted and 10001 is not.
    for (char c : llvm::StringRef(exponent, p - exponent))
      if (c != '_' && value <= kMaxFloatLiteralExponent)
        value = value * 10 + (c - '0');
    if (value > kMaxFloatLiteralExponent) {
      reportError(exponent, llvm::Twine("floating-point literal exponent must "
                                        "not exceed ") +
                                llvm::Twine(kMaxFloatLiteralExponent));
      formErrorToken(start, p);
      curPtr = p;
      return;
    }
  }
  formToken(Token::floatliteral, start, p, indentation);
}

//===----------------------------------------------------------------------===//
// Strings
//===----------------------------------------------------------------------===//

std::optional<EscapeError> V::ZADO::validateUnicodeEscape(const char *&cursor,
                                                          const char *end) {
  const char *backslash = cursor - 1;
  bool eight = *cursor == 'U';
  unsigned wanted = eight ? 8 : 4;
  ++cursor;
  unsigned taken = 0;
  uint32_t value = 0;
  while (taken < wanted && cursor < end && llvm::isHexDigit(*cursor)) {
    value = value * 16 + llvm::hexDigitValue(*cursor);
    ++cursor;
    ++taken;
  }
  if (taken < wanted)
    return EscapeError{
        backslash,
        eight ? "invalid unicode escape sequence: \\U requires exactly eight "
                "hex digits"
              : "invalid unicode escape sequence: \\u requires exactly four "
                "hex digits"};
  // Can only be true for '\U', as four digits give at most 0xFFFF. "\U0010FFFF" passes and
  // "\U00110000" does not. Eight digits just fit the 32 bits of value.
  if (value > 0x10FFFF)
    return EscapeError{backslash, "unicode escape sequence out of range: "
                                  "value must not exceed U+10FFFF"};
  if (value >= 0xD800 && value <= 0xDFFF)
    return EscapeError{
        backslash,
        "unicode escape sequences do not support surrogate code points "
        "(U+D800 to U+DFFF); use '\\U' with the full code point (not a "
        "UTF-16 surrogate pair)"};
  return std::nullopt;
}

// Finds the closing quote of a plain or raw string. quote points at the opening quote, and a raw
// string is recognized by quote lying after start, where the 'r' is.
void Lexer::lexString(const char *start, const char *quote,
                      int64_t indentation) {
  const char *end = getBufferEnd();
  bool raw = quote != start;
  char q = *quote;
  const char *p = quote + 1;
  bool triple = false;
  if (peek(p) == q) {
    // Two quotes without a third are the empty string; three open a triple-quoted one.
    if (peek(p + 1) != q)
      return formToken(Token::string, start, p + 1, indentation);
    triple = true;
    p += 2;
  }
  const char *bodyStart = p;
  // A bad escape is remembered instead of ending the scan, because lexing must resume behind the
  // closing quote and not in the middle of the text. A later bad escape replaces an earlier one,
  // so a string gives at most one such message.
  std::optional<EscapeError> badEscape;

  auto unterminated = [&](const char *errorEnd) {
    reportError(start, "unterminated string");
    formErrorToken(start, errorEnd);
    curPtr = errorEnd;
  };

  while (true) {
    if (p >= end)
      return unterminated(end);
    char c = *p;
    if (c == q) {
      if (!triple) {
        ++p;
        break;
      }
      // Fewer than three quotes in a row are content of a triple-quoted string, as in """a"b""".
      if (peek(p + 1) == q && peek(p + 2) == q) {
        p += 3;
        break;
      }
      ++p;
      continue;
    }
    // The error token stops before the line break, so skipTrivia still sees it and the next line
    // gets its indentation.
    if (!triple && (c == '\n' || c == '\r'))
      return unterminated(p);
    if (c != '\\') {
      ++p;
      continue;
    }
    if (p + 1 >= end)
      return unterminated(end);
    char escaped = p[1];
    // In a raw string the backslash has no meaning of its own but still protects the next
    // character, so r"\"" is complete. A CR LF pair is taken whole; otherwise the LF left over
    // would end a single-line string.
    if (raw) {
      p += (escaped == '\r' && peek(p + 2) == '\n') ? 3 : 2;
      continue;
    }
    switch (escaped) {
    case '\n':
      p += 2;
      continue;
    case '\r':
      p += peek(p + 2) == '\n' ? 3 : 2;
      continue;
    case '\'':
    case '"':
    case '\\':
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
      p += 2;
      continue;
    case 'x': {
      p += 2;
      unsigned taken = 0;
      // Stops at the first character that is no hex digit and leaves it to the main loop. In "\x4"
      // the closing quote is therefore still found, and the error is reported afterwards.
      while (taken < 2 && llvm::isHexDigit(peek(p))) {
        ++p;
        ++taken;
      }
      if (taken < 2)
        badEscape = EscapeError{
            bodyStart,
            "invalid hex escape sequence: exactly two hex digits needed"};
      continue;
    }
    case 'u':
    case 'U': {
      const char *cursor = p + 1;
      if (std::optional<EscapeError> error =
              validateUnicodeEscape(cursor, end))
        badEscape = error;
      p = cursor;
      continue;
    }
    default:
      // An octal escape takes at most three digits: in "\1234" it covers "\123" and the 4 is
      // ordinary text.
      if (isOctDigit(escaped)) {
        p += 2;
        for (int extra = 0; extra < 2 && isOctDigit(peek(p)); ++extra)
          ++p;
        continue;
      }
      badEscape = EscapeError{p, "invalid escape sequence"};
      p += 2;
      continue;
    }
  }

  if (badEscape) {
    reportError(badEscape->loc, badEscape->message);
    // The error token runs from the reported position to behind the closing quote, so the string
    // yields no string token.
    formErrorToken(badEscape->loc, p);
    curPtr = p;
    return;
  }
  formToken(Token::string, start, p, indentation);
}

//===----------------------------------------------------------------------===//
// T-strings
//===----------------------------------------------------------------------===//

bool V::ZADO::skipTStringPrefix(const char *&cursor) {
  char first = llvm::toLower(cursor[0]);
  char second = first ? llvm::toLower(cursor[1]) : '\0';
  if ((first == 't' && second == 'r') || (first == 'r' && second == 't')) {
    cursor += 2;
    return true;
  }
  cursor += 1;
  return false;
}

bool V::ZADO::matchTripleQuote(const char *cursor, const char *end,
                               char quote) {
  // The bound is tested first, so fewer than three characters before end give false without being
  // read.
  return cursor + 2 < end && cursor[0] == quote && cursor[1] == quote &&
         cursor[2] == quote;
}

/// Steps over a backslash and the character it takes with it.
static void skipEscaped(const char *&cursor, const char *end) {
  // A backslash may be the last character, so the step is cut off at end and the cursor never
  // passes it.
  cursor = std::min(cursor + 2, end);
}

/// With the cursor at the quote of a string nested in a substitution, steps
/// past its closing quote(s); line breaks are allowed inside.
static bool skipNestedString(const char *&cursor, const char *end) {
  char quote = *cursor;
  // An empty "" needs no case of its own: it is not triple, one quote is skipped, and the loop
  // closes on the second.
  bool triple = matchTripleQuote(cursor, end, quote);
  cursor += triple ? 3 : 1;
  while (cursor < end) {
    char c = *cursor;
    if (c == '\\') {
      skipEscaped(cursor, end);
      continue;
    }
    if (c == quote) {
      if (!triple) {
        ++cursor;
        return true;
      }
      if (matchTripleQuote(cursor, end, quote)) {
        cursor += 3;
        return true;
      }
    }
    ++cursor;
  }
  return false;
}

namespace {
/// A scan of t-strings and their substitutions, which may hold t-strings in
/// turn. The nesting is kept on an explicit stack rather than by recursion,
/// so that no input can exhaust the stack.
class TStringScan {
public:
  explicit TStringScan(const char *end) : end(end) {}

  void enterBody(char quote, bool triple) {
    frames.push_back({true, quote, triple, 0});
  }
  // The count starts at 1 for the opening brace, which the caller has already passed.
  void enterSubstitution() { frames.push_back({false, 0, false, 1}); }
  /// Runs until every frame is closed (true) or the text fails to close.
  bool run(const char *&cursor);

private:
  // One open construct. quote and triple matter only for a body, braces only for a substitution.
  struct Frame {
    bool isBody;
    char quote;
    bool triple;
    unsigned braces;
  };
  bool stepBody(const char *&cursor, Frame &frame, bool &closed);
  bool stepSubstitution(const char *&cursor, Frame &frame, bool &closed);

  const char *end;
  llvm::SmallVector<Frame, 8> frames;
};
} // namespace

// At least one enter call must come first, since the top frame is read without a check. Each step
// either advances cursor or fails, so the loop ends. Running out of text with a frame still open
// returns false.
bool TStringScan::run(const char *&cursor) {
  while (cursor < end) {
    // Fetched anew in each round, because a step may push a frame and thereby move the storage.
    // For the same reason the steps must not use their frame after pushing.
    Frame &frame = frames.back();
    bool closed = false;
    bool ok = frame.isBody ? stepBody(cursor, frame, closed)
                           : stepSubstitution(cursor, frame, closed);
    if (!ok)
      return false;
    if (closed) {
      frames.pop_back();
      if (frames.empty())
        return true;
    }
  }
  return false;
}

// Reads one unit of literal text. Doubled braces stand for themselves: in "{{{x}}}" the first two
// are text, the third opens a substitution, the first '}' closes it and the last two are text
// again.
bool TStringScan::stepBody(const char *&cursor, Frame &frame, bool &closed) {
  char c = *cursor;
  bool doubled = cursor + 1 < end && cursor[1] == c;
  switch (c) {
  case '\\':
    skipEscaped(cursor, end);
    return true;
  case '{':
    if (doubled) {
      cursor += 2;
      return true;
    }
    ++cursor;
    enterSubstitution();
    return true;
  case '}':
    cursor += doubled ? 2 : 1;
    return true;
  case '\n':
  case '\r':
    // Fails with cursor still on the line break; lexTString uses this position to pick its
    // message.
    if (!frame.triple)
      return false;
    ++cursor;
    return true;
  default:
    if (c == frame.quote) {
      if (!frame.triple) {
        ++cursor;
        closed = true;
        return true;
      }
      if (matchTripleQuote(cursor, end, frame.quote)) {
        cursor += 3;
        closed = true;
        return true;
      }
    }
    ++cursor;
    return true;
  }
}

// Reads one unit of the embedded expression. Line breaks are accepted here even if the surrounding
// t-string is single-line.
bool TStringScan::stepSubstitution(const char *&cursor, Frame &frame,
                                   bool &closed) {
  auto at = [&](const char *p) { return p < end ? *p : '\0'; };
  char c = *cursor;
  char next = at(cursor + 1);
  char next2 = next ? at(cursor + 2) : '\0';
  if (c == '{') {
    // Braces of the expression itself are counted, so in "{ {1: 2} }" the count goes 1, 2, 1 and
    // only the last brace closes the substitution.
    ++frame.braces;
    ++cursor;
    return true;
  }
  if (c == '}') {
    ++cursor;
    if (frame.braces == 1)
      closed = true;
    else
      --frame.braces;
    return true;
  }
  if (c == '\\') {
    skipEscaped(cursor, end);
    return true;
  }
  // Strings are skipped whole, so a brace or quote inside them neither closes the substitution nor
  // ends the outer t-string.
  if (isQuote(c))
    return skipNestedString(cursor, end);
  bool isT = c == 't' || c == 'T', isR = c == 'r' || c == 'R';
  bool nextT = next == 't' || next == 'T', nextR = next == 'r' || next == 'R';
  // A nested t-string may hold substitutions of its own, so it becomes a new frame instead of
  // being skipped like a plain string.
  if ((isT && (isQuote(next) || (nextR && isQuote(next2)))) ||
      (isR && nextT && isQuote(next2))) {
    skipTStringPrefix(cursor);
    char quote = *cursor;
    bool triple = matchTripleQuote(cursor, end, quote);
    cursor += triple ? 3 : 1;
    enterBody(quote, triple);
    return true;
  }
  if (isR && isQuote(next)) {
    ++cursor;
    return skipNestedString(cursor, end);
  }
  ++cursor;
  return true;
}

// Expects cursor on the opening brace and, on success, leaves it behind the matching closing one.
bool V::ZADO::skipTStringSubstitution(const char *&cursor, const char *end) {
  TStringScan scan(end);
  ++cursor;
  scan.enterSubstitution();
  return scan.run(cursor);
}

// Expects cursor behind the opening quotes and, on success, leaves it behind the closing ones. On
// failure it stays where the scan stopped.
bool V::ZADO::scanTStringBody(const char *&cursor, const char *end,
                              char quote, bool triple) {
  TStringScan scan(end);
  scan.enterBody(quote, triple);
  return scan.run(cursor);
}

void Lexer::lexTString(const char *start, int64_t indentation) {
  const char *end = getBufferEnd();
  const char *p = start;
  // The raw flag is not needed: the scan lets a backslash protect the next character in both
  // kinds.
  skipTStringPrefix(p);
  char quote = *p;
  bool triple = matchTripleQuote(p, end, quote);
  p += triple ? 3 : 1;
  if (scanTStringBody(p, end, quote, triple))
    return formToken(Token::tstring, start, p, indentation);
  // A stop before the end on a line break can only come from a single-line body; the other
  // failures run to the end of the text.
  if (p < end && (*p == '\n' || *p == '\r'))
    reportError(start, "t-string cannot contain unescaped newline (use triple "
                       "quotes or escape as \\n)");
  else
    reportError(start, "unterminated t-string (missing closing quote)");
  formErrorToken(start, p);
  curPtr = p;
}

//===----------------------------------------------------------------------===//
// Positions
//===----------------------------------------------------------------------===//

llvm::SMLoc Lexer::getPrevTokenEnd(llvm::SMLoc loc) const {
  const char *pos = loc.getPointer();
  const char *end = getBufferEnd();
  if (pos < bufferStart || pos > end)
    return loc;
  const char *textEnd = pos;
  while (true) {
    llvm::StringRef text(bufferStart, textEnd - bufferStart);
    if (text.empty())
      return loc;
    // The searched text ends before the break found last time, so each round moves to an earlier
    // one and the loop ends.
    size_t lineBreak = text.find_last_of("\n\r");
    const char *from = lineBreak == llvm::StringRef::npos
                           ? bufferStart
                           : bufferStart + lineBreak + 1;
    Lexer lexer = makeSilent(session, bufferStart, bufferSize, from);
    // Blank and comment lines are skipped by the lexer, so its first token may already lie at or
    // after loc; that also means nothing precedes loc on this line.
    if (lexer.curToken.getLoc().getPointer() < pos &&
        !lexer.curToken.is(Token::eof)) {
      const char *lastEnd = lexer.curToken.getEndLoc().getPointer();
      while (true) {
        lexer.lexToken();
        if (lexer.curToken.is(Token::eof) ||
            lexer.curToken.getLoc().getPointer() >= pos)
          break;
        lastEnd = lexer.curToken.getEndLoc().getPointer();
      }
      return llvm::SMLoc::getFromPointer(lastEnd);
    }
    if (lineBreak == llvm::StringRef::npos)
      return loc;
    // Go on with the previous line: the text up to its line break.
    textEnd = bufferStart + lineBreak;
  }
}
