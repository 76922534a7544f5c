//===- ComptimeStatements.cpp - `comptime` forms and older spellings ------===//
//
// `comptime` introduces compile-time `if`, `for`, `assert` and
// declarations. A declaration of one name is not evaluated where it stands:
// a placeholder is created and its text recorded, and the resolver parses it
// when the name is first needed. The spellings `alias`, `__comptime_assert`
// and `@parameter` before `if` and `for` are still accepted, with a warning
// and a fix-it to the current spelling.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

// Parses compile-time statements and sends the older spellings down the same paths after a
// warning. An entry function starts with the lexer on its keyword and passes control to a shared
// parser for the `if`, `for`, assert or declaration. A declaration of one name becomes a
// placeholder that keeps the lexer states at its start and end, while a list of targets is
// evaluated at once. The functions share one lexer, so each must leave it on the token that the
// next step reads.
bool StatementParser::parseComptimeStatement(StatementState &state) {
  llvm::SMLoc comptimeLoc = tok().getLoc();
  consume();
  switch (tok().kind) {
  case Token::kw_if: {
    checkComptimeDecorators(state, /*inFunctionBody=*/false,
                            /*withKeyword=*/true);
    // True here means the misplaced statement has been dealt with, so the rest of the `if` is not
    // parsed by this function.
    if (rejectComptimeOutsideFunction("if", comptimeLoc, state.column))
      return true;
    mlir::Location loc = session.getLoc(tok().getLoc());
    consume();
    return parseComptimeIf(loc, state.column);
  }
  case Token::kw_for: {
    checkComptimeDecorators(state, false, true);
    if (rejectComptimeOutsideFunction("for", comptimeLoc, state.column))
      return true;
    llvm::SMLoc forLoc;
    ASTNode *targets, *iterable;
    if (!parseForHead(state.column, forLoc, targets, iterable))
      return false;
    // Puts the builder's insertion point back on return, so statements after the loop are not
    // emitted wherever its body left the builder.
    mlir::OpBuilder::InsertionGuard guard(builder);
    return parseComptimeFor(state.column, forLoc, targets, iterable);
  }
  case Token::kw_assert:
    checkComptimeDecorators(state, false, true);
    consume();
    return parseComptimeAssert(state.column, comptimeLoc);
  default:
    break;
  }
  if (tok().isStatementKeyword() || tok().isDeclarationKeyword()) {
    emitError(tok().getLoc(), llvm::Twine("'comptime' cannot be used "
                                                  "with '") +
                                          tok().spelling + "'");
    return false;
  }
  // Outside a function the decorators are not checked here: they lie in the text recorded from
  // state.start, and the resolver applies them with the member.
  if (getDeclContext() == DeclContext::Function)
    checkComptimeDecorators(state, /*inFunctionBody=*/true,
                            /*withKeyword=*/false);
  return parseComptimeDeclaration(state.column, comptimeLoc, state.start);
}

bool StatementParser::parseAliasStatement(StatementState &state) {
  if (getDeclContext() == DeclContext::Function)
    rejectDecorators(state, /*inFunctionBody=*/true, /*quoteKeyword=*/true,
                     tok().spelling);
  llvm::SMLoc aliasLoc = tok().getLoc();
  consume();
  session.emitWarning(aliasLoc, "'alias' is deprecated; use 'comptime'")
      .addFixIt(FixIt::createTokenSubstitution(aliasLoc, "comptime"));
  // The recorded text keeps the old keyword, which is why the resolver accepts `alias` as well as
  // `comptime`.
  return parseComptimeDeclaration(state.column, aliasLoc, state.start);
}

bool StatementParser::parseComptimeAssertKeyword(StatementState &state) {
  rejectDecorators(state, false, true, tok().spelling);
  llvm::SMLoc keywordLoc = tok().getLoc();
  consume();
  session
      .emitWarning(keywordLoc,
                   "'__comptime_assert' is deprecated; use 'comptime assert'")
      .addFixIt(FixIt::createTokenSubstitution(keywordLoc, "comptime assert"));
  return parseComptimeAssert(state.column, keywordLoc);
}

// On entry the lexer is on `if` or `for`, while state.start still marks the first decorator. The
// keyword is read before the scan, which may move the lexer. Without `@parameter` the statement
// takes the ordinary runtime path.
bool StatementParser::parseDecoratedIfOrFor(StatementState &state) {
  llvm::StringRef keyword = tok().spelling;
  bool isIf = tok().is(Token::kw_if);
  bool parameter = scanParameterDecorator(state, /*reportOthers=*/true,
                                          /*restoreLexer=*/false, keyword);
  if (parameter) {
    llvm::SMLoc at = state.start.curToken.getLoc();
    // The replaced range ends just before the keyword, so `@parameter` on one line and `if x:` on
    // the next become `comptime if x:`.
    session
        .emitWarning(at, isIf ? "'@parameter if' is deprecated; use "
                                "'comptime if'"
                              : "'@parameter for' is deprecated; use "
                                "'comptime for'")
        .addFixIt(FixIt::createRangeReplacement(
            LocRange::makeCharRange(at, tok().getLoc()), "comptime "));
  }
  if (isIf) {
    mlir::Location loc = session.getLoc(tok().getLoc());
    Parser parser = makeParser(0, false);
    if (failed(parser.expect(Token::kw_if,
                             "expected 'if' token after decorators")))
      return false;
    if (parameter)
      return parseComptimeIf(loc, state.column);
    return parseIfStatement(state, loc);
  }
  llvm::SMLoc forLoc;
  ASTNode *targets, *iterable;
  if (!parseForHead(state.column, forLoc, targets, iterable))
    return false;
  mlir::OpBuilder::InsertionGuard guard(builder);
  if (parameter)
    return parseComptimeFor(state.column, forLoc, targets, iterable);
  return parseRuntimeFor(state.column, forLoc, targets, iterable);
}

