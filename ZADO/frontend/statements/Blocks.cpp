//===- Blocks.cpp - Blocks, token skipping, decorators and scopes ---------===//
//
// Where a block starts and ends and which column its statements share; the
// token skipper of error recovery; decorator lines; the doc string at the
// top of a body; and the lexical scopes of nested blocks.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/parse/LiteralValues.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

// `scope` starts out as the declaration itself. openScope later moves `scope` to nested scopes,
// while `decl` keeps naming the declaration whose body is parsed.
StatementParser::StatementParser(ParserSession &session, Lexer &lexer,
                                 DeclNode *decl, mlir::OpBuilder builder)
    : session(session), lexer(lexer), decl(decl), scope(decl),
      builder(builder) {}

//===----------------------------------------------------------------------===//
// Blocks
//===----------------------------------------------------------------------===//

bool StatementParser::parseBlock(int64_t ownerColumn) {
  // Blocks nest by recursion, so the depth guard is taken before a token is read. When it fails,
  // false goes up to the caller with nothing consumed here.
  Parser parser = makeParser(0, false);
  NestingGuard guard(parser);
  if (guard.failed())
    return false;

  // An empty block at the end of the input is accepted silently.
  if (tok().is(Token::eof))
    return true;
  // A body on the header's line: one statement group.
  if (!tok().startsLine())
    return parseStatement(/*sameLine=*/true, -1);

  // The first statement fixes the column for the whole block. With an owner at column 4 and a
  // first statement at 8, lines at 8 continue the block, a line at 6 or 4 ends it, and a line at
  // 12 is reported but still parsed.
  int64_t blockColumn = tok().indentation;
  if (blockColumn <= ownerColumn) {
    // Reported just after the header's last token, not at the next line. Returning true without
    // consuming leaves that line to the enclosing block as its own statement.
    emitError(lexer.getPrevTokenEnd(tok().getLoc()),
                      "body must not be empty; use 'pass' or check that the "
                      "lines below are indented");
    return true;
  }
  while (!tok().is(Token::eof)) {
    // A column of -1 marks a token that does not start a line, meaning the previous statement left
    // something behind it. There is no column to compare, so the block gives up.
    int64_t column = tok().indentation;
    if (column == -1) {
      emitError(tok().getLoc(),
                        "statements must start at the beginning of a line");
      return false;
    }
    if (column < blockColumn)
      return true;
    if (column > blockColumn)
      emitError(tok().getLoc(),
                        "statement indentation must match the rest of the "
                        "block; adjust to align");
    // The statement gets its own column, not the block's, so that a misaligned statement's nested
    // body is measured against where the statement really stands.
    if (!parseStatement(/*sameLine=*/false, column))
      return false;
  }
  return true;
}

// Skips tokens up to, but not including, the one that ends the statement; it may consume nothing
// if the current token already qualifies. Line starts, `stop` and semicolons count only outside
// brackets, so a bracketed expression spanning lines is skipped whole.
void StatementParser::skipStatement(
    int64_t limit, bool stopAtSemicolon,
    llvm::function_ref<bool(const Lexer &)> stop) {
  llvm::SmallVector<Token::Kind, 8> brackets;
  auto opener = [](Token::Kind closer) {
    switch (closer) {
    case Token::r_paren:
      return Token::l_paren;
    case Token::r_square:
      return Token::l_square;
    default:
      return Token::l_brace;
    }
  };
  while (!tok().is(Token::eof)) {
    if (brackets.empty()) {
      // Compared unsigned, so a limit of -1 becomes the largest value and any line start ends the
      // skip. With a limit of 4, a line at 4 or less stops it, while a line at 8 is passed over as
      // part of the statement.
      if (tok().startsLine() && static_cast<uint64_t>(tok().indentation) <=
                                    static_cast<uint64_t>(limit))
        return;
      if (stop && stop(lexer))
        return;
    }
    switch (tok().kind) {
    case Token::l_paren:
    case Token::l_square:
    case Token::l_brace:
      brackets.push_back(tok().kind);
      break;
    case Token::r_paren:
    case Token::r_square:
    case Token::r_brace:
      // A closer that does not match the innermost opener gives up on the
      // nesting altogether.
      if (!brackets.empty()) {
        // After `( [ )` the stack is empty, so the next suitable line start ends the skip instead
        // of the unclosed brackets swallowing the lines below.
        if (brackets.back() == opener(tok().kind))
          brackets.pop_back();
        else
          brackets.clear();
      }
      break;
    case Token::semicolon:
      if (stopAtSemicolon && brackets.empty())
        return;
      break;
    default:
      break;
    }
    consume();
  }
}

