//===- ExprParser.cpp - Operators, primaries and assignments --------------===//
//
// Precedence climbing over the binary operator table, prefix operators, the
// primary expressions and the postfix chain, parenthesised and star
// expressions, and expression statements with their assignments. There is
// no resynchronisation inside an expression: the first error fails it and
// the statement parser skips the rest of the statement.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/Parser.h"

#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;
using mlir::failure;
using mlir::LogicalResult;
using mlir::success;

//===----------------------------------------------------------------------===//
// Errors and expectations
//===----------------------------------------------------------------------===//

ParserDiagnostic Parser::emitError(llvm::SMLoc loc,
                                   const llvm::Twine &message) {
  ParserDiagnostic diagnostic = session->emitError(loc, message);
  // The diagnostic is still returned when silenced, so callers can go on streaming ranges and
  // notes into it without a check of their own.
  if (tok().is(Token::error))
    diagnostic.deactivate();
  return diagnostic;
}

// On a match the token is consumed; on a mismatch it stays current. loc is written in both cases,
// before the test, so after a failure it holds the position of the unexpected token.
LogicalResult Parser::expect(Token::Kind kind, const llvm::Twine &message,
                             llvm::SMLoc *loc) {
  if (loc)
    *loc = tok().getLoc();
  if (tok().is(kind)) {
    consume();
    return success();
  }
  // A missing token at the start of a line is missing at the end of the
  // unfinished line before it.
  llvm::SMLoc at = tok().getLoc();
  if (tok().startsLine())
    at = lexer->getPrevTokenEnd(at);
  ParserDiagnostic diagnostic = emitError(at, message);
  if (kind == Token::identifier && tok().isKeyword())
    diagnostic.attachNote(at) << "escape keyword '" << tok().spelling
                              << "' with backticks to use it as an identifier";
  return failure();
}

// Accepts a plain or backticked identifier and, with allowKeyword, a keyword too. The last call
// passes no loc because the position has been stored already.
LogicalResult Parser::expectIdentifier(const llvm::Twine &message,
                                       llvm::SMLoc *loc, bool allowKeyword) {
  if (loc)
    *loc = tok().getLoc();
  if (tok().is(Token::backtick_identifier) ||
      (allowKeyword && tok().isKeyword())) {
    consume();
    return success();
  }
  return expect(Token::identifier, message);
}

LogicalResult Parser::parseIdentifier(mlir::StringAttr &name,
                                      const llvm::Twine &message,
                                      llvm::SMLoc *loc, bool allowKeyword) {
  // The spelling has to be read before the token is consumed. After a failure name therefore holds
  // the text of the unexpected token, and only the returned result tells whether it is usable.
  name = mlir::StringAttr::get(session->getContext(), tok().spelling);
  return expectIdentifier(message, loc, allowKeyword);
}

// name is overwritten even when the answer is false. Backticked identifiers are not matched here,
// unlike in expectIdentifier.
bool Parser::parseOptionalIdentifier(mlir::StringAttr &name) {
  name = mlir::StringAttr::get(session->getContext(), tok().spelling);
  if (!tok().is(Token::identifier))
    return false;
  consume();
  return true;
}

// On success the identifier is consumed and the token of the given kind is current but not
// consumed. Otherwise the lexer is put back to where it was, though name may have changed.
bool Parser::parseIdentifierFollowedBy(mlir::StringAttr &name,
                                       Token::Kind kind) {
  LexerState saved = lexer->getState();
  if (parseOptionalIdentifier(name) && tok().is(kind))
    return true;
  lexer->restoreState(saved);
  return false;
}

// The depth lives in the session, so parsers made by withLineRule() count together with the one
// they came from. A depth equal to the limit is still accepted. The guard only reports; its owner
// must test failed() and return, or the recursion goes on.
NestingGuard::NestingGuard(Parser &parser)
    : session(parser.getSession()),
      tooDeep(++session.nestingDepth > kMaxNestingDepth) {
  if (tooDeep)
    parser.emitError(parser.tok().getLoc(),
                     llvm::Twine("nesting exceeds the limit of ") +
                         llvm::Twine(kMaxNestingDepth) +
                         " levels; split this code into smaller pieces");
}

// Unconditional, because the constructor also counts the level that it refuses.
NestingGuard::~NestingGuard() { --session.nestingDepth; }