/// A skipper predicate that only watches for `=`.
namespace {
struct EqualObserver {
  bool sawEqual = false;
  bool operator()(const Lexer &lexer) {
    if (lexer.curToken.is(Token::equal))
      sawEqual = true;
    // False never asks the skip to stop, so the observer cannot change where the statement ends.
    return false;
  }
};
} // namespace

bool StatementParser::parseComptimeDeclaration(int64_t column,
                                               llvm::SMLoc keywordLoc,
                                               const LexerState &start) {
  mlir::Location loc = session.getLoc(keywordLoc);
  // One token of lookahead picks the form, then the lexer goes back to the name. `N = 4`, `N: Int
  // = 4` and `N[...]` are single names; in `a, b = 1, 2` the comma follows `a`, so it is read as a
  // target list.
  bool singleName = false;
  if (tok().isIdentifier()) {
    LexerState atName = lexer.getState();
    consume();
    singleName = tok().isAny({Token::colon, Token::equal, Token::l_square});
    lexer.restoreState(atName);
  }

  if (singleName) {
    mlir::StringAttr name = builder.getStringAttr(tok().spelling);
    llvm::SMLoc nameLoc = tok().getLoc();
    (void)nameLoc;
    EqualObserver observer;
    bool inTrait = scope && scope->getContext() == DeclContext::Trait;
    // The lambda refers to the observer, so the flag set during the skip can be read below; a copy
    // would leave it false. Outside a trait the flag stays false, and the resolver reports a
    // missing value.
    if (inTrait)
      skipStatement(column, /*stopAtSemicolon=*/true,
                    [&](const Lexer &lexer) { return observer(lexer); });
    else
      skipStatement(column, /*stopAtSemicolon=*/true);
    // A doc string that follows belongs to the declaration's text.
    if (tok().is(Token::string))
      consume();
    // The operation carries the nested name when there is an enclosing declaration, while the
    // scope below registers the name as written.
    mlir::Operation *alias =
        createAliasDecl(builder, loc, decl ? decl->makeNestedName(name) : name,
                        observer.sawEqual);
    // The end state must be taken after the skip and the doc string, because the resolver later
    // parses the text between the two states.
    session.getDeclResolver().createDecl(alias, keywordLoc, name, scope,
                                         column, start, lexer.getState());
    return true;
  }

  // Several targets at once are evaluated where they stand.
  ASTNode *targets;
  if (failed(parseTargetList(session, lexer, targets,
                             static_cast<uint64_t>(column), true)))
    return false;
  if (!tok().is(Token::equal)) {
    emitError(keywordLoc, "expected '=' after comptime declaration");
    return false;
  }
  consume();
  // Members of structs and traits are resolved one at a time by name, so a group is refused there
  // before its value is parsed.
  DeclContext context = getDeclContext();
  if (context == DeclContext::Struct) {
    emitError(keywordLoc,
                      "'comptime' constants inside structs must be declared "
                      "separately; break this into individual declarations");
    return false;
  }
  if (context == DeclContext::Trait) {
    emitError(keywordLoc,
                      "a trait's associated types must be declared "
                      "separately; break this into individual declarations");
    return false;
  }
  ASTNode *value;
  if (failed(parseValueList(session, lexer, value,
                            static_cast<uint64_t>(column))))
    return false;
  return emitComptimeTargets(targets, value, loc);
}

bool StatementParser::parseComptimeAssert(int64_t column,
                                          llvm::SMLoc keywordLoc) {
  ASTNode *condition, *message = nullptr;
  if (failed(parseExpression(session, lexer, condition,
                             static_cast<uint64_t>(column), true, 3)))
    return false;
  if (tok().is(Token::comma)) {
    consume();
    if (failed(parseExpression(session, lexer, message,
                               static_cast<uint64_t>(column), true, 3)))
      return false;
  }
  // Tested only after the operands are parsed, so the whole statement has been consumed when the
  // error is reported and parsing can go on.
  if (getDeclContext() != DeclContext::Function) {
    emitError(keywordLoc, "'comptime assert' must be inside a "
                                  "function; move this into a function "
                                  "body");
    return true;
  }
  return emitComptimeAssert(condition, message, keywordLoc);
}