// Has the signature of skipStatement's `stop` callback. It looks at the current token alone, not
// its place on the line, so an `if` or `for` inside an expression matches too.
bool V::ZADO::isStatementStartKeyword(const Lexer &lexer) {
  return lexer.curToken.isAny(
      {Token::kw_alias, Token::kw_async, Token::kw_break, Token::kw_class,
       Token::kw_comptime, Token::kw_continue, Token::kw_def, Token::kw_fn,
       Token::kw_for, Token::kw_from, Token::kw_if, Token::kw_import,
       Token::kw_pass, Token::kw_raise, Token::kw_return, Token::kw_struct,
       Token::kw_try, Token::kw_var, Token::kw_while, Token::kw_with,
       Token::kw___mlir_region});
}

//===----------------------------------------------------------------------===//
// Decorators
//===----------------------------------------------------------------------===//

llvm::SmallVector<Decorator, 2> V::ZADO::parseDecorators(Parser &parser,
                                                         int64_t limit) {
  llvm::SmallVector<Decorator, 2> decorators;
  // Built without a declaration because it serves only for skipStatement, which works on the
  // lexer's tokens and touches neither scope nor builder.
  StatementParser skipper(parser.getSession(), parser.getLexer(), nullptr,
                          mlir::OpBuilder(parser.getSession().getContext()));
  auto skip = [&] { skipper.skipStatement(limit, false); };
  while (parser.tok().is(Token::at)) {
    parser.consume();
    // An `@` that ends its line: the statement dispatcher, which reads every
    // decorator line first, has reported it.
    if (parser.tok().startsLine() || parser.tok().is(Token::eof))
      continue;
    // Taken after the `@` and before the expression, so restoring it puts the lexer back at the
    // start of this decorator's expression.
    LexerState state = parser.getLexer().getState();
    ASTNode *expr;
    if (failed(parseExpression(parser.getSession(), parser.getLexer(), expr,
                               static_cast<uint64_t>(limit),
                               /*lineSensitive=*/true, 3))) {
      skip();
      break;
    }
    decorators.push_back({expr, state});
    const Token &next = parser.tok();
    // The decorator is already recorded and is kept despite the error. With a limit of 4, another
    // token on the same line or a next line at column 8 is reported; a next line at 4 is fine. The
    // skip then stops at such a line, where a further `@` continues the loop.
    if (!next.is(Token::eof) &&
        (!next.startsLine() ||
         static_cast<uint64_t>(next.indentation) >
             static_cast<uint64_t>(limit))) {
      parser.emitError(next.getLoc(), "unexpected tokens after decorator, "
                                      "each need to be on their own line");
      skip();
    }
  }
  // The decorator nearest the declaration comes first: `@a` above `@b` yields b, then a.
  std::reverse(decorators.begin(), decorators.end());
  return decorators;
}

llvm::SmallVector<Decorator, 2> V::ZADO::parseDeclDecorators(Parser &parser,
                                                             DeclNode *decl) {
  return parseDecorators(parser, decl->getLineLimit());
}

//===----------------------------------------------------------------------===//
// Doc strings, bodies and scopes
//===----------------------------------------------------------------------===//

