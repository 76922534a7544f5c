//===- ControlFlow.cpp - if, while, for, try and with statements ----------===//
//
// The compound statements of function bodies: their heads, clause placement
// and bodies, each body in a lexical scope of its own. A clause keyword
// belongs to the statement when it is not the first token of its line, or
// starts a line at or right of the statement's column.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/StatementParser.h"

#include "ZADO/frontend/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Only looks at the token, so a clause keyword that fails the test stays current and an enclosing
// statement can claim it. For an `if` at column 4, an `else` starting its line at indentation 4
// belongs to it, while one at 0 does not. Both sides are compared as unsigned, so a negative
// column would become a huge limit.
bool StatementParser::clauseBelongsTo(int64_t column) const {
  return !tok().startsLine() || static_cast<uint64_t>(tok().indentation) >=
                                    static_cast<uint64_t>(column);
}

// Expects the current token to be an `else` the caller has already matched with clauseBelongsTo,
// and drops it unchecked. A false result means that the colon or the block failed.
bool StatementParser::parseElseClause(int64_t column, const char *message) {
  consume();
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, message)))
    return false;
  return parseNestedBlock(column);
}

//===----------------------------------------------------------------------===//
// Conditionals
//===----------------------------------------------------------------------===//

bool StatementParser::parseIfStatement(StatementState &state,
                                       mlir::Location loc) {
  // The condition is parsed at once, so `if` must already have been consumed, unlike in
  // parseWhileStatement, which drops its own keyword.
  int64_t column = state.column;
  uint64_t limit = static_cast<uint64_t>(column);
  Parser parser = makeParser(0, false);
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition, limit, true, 2)))
    return false;
  reportNoExpressionEmitter(condition->getLoc());
  if (failed(parser.expect(Token::colon, "expected ':' after 'if' expression")))
    return false;
  // Each round parses the block of the condition just read, so an `if` with two `elif` clauses
  // goes round three times. The loop leaves the token it stopped at current for the `else` test
  // below; as that test comes after the loop, no `elif` is accepted behind an `else`.
  while (true) {
    if (!parseNestedBlock(column))
      return false;
    if (!tok().is(Token::kw_elif) || !clauseBelongsTo(column))
      break;
    consume();
    if (failed(parseExpression(session, lexer, condition, limit, true, 2)) ||
        failed(parser.expect(Token::colon,
                             "expected ':' after 'elif' expression")))
      return false;
  }
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

// Accepts the same clauses as parseIfStatement and likewise starts behind the keyword. The first
// block is parsed ahead of the loop, so here a round covers a whole `elif` clause, from keyword to
// block.
bool StatementParser::parseComptimeIf(mlir::Location loc, int64_t column) {
  uint64_t limit = static_cast<uint64_t>(column);
  Parser parser = makeParser(0, false);
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition, limit, true, 2)))
    return false;
  reportNoExpressionEmitter(condition->getLoc());
  if (failed(parser.expect(Token::colon, "expected ':' after 'if' expression")))
    return false;
  if (!parseNestedBlock(column))
    return false;
  while (tok().is(Token::kw_elif) && clauseBelongsTo(column)) {
    consume();
    if (failed(parseExpression(session, lexer, condition, limit,
                               /*lineSensitive=*/false, 2)) ||
        failed(parser.expect(Token::colon,
                             "expected ':' after 'elif' expression")) ||
        !parseNestedBlock(column))
      return false;
  }
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

bool StatementParser::parseWhileStatement(StatementState &state) {
  int64_t column = state.column;
  consume();
  ASTNode *condition;
  if (failed(parseExpression(session, lexer, condition,
                             static_cast<uint64_t>(column), true, 2)))
    return false;
  reportNoExpressionEmitter(condition->getLoc());
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after expression")) ||
      !parseNestedBlock(column))
    return false;
  // The `else` is optional: without one that belongs here the loop still succeeds, and the current
  // token is left for the caller.
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

// The chain stops at the first part that fails, so on false \p targets and \p iterable may never
// have been set and must not be read. The location is taken before the keyword is consumed,
// because tok() then moves on.
bool StatementParser::parseForHead(int64_t column, llvm::SMLoc &forLoc,
                                   ASTNode *&targets, ASTNode *&iterable) {
  forLoc = tok().getLoc();
  consume();
  Parser parser = makeParser(0, false);
  return succeeded(parseTargetList(session, lexer, targets,
                                   static_cast<uint64_t>(column), true)) &&
         succeeded(parser.expect(Token::kw_in,
                                 "expected 'in' after target identifier")) &&
         succeeded(parseExpression(session, lexer, iterable,
                                   static_cast<uint64_t>(column), false, 3)) &&
         succeeded(parser.expect(Token::colon,
                                 "expected ':' after expression"));
}

