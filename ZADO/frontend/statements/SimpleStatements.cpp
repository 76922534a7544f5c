//===- SimpleStatements.cpp - One-line statements and expressions ---------===//
//
// `pass`, `break`, `continue`, `assert`, `return` and `raise`, and every
// statement that starts with no statement keyword: an expression, an
// assignment or an annotated target. Outside function bodies the statements
// that need one are reported; inside them they are emitted.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

/// Whether an operand follows a keyword at \p column: the next token is on
/// the same line (and is not a `;` separating a further statement) or on a
/// line indented deeper.
static bool hasOperand(const Token &next, int64_t column) {
  if (next.is(Token::semicolon))
    return false;
  return !next.startsLine() || static_cast<uint64_t>(next.indentation) >
                                   static_cast<uint64_t>(column);
}

bool StatementParser::parseSimpleStatement(StatementState &state) {
  Token keyword = tok();
  rejectDecorators(state, false, true, keyword.spelling);
  llvm::SMLoc loc = keyword.getLoc();
  consume();
  bool inFunction = getDeclContext() == DeclContext::Function;
  uint64_t limit = static_cast<uint64_t>(state.column);

  switch (keyword.kind) {
  case Token::kw_break:
  case Token::kw_continue:
    // Whether a loop encloses the statement is checked when it is lowered.
    createLoopMarker(builder, session.getLoc(loc),
                     keyword.is(Token::kw_break));
    return true;

  case Token::kw_assert: {
    if (!inFunction) {
      // One error for the whole statement: its operands are skipped.
      emitError(loc, "'assert' must be inside a function; move this "
                             "into a function body");
      skipStatement(state.column, /*stopAtSemicolon=*/true);
      return true;
    }
    ASTNode *condition, *message = nullptr;
    if (failed(parseExpression(session, lexer, condition, limit, true, 3)))
      return false;
    if (tok().is(Token::comma)) {
      consume();
      if (failed(parseExpression(session, lexer, message, limit, true, 3)))
        return false;
    }
    return emitAssert(condition, message, loc);
  }

  case Token::kw_return: {
    ASTNode *operand = nullptr;
    if (hasOperand(tok(), state.column)) {
      Parser parser = makeParser(limit, true);
      if (failed(parser.parseExprTuple(operand, limit, true, {})))
        return false;
    }
    if (!inFunction) {
      emitError(loc, "'return' must be inside a function; move this "
                             "into a function body");
      return true;
    }
    return emitReturn(operand, loc);
  }

  default: { // raise
    ASTNode *operand = nullptr;
    if (hasOperand(tok(), state.column) &&
        failed(parseExpression(session, lexer, operand, limit, true, 3)))
      return false;
    return emitRaise(operand, loc);
  }
  }
}

bool StatementParser::parseExpressionStatement(StatementState &state) {
  if (tok().is(Token::kw_var))
    rejectDecorators(state, /*inFunctionBody=*/true, /*quoteKeyword=*/true,
                     tok().spelling);
  else
    rejectDecorators(state, false, false, "");
  llvm::SMLoc first = tok().getLoc();
  ASTNode *expr;
  if (failed(parseAssignment(expr, state.column)))
    return false;

  const char *misplaced = nullptr;
  switch (getDeclContext()) {
  case DeclContext::Function:
  case DeclContext::Region:
    return emitExpressionStatement(expr, first);
  case DeclContext::FileModule:
    misplaced = "expressions must not appear at file scope; move this into "
                "a function body";
    break;
  case DeclContext::Struct:
    misplaced = "bare expressions must not appear within structs; use 'var' "
                "for a field or move this into a method body";
    break;
  case DeclContext::Trait:
    misplaced = "bare expressions must not appear within traits; use "
                "'comptime' for an associated type or move this into a "
                "method body";
    break;
  case DeclContext::Extension:
    misplaced = "bare expressions must not appear within extensions; move "
                "this into a method body";
    break;
  default:
    emitError(expr->getLoc(), "bare expression must not appear here; "
                                      "move this into a function body")
        << expr->getSourceRange();
    return true;
  }
  emitError(first, misplaced);
  return true;
}

mlir::LogicalResult StatementParser::parseAssignment(ASTNode *&result,
                                                     int64_t column) {
  Parser parser = makeParser(static_cast<uint64_t>(column), true);
  return parser.parseAssignment(result);
}