void StatementParser::readDocString(DeclNode *node) {
  if (!tok().is(Token::string))
    return;
  // Telling a doc string from an expression needs the token after it, so the state is saved to
  // undo the lookahead.
  LexerState saved = lexer.getState();
  Token string = tok();
  consume();
  // A string followed by more on its line is an expression statement.
  if (!tok().startsLine() && !tok().is(Token::eof)) {
    lexer.restoreState(saved);
    return;
  }
  // The string stays consumed even when there is no operation to attach it to.
  if (!node || !node->getOp())
    return;
  setDeclDocString(node->getOp(), stringLiteralValue(string.spelling),
                   session.getLocation(llvm::SMLoc::getFromPointer(
                       getStringBodyStart(string.spelling))));
}

bool V::ZADO::parseDeclBody(Parser &parser, DeclNode *decl) {
  mlir::Operation *op = decl->getOp();
  mlir::OpBuilder builder(op->getContext());
  mlir::Block &body = op->getRegion(0).front();
  // The default for bodies without an end operation: new operations are appended.
  builder.setInsertionPointToEnd(&body);
  // A function's statements go in front of the operation that ends its
  // body, which is marked resolved from now on.
  if (decl->getContext() == DeclContext::Function && !body.empty())
    if (auto end = llvm::dyn_cast<LIT::EndFnOp>(body.back())) {
      builder.setInsertionPoint(end);
      end.removeUnresolvedAttr();
    }
  // The builder is passed by value, so its insertion point has to be settled before this.
  StatementParser statements(parser.getSession(), parser.getLexer(), decl,
                             builder);
  // Must precede parseBlock, which would otherwise parse the string as a statement.
  statements.readDocString(decl);
  return statements.parseBlock(decl->getLineLimit());
}

// Does nothing when no debug scope was pushed, and clearing the builder makes a second call
// harmless.
void DebugScopeSlot::pop() {
  if (builder)
    builder->popScope();
  builder = nullptr;
}

// Opens a name scope under the current one and, when debug info is on and the position is a file
// location, a lexical block as well. The caller must save `scope` beforehand, restore it
// afterwards and pop the returned slot.
DebugScopeSlot StatementParser::openScope(llvm::SMLoc fallback) {
  DebugScopeSlot slot;
  llvm::SMLoc loc = tok().getLoc();
  if (DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo()) {
    mlir::Location location = session.getLocation(loc);
    // Positions outside every source file come out at line 0.
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(location);
        fileLoc && fileLoc.getLine() == 0 && fallback.isValid())
      location = session.getLocation(fallback);
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(location)) {
      DebugInfo::DIFileAttr file =
          debugInfo->getFile(fileLoc.getFilename().getValue(), "");
      debugInfo->pushScope(debugInfo->getLexicalBlock(
          file, fileLoc.getLine(), fileLoc.getColumn()));
      slot.builder = debugInfo;
    }
  }
  scope = session.getDeclResolver().createResolvedDecl(nullptr, {}, {}, loc,
                                                       scope);
  return slot;
}

bool StatementParser::parseNestedBlock(int64_t column) {
  return parseBlockUnderConstraints({}, column);
}

// The constraints are attached to the new scope before its statements are parsed, and leave with
// it once `outer` is restored.
bool StatementParser::parseBlockUnderConstraints(
    llvm::ArrayRef<mlir::Attribute> constraints, int64_t column,
    bool distinct) {
  DeclNode *outer = scope;
  DebugScopeSlot debugScope = openScope();
  if (!constraints.empty()) {
    if (distinct)
      scope->addDistinctDependencies(constraints);
    else
      scope->addUniqueDependencies(constraints);
  }
  // The result is held rather than returned at once, so that both scopes are closed on failure
  // too.
  bool parsed = parseBlock(column);
  scope = outer;
  debugScope.pop();
  return parsed;
}