bool StatementParser::parseForStatement(StatementState &state, bool comptime) {
  llvm::SMLoc forLoc;
  ASTNode *targets, *iterable;
  if (!parseForHead(state.column, forLoc, targets, iterable))
    return false;
  // Puts the builder's insertion point back on return, whichever loop parser runs and whether or
  // not it succeeds.
  mlir::OpBuilder::InsertionGuard guard(builder);
  if (comptime)
    return parseComptimeFor(state.column, forLoc, targets, iterable);
  return parseRuntimeFor(state.column, forLoc, targets, iterable);
}

bool StatementParser::parseRuntimeFor(int64_t column, llvm::SMLoc forLoc,
                                      ASTNode *targets, ASTNode *iterable) {
  reportNoExpressionEmitter(iterable->getLoc());
  if (!parseNestedBlock(column))
    return false;
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

bool StatementParser::parseComptimeFor(int64_t column, llvm::SMLoc forLoc,
                                       ASTNode *targets, ASTNode *iterable) {
  reportNoExpressionEmitter(iterable->getLoc());
  if (!parseNestedBlock(column))
    return false;
  if (tok().is(Token::kw_else) && clauseBelongsTo(column))
    return parseElseClause(column, "expected ':' after else");
  return true;
}

//===----------------------------------------------------------------------===//
// try, except, else, finally
//===----------------------------------------------------------------------===//

bool StatementParser::parseTryStatement(StatementState &state) {
  int64_t column = state.column;
  llvm::SMLoc tryLoc = tok().getLoc();
  consume();
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after 'try'")))
    return false;
  reportNoExpressionEmitter(tryLoc);
  if (!parseNestedBlock(column))
    return false;

  // A `try` needs at least one of `except` and `finally`. With `finally` directly behind the body
  // the handler part is skipped; otherwise the flag is set again once the handler and its `else`
  // are parsed. An `else` without an `except` therefore ends in the error below.
  bool finally = tok().is(Token::kw_finally);
  if (!finally) {
    if (!tok().is(Token::kw_except)) {
      session.emitError(tok().getLoc(), "expected 'except' or 'finally' block");
      return false;
    }
    consume();
    if (!tok().is(Token::colon)) {
      ASTNode *target;
      if (failed(parseTargetList(session, lexer, target,
                                 static_cast<uint64_t>(column), true)))
        return false;
      // The error binds a plain name or `_`.
      auto *name = llvm::dyn_cast<DeclRefExpr>(target);
      // A bad target is reported without returning, so the handler's block is still parsed. The
      // name is null for anything but a DeclRefExpr and is tested before isQuoted is read.
      bool discard = target->getKind() == ExprKind::DiscardLiteral;
      if (!discard && (!name || name->isQuoted))
        session.emitError(target->getLoc(),
                          "expected a name or '_' to bind the error to")
            << target->getSourceRange();
    }
    if (failed(parser.expect(Token::colon, "expected ':' after 'except'")) ||
        !parseNestedBlock(column))
      return false;
    if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
        !parseElseClause(column, "expected ':' after 'else'"))
      return false;
    finally = tok().is(Token::kw_finally);
  }
  if (!finally)
    return true;
  consume();
  if (failed(parser.expect(Token::colon, "expected ':' after 'finally'")))
    return false;
  return parseNestedBlock(column);
}

//===----------------------------------------------------------------------===//
// with
//===----------------------------------------------------------------------===//

bool StatementParser::parseWithStatement(StatementState &state) {
  reportNoExpressionEmitter(tok().getLoc());
  consume();
  return parseWithItem(state.column);
}

// Parses one item and calls itself after a comma, so the innermost call parses the block. For
// `with a, b as c:` the outer call reads `a`, opens a scope and recurses; the inner one reads `b`,
// its target `c`, the colon and the block. Each call holds its NestingGuard until then, so a long
// item list counts as deep nesting.
bool StatementParser::parseWithItem(int64_t column) {
  Parser parser = makeParser(0, false);
  NestingGuard guard(parser);
  if (guard.failed())
    return false;
  uint64_t limit = static_cast<uint64_t>(column);
  ASTNode *manager, *target = nullptr;
  if (failed(parseExpression(session, lexer, manager, limit,
                             /*lineSensitive=*/false, 3)))
    return false;
  if (tok().is(Token::kw_as)) {
    consume();
    if (failed(parseExpression(session, lexer, target, limit, true, 8)))
      return false;
  }
  if (tok().is(Token::colon)) {
    consume();
    return parseNestedBlock(column);
  }
  if (tok().is(Token::comma)) {
    consume();
    // The scope is put back before the result is returned, so a failed item does not leave later
    // parsing in the inner scope.
    DeclNode *outer = scope;
    DebugScopeSlot debugScope = openScope();
    bool parsed = parseWithItem(column);
    scope = outer;
    debugScope.pop();
    return parsed;
  }
  // When the unexpected token starts a line, the error moves back to the end of the token before
  // it, where the colon or comma was due.
  llvm::SMLoc at = tok().getLoc();
  if (tok().startsLine())
    at = lexer.getPrevTokenEnd(at);
  parser.emitError(at, "expected ':' or ',' after 'with' expression");
  return false;
}