// Gives back exactly what this counter added, so the session's total drops to its earlier value on
// an early return as well.
ChainedClauseCounter::~ChainedClauseCounter() {
  session.chainedClauses -= added;
}

bool ChainedClauseCounter::add(llvm::SMLoc loc) {
  // Counted before the limit is tested, so a refused clause is in added too and the destructor's
  // subtraction still balances.
  ++added;
  if (++session.chainedClauses <= kMaxChainedClauses)
    return true;
  session.emitError(loc, llvm::Twine("'elif' clauses nest deeper than the "
                                     "limit of ") +
                             llvm::Twine(kMaxChainedClauses) +
                             "; split this code into smaller pieces");
  return false;
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

LogicalResult Parser::parseCommaSeparatedList(
    llvm::function_ref<LogicalResult()> element,
    llvm::ArrayRef<Token::Kind> terminators, uint64_t limit, bool sensitive,
    llvm::SMLoc *firstComma) {
  // This parser serves only to decide whether a comma was the last token of the list. The elements
  // follow whatever line rule the callback's own parser has.
  Parser rule = withLineRule(limit, sensitive);
  bool sawComma = false;
  auto noteComma = [&] {
    // Only the first comma is recorded. With no comma at all the caller's location stays
    // untouched, and the callers that build tuples depend on that to tell `a` from `a,`.
    if (firstComma && !sawComma)
      *firstComma = tok().getLoc();
    sawComma = true;
    consume();
  };
  // The first element is mandatory, so callers must deal with an empty list before calling, as the
  // parsers for `[` and `(` do.
  if (failed(element()))
    return failure();
  while (tok().is(Token::comma)) {
    noteComma();
    // A comma may be trailing only before one of the terminators or where the construct ends. The
    // terminator is left for the caller to consume.
    if (llvm::is_contained(terminators, tok().kind) ||
        rule.endsConstruct(tok()))
      return success();
    if (failed(element()))
      return failure();
  }
  return success();
}

// The comma, not the number of elements, makes a tuple: `a` gives the node of `a`, `a,` a
// TupleExpr with one element and `a, b` one with two. The tuple is placed at its first comma.
LogicalResult Parser::parseExprList(ASTNode *&result,
                                    llvm::ArrayRef<Token::Kind> terminators,
                                    bool allowWalrus) {
  llvm::SmallVector<ASTNode *, 6> elements;
  llvm::SMLoc firstComma;
  if (failed(parseCommaSeparatedList(
          [&]() -> LogicalResult {
            ASTNode *element;
            if (failed(parseStarExpr(element, allowWalrus)))
              return failure();
            elements.push_back(element);
            return success();
          },
          terminators, indentLimit, lineSensitive, &firstComma)))
    return failure();
  if (!firstComma.isValid())
    result = elements.front();
  else
    result = create<TupleExpr>(firstComma, copy<ASTNode *>(elements));
  return success();
}

// Differs from parseExprList in two ways: the elements follow the given line rule instead of this
// parser's own, and they are parsed at precedence 3, which leaves `:=` unread.
LogicalResult Parser::parseExprTuple(ASTNode *&result, uint64_t limit,
                                     bool sensitive,
                                     llvm::ArrayRef<Token::Kind> terminators) {
  Parser inner = withLineRule(limit, sensitive);
  llvm::SmallVector<ASTNode *, 6> elements;
  llvm::SMLoc firstComma;
  if (failed(inner.parseCommaSeparatedList(
          [&]() -> LogicalResult {
            ASTNode *element;
            if (failed(inner.parseExpr(element, 3)))
              return failure();
            elements.push_back(element);
            return success();
          },
          terminators, limit, sensitive, &firstComma)))
    return failure();
  if (!firstComma.isValid())
    result = elements.front();
  else
    result = create<TupleExpr>(firstComma, copy<ASTNode *>(elements));
  return success();
}

//===----------------------------------------------------------------------===//
// Binary operators
//===----------------------------------------------------------------------===//

namespace {
// A higher precedence binds tighter. The binary operators use 2 to 16; the prefix operators in
// parseUnaryExpr are numbered on the same scale, so a change here can regroup them as well.
struct BinaryOperator {
  unsigned precedence = 0;
  ExprKind kind = ExprKind::Invalid;
  bool rightAssociative = false;
};
} // namespace

// No binary operator has precedence 8, so parsing at 8 means everything that binds tighter than a
// comparison.
static constexpr unsigned kComparisonPrecedence = 7;

/// The operator at the current token; precedence 0 for any other token.
/// `not` is an operator only before `in`, which takes one token of extra
/// look-ahead.
static BinaryOperator getBinaryOperator(Parser &parser) {
  switch (parser.tok().kind) {
  case Token::starstar:
    // One above the 15 of the prefix signs, which makes `-a ** b` mean `-(a ** b)`.
    return {16, ExprKind::Pow, true};
  case Token::star:
    return {14, ExprKind::Mul};
  case Token::slash:
    return {14, ExprKind::TrueDiv};
  case Token::slashslash:
    return {14, ExprKind::FloorDiv};
  case Token::percent:
    return {14, ExprKind::Mod};
  case Token::at:
    return {14, ExprKind::MatMul};
  case Token::plus:
    return {13, ExprKind::Add};
  case Token::minus:
    return {13, ExprKind::Sub};
  case Token::lessless:
    return {12, ExprKind::LShift};
  case Token::greatergreater:
    return {12, ExprKind::RShift};
  case Token::amp:
    return {11, ExprKind::And};
  case Token::caret:
    return {10, ExprKind::Xor};
  case Token::pipe:
    return {9, ExprKind::Or};
  case Token::less:
    return {kComparisonPrecedence, ExprKind::CmpLT};
  case Token::lessequal:
    return {kComparisonPrecedence, ExprKind::CmpLE};
  case Token::greater:
    return {kComparisonPrecedence, ExprKind::CmpGT};
  case Token::greaterequal:
    return {kComparisonPrecedence, ExprKind::CmpGE};
  case Token::exclaimequal:
    return {kComparisonPrecedence, ExprKind::CmpNE};
  case Token::equalequal:
    return {kComparisonPrecedence, ExprKind::CmpEQ};
  case Token::kw_in:
    return {kComparisonPrecedence, ExprKind::CmpIn};
  case Token::kw_is:
    return {kComparisonPrecedence, ExprKind::CmpIs};
  case Token::kw_not: {
    Lexer &lexer = parser.getLexer();
    // The look-ahead moves the shared lexer, so its state has to be restored on both outcomes;
    // consumeComparison later consumes the two tokens for real.
    LexerState saved = lexer.getState();
    lexer.lexToken();
    bool notIn = lexer.curToken.is(Token::kw_in);
    lexer.restoreState(saved);
    if (notIn)
      return {kComparisonPrecedence, ExprKind::CmpNotIn};
    // A `not` without `in` has precedence 0 and so ends the expression, as in `a not b`.
    return {};
  }
  case Token::kw_and:
    return {5, ExprKind::BoolAnd};
  case Token::kw_or:
    return {4, ExprKind::BoolOr};
  case Token::kw_if:
    // Right associative, so `a if b else c if d else e` groups as `a if b else (c if d else e)`.
    return {3, ExprKind::IfElse, true};
  case Token::colonequal:
    return {2, ExprKind::Walrus};
  default:
    return {};
  }
}

/// Consumes a comparison operator: `not in` and `is not` take two tokens.
static ExprKind consumeComparison(Parser &parser, ExprKind kind) {
  // getBinaryOperator offers `not` as a comparison only when `in` follows, which is why the second
  // token is consumed without a test. Call this only for an operator it has just returned.
  bool wasNot = parser.tok().is(Token::kw_not);
  parser.consume();
  if (wasNot) {
    parser.consume(); // `in`
    return ExprKind::CmpNotIn;
  }
  // `is` is decided by the token after it: `a is not b` is one CmpIsNot, not `a is (not b)`.
  if (kind == ExprKind::CmpIs && parser.tok().is(Token::kw_not)) {
    parser.consume();
    return ExprKind::CmpIsNot;
  }
  return kind;
}

// Parses one operand, then folds in operators of at least minPrecedence, each time making the
// result the new left side. Tighter operators are taken by the recursive call for the right side;
// looser ones stay unread for the caller.
LogicalResult Parser::parseExpr(ASTNode *&result, unsigned minPrecedence) {
  NestingGuard guard(*this);
  if (guard.failed())
    return failure();

  ASTNode *left;
  if (failed(parseUnaryExpr(left)))
    return failure();

  // For `a + b * c` the right side of `+` (13) is parsed at 14 and takes `b * c`. For `a - b - c`
  // it is also parsed at 14, stops at the second `-`, and the loop builds `(a - b) - c`. An
  // operator for which endsConstruct() holds is not consumed.
  for (BinaryOperator op = getBinaryOperator(*this);
       !endsConstruct(tok()) && op.precedence != 0 &&
       op.precedence >= minPrecedence;
       op = getBinaryOperator(*this)) {
    llvm::SMLoc opLoc = tok().getLoc();
    ExprKind kind = op.kind;
    if (op.precedence == kComparisonPrecedence) {
      kind = consumeComparison(*this, kind);
    } else {
      consume();
    }

    ASTNode *condition = nullptr;
    llvm::SMLoc elseLoc;
    if (kind == ExprKind::IfElse) {
      // Precedence 4 keeps a second `if` out of the condition, so the next token has to be the
      // `else` of this ternary.
      if (failed(parseExpr(condition, 4)))
        return failure();
      elseLoc = tok().getLoc();
      if (failed(expect(Token::kw_else, "expected 'else' clause in ternary; "
                                        "add 'else' and the false branch")))
        return failure();
    }

    ASTNode *right;
    // Parsing a right associative operator at its own precedence lets the right side take the same
    // operator again: `a ** b ** c` becomes `a ** (b ** c)`.
    if (failed(parseExpr(right, op.rightAssociative ? op.precedence
                                                    : op.precedence + 1)))
      return failure();

    if (op.precedence == kComparisonPrecedence) {
      // Consumes the whole run of comparisons at once, so even a single `a < b` becomes a
      // ChainedCmpExpr and not a BinOpExpr.
      if (failed(parseComparisonChain(left, right, kind, opLoc)))
        return failure();
    } else if (kind == ExprKind::IfElse) {
      left = create<IfElseExpr>(left, opLoc, condition, elseLoc, right);
    } else {
      left = create<BinOpExpr>(kind, left, opLoc, right);
    }
  }
  result = left;
  return success();
}

// left is both input and output: it comes in as the first operand and goes out as the chain. `a <
// b <= c` gives the operands a, b, c and the operators CmpLT, CmpLE, so there is always one
// operand more than operators. The node is placed at the first operator.
LogicalResult Parser::parseComparisonChain(ASTNode *&left, ASTNode *right,
                                           ExprKind kind, llvm::SMLoc loc) {
  llvm::SmallVector<ASTNode *, 6> operands{left, right};
  llvm::SmallVector<ExprKind, 6> operators{kind};
  while (!endsConstruct(tok())) {
    BinaryOperator op = getBinaryOperator(*this);
    if (op.precedence != kComparisonPrecedence)
      break;
    operators.push_back(consumeComparison(*this, op.kind));
    ASTNode *operand;
    // Precedence 9 is that of `|`, the loosest operator above the comparisons. The operand
    // therefore stops at the next comparison, which this loop then adds to the same chain.
    if (failed(parseExpr(operand, 9)))
      return failure();
    operands.push_back(operand);
  }
  left = create<ChainedCmpExpr>(copy<ASTNode *>(operands),
                                copy<ExprKind>(operators), loc);
  return success();
}

//===----------------------------------------------------------------------===//
// Prefix operators, primaries and the postfix chain
//===----------------------------------------------------------------------===//

ExprKind V::ZADO::getMagicFunctionKind(Token::Kind kind) {
  // Also serves as the test for these keywords: canStartExpression and parsePrimaryExpr both take
  // any result but Invalid as a match, so a keyword added here is picked up by both.
  switch (kind) {
  case Token::kw___get_mvalue_as_litref:
    return ExprKind::GetMValueAsLitRef;
  case Token::kw___get_litref_as_mvalue:
    return ExprKind::GetLitRefAsMValue;
  case Token::kw___get_address_as_uninit_lvalue:
    return ExprKind::GetAddressAsUninitLValue;
  case Token::kw___get_address_as_owned_value:
    return ExprKind::GetAddressAsOwned;
  case Token::kw_origin_of:
    return ExprKind::OriginOf;
  case Token::kw_type_of:
    return ExprKind::TypeOf;
  case Token::kw_conforms_to:
    return ExprKind::ConformsTo;
  case Token::kw___functions_in_module:
    return ExprKind::FunctionsInModule;
  case Token::kw___get_current_function_name:
    return ExprKind::GetCurrentFunctionName;
  case Token::kw___struct_field_ref:
    return ExprKind::StructFieldRef;
  default:
    return ExprKind::Invalid;
  }
}

/// Whether \p token can begin an expression (a primary or a prefix
/// operator): after such a token a `^` is an exclusive or.
static bool canStartExpression(const Token &token) {
  // Has to agree with what parseUnaryExpr and parsePrimaryExpr accept. A token missing here would
  // turn the `^` before it into a transfer. The signs count as starters, so `x^ - y` is read as `x
  // ^ (-y)`, while the period does not, so `x^.f` transfers first.
  switch (token.kind) {
  case Token::identifier:
  case Token::backtick_identifier:
  case Token::integer:
  case Token::floatliteral:
  case Token::string:
  case Token::tstring:
  case Token::kw_True:
  case Token::kw_False:
  case Token::kw_None:
  case Token::kw_Self:
  case Token::kw_underscore:
  case Token::ellipsis:
  case Token::l_paren:
  case Token::l_square:
  case Token::l_brace:
  case Token::kw_async:
  case Token::kw_def:
  case Token::kw_fn:
  case Token::kw_lambda:
  case Token::kw___is_run_in_comptime_interpreter:
  case Token::minus:
  case Token::plus:
  case Token::tilde:
  case Token::star:
  case Token::kw_not:
  case Token::kw_await:
  case Token::kw_var:
  case Token::kw_ref:
  case Token::kw_comptime:
    return true;
  default:
    return getMagicFunctionKind(token.kind) != ExprKind::Invalid;
  }
}

LogicalResult Parser::parseUnaryExpr(ASTNode *&result) {
  llvm::SMLoc loc = tok().getLoc();
  // An operand may continue on the next line at any column, but not in the
  // text of the next declaration (after «a +» at the end of a body).
  if (lineSensitive && lexer->isPastDeclaration(tok())) {
    emitError(lexer->getPrevTokenEnd(loc), "unexpected token in expression");
    return failure();
  }
  // The operand is parsed by parseExpr and takes its own postfix chain first, so `-a.b` negates
  // `a.b`. The precedence passed in sets how far the operand reaches.
  auto prefix = [&](ExprKind kind, unsigned precedence) -> LogicalResult {
    consume();
    ASTNode *operand;
    if (failed(parseExpr(operand, precedence)))
      return failure();
    result = create<UnaryOpExpr>(kind, loc, operand);
    return success();
  };

  LogicalResult parsed = success();
  switch (tok().kind) {
  case Token::minus:
    // 15 lies between multiplication (14) and power (16): `-a * b` is `(-a) * b`.
    parsed = prefix(ExprKind::Neg, 15);
    break;
  case Token::plus:
    parsed = prefix(ExprKind::Pos, 15);
    break;
  case Token::tilde:
    parsed = prefix(ExprKind::Invert, 15);
    break;
  case Token::star:
    // At 1 the operand takes in every binary operator, `:=` included. This applies to a star met
    // through parseExpr; parseStarExpr handles a leading star itself, with a narrower operand.
    parsed = prefix(ExprKind::Unpack, 1);
    break;
  case Token::kw_not:
    // 6 lies just below the comparisons and above `and`: `not a == b` negates the comparison, and
    // `not a and b` is `(not a) and b`.
    parsed = prefix(ExprKind::BoolNot, 6);
    break;
  case Token::kw_await:
    // 18 is above every binary operator, so only a postfix chain joins the operand: `await f(x) **
    // 2` is `(await f(x)) ** 2`.
    parsed = prefix(ExprKind::Await, 18);
    break;
  case Token::kw_var:
  case Token::kw_ref: {
    ExprKind kind =
        tok().is(Token::kw_var) ? ExprKind::VarPat : ExprKind::RefPat;
    consume();
    ASTNode *operand;
    // A list, so `var a, b` is one pattern over a tuple. Leaving out walrus also stops it before
    // `in`, which lets `for var x in y` work.
    if (failed(parseExprList(operand, {}, /*allowWalrus=*/false)))
      return failure();
    result = create<UnaryOpExpr>(kind, loc, operand);
    break;
  }
  case Token::kw_comptime: {
    consume();
    if (!tok().is(Token::l_paren)) {
      emitError(tok().getLoc(), "expected '(' after 'comptime'");
      return failure();
    }
    llvm::SMLoc lParen = tok().getLoc();
    consume();
    ASTNode *operand;
    if (failed(parseParenExpr(operand, lParen)))
      return failure();
    result = create<UnaryOpExpr>(ExprKind::Comptime, loc, operand);
    break;
  }
  case Token::kw_lambda:
    // Lambdas are rejected once parsed; nothing follows them.
    return parseLambda();
  default:
    parsed = parsePrimaryExpr(result);
    break;
  }
  if (failed(parsed))
    return failure();
  // Applies to prefix results as well, but their operand has already taken the calls, subscripts
  // and attributes that follow it.
  return parsePostfixChain(result);
}

LogicalResult Parser::parsePrimaryExpr(ASTNode *&result) {
  // A copy, because consume() replaces the current token while the branches below still read the
  // spelling and kind of this one.
  const Token token = tok();
  llvm::SMLoc loc = token.getLoc();
  switch (token.kind) {
  case Token::identifier:
  case Token::backtick_identifier:
    consume();
    result = create<DeclRefExpr>(token.spelling,
                                 token.is(Token::backtick_identifier));
    return success();
  case Token::integer:
    consume();
    result = create<IntLiteralExpr>(token.spelling);
    return success();
  case Token::floatliteral:
    consume();
    result = create<FloatLiteralExpr>(token.spelling);
    return success();
  case Token::string: {
    llvm::SmallVector<llvm::StringRef, 2> texts;
    do {
      texts.push_back(tok().spelling);
      consume();
    } while (tok().is(Token::string) && !endsConstruct(tok()));
    result = create<StringLiteralExpr>(copy<llvm::StringRef>(texts));
    return success();
  }
  case Token::tstring: {
    llvm::SmallVector<TStringPart, 4> parts;
    llvm::SMLoc end;
    do {
      Token piece = tok();
      // Overwritten for each piece, so the literal ends where its last piece does.
      end = piece.getEndLoc();
      consume();
      if (failed(parseTStringToken(piece, parts)))
        return failure();
    } while (tok().is(Token::tstring) && !endsConstruct(tok()));
    result = create<TStringLiteralExpr>(loc, end, copy<TStringPart>(parts));
    return success();
  }
  case Token::kw_True:
  case Token::kw_False:
    consume();
    result = create<BoolLiteralExpr>(loc, token.is(Token::kw_True));
    return success();
  case Token::kw_None:
  case Token::kw_Self:
  case Token::kw_underscore:
  case Token::ellipsis: {
    ExprKind kind = token.is(Token::kw_None)   ? ExprKind::NoneLiteral
                    : token.is(Token::kw_Self) ? ExprKind::SelfLiteral
                    : token.is(Token::ellipsis) ? ExprKind::EllipsisLiteral
                                                : ExprKind::DiscardLiteral;
    consume();
    result = create<SimpleLiteralExpr>(kind, loc);
    return success();
  }
  case Token::l_paren:
    consume();
    return parseParenExpr(result, loc);
  case Token::l_square:
    consume();
    return parseListLiteral(result, loc);
  case Token::l_brace:
    consume();
    return parseBraceLiteral(result, loc);
  case Token::kw_async:
  case Token::kw_def:
  case Token::kw_fn:
    // The keyword is deliberately not consumed: parseFunctionTypeExpr starts at it, as
    // parseMagicFunction does in the default branch.
    return parseFunctionTypeExpr(result);
  case Token::kw___is_run_in_comptime_interpreter:
    consume();
    // Written without an argument list, so the same location serves as both ends of the node.
    result = create<MagicFunctionExpr>(ExprKind::IsRunInComptimeInterpreter,
                                       loc, token.spelling,
                                       llvm::ArrayRef<ASTNode *>(), loc);
    return success();
  default:
    if (getMagicFunctionKind(token.kind) != ExprKind::Invalid)
      return parseMagicFunction(result);
    emitError(loc, "unexpected token in expression");
    return failure();
  }
}

// result is both input and output. Each step wraps the node built so far, so `a.b(c)[d]` is a
// subscript of a call of an attribute. Because endsConstruct() is tested first, a `(` or `[` that
// belongs to the next statement is not taken as a call or subscript.
LogicalResult Parser::parsePostfixChain(ASTNode *&result) {
  while (!endsConstruct(tok())) {
    llvm::SMLoc loc = tok().getLoc();
    switch (tok().kind) {
    case Token::l_paren:
      consume();
      if (failed(parseCallArguments(result, loc)))
        return failure();
      continue;
    case Token::l_square:
      consume();
      if (failed(parseSubscriptArguments(result, loc)))
        return failure();
      continue;
    case Token::period: {
      consume();
      Token name = tok();
      // Keywords are allowed as names after a period, as in `x.in`. A failure has been reported by
      // this call but does not fail the chain; the empty name still points at the token found in
      // place of the name.
      bool parsed = succeeded(expectIdentifier(
          "expected name in attribute reference", nullptr,
          /*allowKeyword=*/true));
      // A missing name leaves an empty one and parsing goes on.
      result = create<AttributeRefExpr>(
          parsed ? name.spelling : llvm::StringRef(name.spelling.data(), 0),
          parsed && name.is(Token::backtick_identifier), result, loc);
      continue;
    }
    case Token::caret: {
      // «x ^ y» is an exclusive or; «x^» before anything that cannot
      // start an operand is a transfer.
      LexerState saved = lexer->getState();
      consume();
      // The second test matters for `x^` at the end of a line: an identifier that starts the next
      // statement must not turn the transfer into an exclusive or.
      if (canStartExpression(tok()) && !endsConstruct(tok())) {
        // Puts the `^` back so that parseExpr finds it as a binary operator of precedence 10.
        lexer->restoreState(saved);
        return success();
      }
      result = create<UnaryOpExpr>(ExprKind::Transfer, loc, result);
      continue;
    }
    default:
      return success();
    }
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Parentheses, stars and assignments
//===----------------------------------------------------------------------===//

LogicalResult Parser::parseStarExpr(ASTNode *&result, bool allowWalrus) {
  if (tok().is(Token::star)) {
    llvm::SMLoc loc = tok().getLoc();
    consume();
    ASTNode *operand;
    // At 9 the operand takes `|` and anything tighter but no comparison: `*a | b` unpacks `a | b`.
    if (failed(parseExpr(operand, 9)))
      return failure();
    result = create<UnaryOpExpr>(ExprKind::Unpack, loc, operand);
    return success();
  }
  // The flag decides more than `:=`. At 8 the comparisons, `and`, `or` and the ternary are left
  // out too, which target lists need in order to stop before `in`.
  return parseExpr(result, allowWalrus ? 2 : 8);
}

LogicalResult Parser::parseStarExprAnyLine(ASTNode *&result) {
  // Only this one expression gets the relaxed line rule; the indent limit is kept, and this parser
  // itself stays as it was.
  Parser anyLine = withLineRule(indentLimit, false);
  return anyLine.parseStarExpr(result, /*allowWalrus=*/true);
}

// Runs with `(` already consumed. The parentheses are kept as a node: `(a)` is a ParenExpr over
// `a`, `(a,)` one over a tuple of one element, and `()` one over an empty tuple.
LogicalResult Parser::parseParenExpr(ASTNode *&result, llvm::SMLoc lParen) {
  ASTNode *inner;
  // Already the right position for `()`, where the current token is the closing one; otherwise
  // expect() overwrites it.
  llvm::SMLoc rParen = tok().getLoc();
  if (tok().is(Token::r_paren)) {
    consume();
    inner = create<TupleExpr>(lParen, llvm::ArrayRef<ASTNode *>());
  } else {
    if (failed(parseExprList(inner, {Token::r_paren}, /*allowWalrus=*/true)) ||
        failed(expect(Token::r_paren,
                      "expected ')' in parenthesized expression", &rParen)))
      return failure();
  }
  result = create<ParenExpr>(lParen, inner, rParen);
  return success();
}

/// The assignment operator at \p token, or Invalid.
static ExprKind getAssignmentKind(Token::Kind kind) {
  // Plain and compound assignments share one path in parseAssignment, which takes Invalid to mean
  // that the statement is just an expression.
  switch (kind) {
  case Token::equal:
    return ExprKind::Assign;
  case Token::plusequal:
    return ExprKind::IAdd;
  case Token::minusequal:
    return ExprKind::ISub;
  case Token::starequal:
    return ExprKind::IMul;
  case Token::atequal:
    return ExprKind::IMatMul;
  case Token::slashequal:
    return ExprKind::ITrueDiv;
  case Token::slashslashequal:
    return ExprKind::IFloorDiv;
  case Token::percentequal:
    return ExprKind::IMod;
  case Token::ampequal:
    return ExprKind::IAnd;
  case Token::pipeequal:
    return ExprKind::IOr;
  case Token::caretequal:
    return ExprKind::IXor;
  case Token::lesslessequal:
    return ExprKind::ILShift;
  case Token::greatergreaterequal:
    return ExprKind::IRShift;
  case Token::starstarequal:
    return ExprKind::IPow;
  default:
    return ExprKind::Invalid;
  }
}

// Recurses for the right side, so `a = b = 1` becomes `a = (b = 1)`. Each `=` of such a chain adds
// a nesting level, which the guard limits.
LogicalResult Parser::parseAssignment(ASTNode *&result) {
  NestingGuard guard(*this);
  if (guard.failed())
    return failure();

  ASTNode *left;
  // The terminators allow a trailing comma on the left: `a, = b` assigns to a tuple of one
  // element.
  if (failed(parseExprList(left, {Token::colon, Token::equal},
                           /*allowWalrus=*/true)))
    return failure();
  if (tok().is(Token::colon)) {
    llvm::SMLoc colon = tok().getLoc();
    consume();
    ASTNode *type;
    // At 3 the type stops before `=`. `a: Int = 1` thus becomes an assignment whose left side is a
    // TypePattern of `a` and `Int`.
    if (failed(parseExpr(type, 3)))
      return failure();
    left = create<BinOpExpr>(ExprKind::TypePattern, left, colon, type);
  }

  ExprKind kind = getAssignmentKind(tok().kind);
  if (kind == ExprKind::Invalid || endsConstruct(tok())) {
    result = left;
    return success();
  }
  llvm::SMLoc opLoc = tok().getLoc();
  consume();
  // Needed because parseUnaryExpr would accept an operand on the next line, and the following
  // statement could be swallowed as the value.
  if (endsConstruct(tok())) {
    emitError(opLoc, "'=' must be followed by an expression on the same line");
    return failure();
  }
  ASTNode *right;
  if (failed(parseAssignment(right)))
    return failure();
  result = create<BinOpExpr>(kind, left, opLoc, right);
  return success();
}

//===----------------------------------------------------------------------===//
// Entry points for statement parsers
//===----------------------------------------------------------------------===//

LogicalResult V::ZADO::parseExpression(ParserSession &session, Lexer &lexer,
                                       ASTNode *&result, uint64_t indentLimit,
                                       bool lineSensitive,
                                       unsigned minPrecedence) {
  // The parser is temporary but works on the caller's lexer, so the caller goes on at the first
  // token not consumed. After a failure the lexer is not moved back.
  Parser parser(session, lexer, indentLimit, lineSensitive);
  return parser.parseExpr(result, minPrecedence);
}

// Stops before `in` and before assignment operators, since without walrus the elements are parsed
// at precedence 8. Several targets come back as one TupleExpr.
LogicalResult V::ZADO::parseTargetList(ParserSession &session, Lexer &lexer,
                                       ASTNode *&result, uint64_t indentLimit,
                                       bool lineSensitive) {
  Parser parser(session, lexer, indentLimit, lineSensitive);
  return parser.parseExprList(result, {}, /*allowWalrus=*/false);
}

// Always line sensitive, unlike the two functions above, where the caller chooses. `a, b` comes
// back as one tuple, and a comma at the end of the construct is accepted.
LogicalResult V::ZADO::parseValueList(ParserSession &session, Lexer &lexer,
                                      ASTNode *&result, uint64_t indentLimit) {
  Parser parser(session, lexer, indentLimit, /*lineSensitive=*/true);
  return parser.parseExprList(result, {}, /*allowWalrus=*/true);
}
