//===- TStrings.cpp - Splitting t-string tokens ---------------------------===//
//
// The lexer delivers a t-string as one token after checking that its quotes
// and braces balance. Here its text is split into literal pieces and
// interpolations; each interpolation is parsed by the ordinary expression
// parser on the same lexer, restarted inside the string and put back after.
// Escapes of literal pieces are decoded later by the emitter; only unicode
// escapes are checked here, as the lexer leaves t-string escapes alone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Parser.h"

#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;

LogicalResult
Parser::parseTStringToken(const Token &token,
                          llvm::SmallVectorImpl<TStringPart> &parts) {
  const char *cursor = token.spelling.begin();
  const char *tokenEnd = token.spelling.end();
  bool raw = skipTStringPrefix(cursor);
  char quote = *cursor;
  bool triple = matchTripleQuote(cursor, tokenEnd, quote);
  unsigned quotes = triple ? 3 : 1;
  cursor += quotes;
  const char *end = tokenEnd - quotes;

  const char *segment = cursor;
  auto appendLiteral = [&](const char *upTo) {
    if (upTo > segment)
      parts.push_back(
          TStringPart::literal(llvm::StringRef(segment, upTo - segment), raw));
  };

  const char *p = cursor;
  while (p < end) {
    char c = *p;
    char next = p + 1 < end ? p[1] : '\0';
    if (c == '\\') {
      if (raw || next == '\\') {
        p += next == '\\' ? 2 : 1;
        continue;
      }
      if (next == 'u' || next == 'U') {
        const char *escape = p + 1;
        if (std::optional<EscapeError> error =
                validateUnicodeEscape(escape, end)) {
          emitError(llvm::SMLoc::getFromPointer(error->loc), error->message);
          return failure();
        }
        p = escape;
        continue;
      }
      // Any other escape is decoded later; only the backslash is skipped,
      // so «\{» is a backslash before an interpolation.
      ++p;
      continue;
    }
    if ((c == '{' || c == '}') && next == c) {
      p += 2;
      continue;
    }
    if (c != '{') {
      ++p;
      continue;
    }

    // An interpolation.
    appendLiteral(p);
    llvm::SMLoc braceLoc = llvm::SMLoc::getFromPointer(p);
    const char *close = p;
    if (!skipTStringSubstitution(close, end)) {
      emitError(braceLoc, "unmatched '{' in t-string; add '}' to close the "
                          "expression or use '{{' for a literal brace");
      return failure();
    }
    if (next == '}') {
      emitError(braceLoc, "t-string expression must not be empty; add an "
                          "expression or remove these braces");
      return failure();
    }

    LexerState saved = lexer->getState();
    lexer->restartAt(p + 1);
    ASTNode *expr;
    bool parsed = succeeded(parseExpr(expr, 3));
    if (parsed && !tok().is(Token::r_brace)) {
      emitError(tok().getLoc(),
                tok().is(Token::colon)
                    ? "format specifiers are not supported in t-strings; "
                      "format the value manually before interpolating"
                    : "expected '}' to close t-string expression");
      parsed = false;
    }
    lexer->restoreState(saved);
    if (!parsed)
      return failure();
    parts.push_back(TStringPart::interpolation(expr));
    p = close;
    segment = close;
  }
  appendLiteral(end);
  return success();
}
