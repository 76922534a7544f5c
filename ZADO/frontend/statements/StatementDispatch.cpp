//===- StatementDispatch.cpp - One statement, by its leading keyword ------===//
//
// The dispatcher skips decorators (declarations parse them again when they
// are resolved), applies the own-line, decorator and function-context
// checks, hands the statement to its family and takes further statements
// that follow on the line after `;`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/CrashTrace.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Each turn of the loop parses one statement, so `a; b` takes two turns, the second with
// `sameLine` set. False is returned only when `dispatch` fails; decorator errors reported here
// still give true.
bool StatementParser::parseStatement(bool sameLine, int64_t column) {
  while (true) {
    // The lexer state is saved before any decorator is skipped, so that later checks can rewind
    // and read the decorators again. A new state per turn keeps `decorated` and `compound` from
    // leaking into the next statement.
    StatementState state{sameLine, column, lexer.getState()};
    {
      ParserCrashTraceEntry trace(tok().getLoc(), "parsing statement",
                                  session);
      bool endedByDecorators = false;
      while (tok().is(Token::at)) {
        llvm::SMLoc at = tok().getLoc();
        consume();
        // An `@` that ends its line is no decorator. It is reported here,
        // once: the parsers that read a declaration's decorators again pass
        // over it.
        if (tok().startsLine() || tok().is(Token::eof)) {
          emitError(at, "found stray '@'; '@' must be followed by a "
                        "decorator name");
          // A smaller indentation means the enclosing block has ended, so there is no statement
          // left to dispatch. Otherwise the next line is tried as another decorator or as the
          // statement itself.
          if (tok().is(Token::eof) ||
              static_cast<uint64_t>(tok().indentation) <
                  static_cast<uint64_t>(column)) {
            endedByDecorators = true;
            break;
          }
          continue;
        }
        // Skipping stops at a keyword that can start a statement, so for `@foo fn bar()` the
        // current token becomes `fn`, still on the decorator's line. The next test reports that
        // and skips the statement too.
        skipStatement(column, /*stopAtSemicolon=*/false,
                      isStatementStartKeyword);
        llvm::SMLoc start = state.start.curToken.getLoc();
        if (!tok().startsLine() && isStatementStartKeyword(lexer)) {
          emitError(start, "decorators must be on their own line; "
                                   "add a newline after the decorator");
          skipStatement(column, /*stopAtSemicolon=*/false);
          endedByDecorators = true;
          break;
        }
        if (tok().startsLine() && static_cast<uint64_t>(tok().indentation) <
                                      static_cast<uint64_t>(column)) {
          emitError(start, "decorator must be followed by a "
                                   "definition on the next line; remove any "
                                   "blank lines between them");
          endedByDecorators = true;
          break;
        }
        // With stacked decorators the flag is set only after the last one, when the token that
        // follows is no longer `@`.
        if (!tok().is(Token::at))
          state.decorated = true;
      }
      if (!endedByDecorators && !dispatch(state))
        return false;
    }

    // A compound statement must have its line to itself, so a `;` found after one is not taken as
    // a separator here.
    if (state.compound || !tok().is(Token::semicolon))
      return true;
    consume();
    // A trailing `;` is allowed: if the next token starts a line, it belongs to the caller's next
    // statement.
    if (tok().startsLine())
      return true;
    sameLine = true;
  }
}

// True also covers statements that were reported and skipped. Cases that call `requireOwnLine`
// mark the statement compound.
bool StatementParser::dispatch(StatementState &state) {
  DeclContext context = getDeclContext();
  switch (tok().kind) {
  case Token::kw_pass:
  case Token::ellipsis:
    consume();
    return true;
  case Token::kw_alias:
    return parseAliasStatement(state);
  case Token::kw_def:
  case Token::kw_fn:
  case Token::kw_async:
    requireOwnLine(state);
    return parseFunctionDeclaration(state);
  case Token::kw_class:
    requireOwnLine(state);
    return parseClass(state);
  case Token::kw_comptime:
    return parseComptimeStatement(state);
  case Token::kw___comptime_assert:
    return parseComptimeAssertKeyword(state);
  case Token::kw_for:
  case Token::kw_if:
    requireOwnLine(state);
    // This must follow `requireOwnLine`, which reads the keyword's text and position, because a
    // rejected statement is consumed whole.
    if (rejectOutsideFunction(state.column))
      return true;
    if (state.decorated)
      return parseDecoratedIfOrFor(state);
    if (tok().is(Token::kw_if)) {
      // The location is taken before the keyword is consumed, since `parseIfStatement` starts
      // after `if`. `parseForStatement` is entered with `for` still current.
      mlir::Location loc = session.getLoc(tok().getLoc());
      consume();
      return parseIfStatement(state, loc);
    }
    return parseForStatement(state, /*comptime=*/false);
  case Token::kw_from:
    return parseFromImport(state);
  case Token::kw_import:
    return parseImport(state);
  case Token::kw_assert:
  case Token::kw_break:
  case Token::kw_continue:
  case Token::kw_raise:
  case Token::kw_return:
    return parseSimpleStatement(state);
  case Token::kw_struct:
  case Token::kw_trait:
  case Token::kw___extension:
    requireOwnLine(state);
    return parseTypeDeclaration(state);
  case Token::kw_try:
  case Token::kw_while:
  case Token::kw_with: {
    requireOwnLine(state);
    // This only reports, so parsing goes on with the keyword still current for the tests below.
    rejectDecorators(state, false, true, tok().spelling);
    if (rejectOutsideFunction(state.column))
      return true;
    if (tok().is(Token::kw_try))
      return parseTryStatement(state);
    if (tok().is(Token::kw_while))
      return parseWhileStatement(state);
    return parseWithStatement(state);
  }
  case Token::kw_var:
    // Only directly in a function is `var` parsed as an expression statement; every other context,
    // a region included, takes the declaration path.
    if (context == DeclContext::Function)
      return parseExpressionStatement(state);
    return parseVarDeclaration(state);
  case Token::kw___mlir_region:
    requireOwnLine(state);
    rejectDecorators(state, false, true, tok().spelling);
    return parseRegionDeclaration(state);
  default:
    return parseExpressionStatement(state);
  }
}
