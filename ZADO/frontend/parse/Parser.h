//===- Parser.h - The expression parser -------------------------*- C++ -*-===//
//
// Parses expressions into syntax-tree nodes; it resolves nothing and emits
// nothing. A Parser is a small value copied freely: nested constructs make
// modified copies (argument lists clear the line rule, comprehension targets
// drop the indentation limit). Every copy shares the lexer of the buffer,
// whose current token is the single token of look-ahead.
//
// The line rule decides where an expression ends: in line-sensitive mode a
// token that starts a line at or left of the indentation limit (the column
// of the statement) ends the construct; a line indented deeper continues it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARSER_H
#define ZADO_FRONTEND_PARSER_H

#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace V::ZADO {

class ParserSession;

/// Expressions, brackets and blocks nested deeper than this are reported
/// instead of exhausting the stack.
constexpr unsigned kMaxNestingDepth = 256;

/// Once lowered, each `elif` nests the rest of its chain one region deeper,
/// so the clauses of the chains around a point are bounded too: a longer
/// chain would exhaust the stack of the passes that walk the regions.
constexpr unsigned kMaxChainedClauses = 4096;

class Parser {
public:
  Parser(ParserSession &session, Lexer &lexer, uint64_t indentLimit = 0,
         bool lineSensitive = false)
      : session(&session), lexer(&lexer), indentLimit(indentLimit),
        lineSensitive(lineSensitive) {}

  ParserSession &getSession() const { return *session; }
  Lexer &getLexer() const { return *lexer; }
  const Token &tok() const { return lexer->curToken; }
  void consume() { lexer->lexToken(); }

  /// The line rule at \p token.
  bool endsConstruct(const Token &token) const {
    return lineSensitive && token.indentation != -1 &&
           static_cast<uint64_t>(token.indentation) <= indentLimit;
  }
  Parser withLineRule(uint64_t limit, bool sensitive) const {
    Parser copy = *this;
    copy.indentLimit = limit;
    copy.lineSensitive = sensitive;
    return copy;
  }

  //===--------------------------------------------------------------------===//
  // Errors and expectations
  //===--------------------------------------------------------------------===//

  /// An error that stays silent while the current token is the lexer's
  /// error token (the lexer has reported it).
  ParserDiagnostic emitError(llvm::SMLoc loc, const llvm::Twine &message);
  /// Consumes a token of \p kind, else reports \p message at the current
  /// token, or at the end of the previous line when the current token starts
  /// a line.
  mlir::LogicalResult expect(Token::Kind kind, const llvm::Twine &message,
                             llvm::SMLoc *loc = nullptr);
  mlir::LogicalResult expectIdentifier(const llvm::Twine &message,
                                       llvm::SMLoc *loc = nullptr,
                                       bool allowKeyword = false);
  mlir::LogicalResult parseIdentifier(mlir::StringAttr &name,
                                      const llvm::Twine &message,
                                      llvm::SMLoc *loc = nullptr,
                                      bool allowKeyword = false);
  /// Consumes a plain identifier; nothing and no message otherwise.
  bool parseOptionalIdentifier(mlir::StringAttr &name);
  /// An identifier followed by a token of \p kind (left current); the lexer
  /// is restored when they are not there.
  bool parseIdentifierFollowedBy(mlir::StringAttr &name, Token::Kind kind);

  //===--------------------------------------------------------------------===//
  // Lists and expressions
  //===--------------------------------------------------------------------===//

  /// Elements separated by commas; a trailing comma is allowed before a
  /// terminator or at a line end the line rule ends at. The terminator is
  /// left current.
  mlir::LogicalResult
  parseCommaSeparatedList(llvm::function_ref<mlir::LogicalResult()> element,
                          llvm::ArrayRef<Token::Kind> terminators,
                          uint64_t indentLimit, bool lineSensitive,
                          llvm::SMLoc *firstComma = nullptr);
  /// Star expressions separated by commas; a tuple when a comma was seen.
  mlir::LogicalResult parseExprList(ASTNode *&result,
                                    llvm::ArrayRef<Token::Kind> terminators,
                                    bool allowWalrus);
  mlir::LogicalResult parseExprTuple(ASTNode *&result, uint64_t indentLimit,
                                     bool lineSensitive,
                                     llvm::ArrayRef<Token::Kind> terminators);
  /// Precedence climbing from \p minPrecedence (at least 1).
  mlir::LogicalResult parseExpr(ASTNode *&result, unsigned minPrecedence);
  mlir::LogicalResult parseUnaryExpr(ASTNode *&result);
  mlir::LogicalResult parseStarExpr(ASTNode *&result, bool allowWalrus);
  mlir::LogicalResult parseStarExprAnyLine(ASTNode *&result);
  /// After the `(` at \p lParen was consumed.
  mlir::LogicalResult parseParenExpr(ASTNode *&result, llvm::SMLoc lParen);

  /// Call arguments after the consumed `(`; \p callee becomes the call.
  mlir::LogicalResult parseCallArguments(ASTNode *&callee, llvm::SMLoc lParen);
  /// Subscript arguments after the consumed `[`.
  mlir::LogicalResult parseSubscriptArguments(ASTNode *&base,
                                              llvm::SMLoc lSquare);
  mlir::LogicalResult parseMagicFunction(ASTNode *&result);
  /// Order and uniqueness of arguments; "parameter" is the word of
  /// subscripts.
  mlir::LogicalResult checkArguments(llvm::ArrayRef<CallArgument> arguments,
                                     bool isCall);

  mlir::LogicalResult parseListLiteral(ASTNode *&result, llvm::SMLoc lSquare);
  mlir::LogicalResult parseBraceLiteral(ASTNode *&result, llvm::SMLoc lBrace);
  mlir::LogicalResult parseComprehensionClauses(ASTNode *&result,
                                                ExprKind kind,
                                                llvm::SMLoc open,
                                                ASTNode *element,
                                                ASTNode *value);

  /// Splits a t-string token into its pieces.
  mlir::LogicalResult parseTStringToken(const Token &token,
                                        llvm::SmallVectorImpl<TStringPart> &parts);

  mlir::LogicalResult parseFunctionTypeExpr(ASTNode *&result);
  /// Lambdas are parsed and then rejected.
  mlir::LogicalResult parseLambda();
  /// An optional `[` origins `]` after `ref`.
  mlir::LogicalResult parseRefOriginSpecifier(ASTNode *&result);

  /// An expression statement or an assignment; assignments chain to the
  /// right.
  mlir::LogicalResult parseAssignment(ASTNode *&result);

  /// Allocates a node in the session's arena.
  template <typename T, typename... Args> T *create(Args &&...args);
  template <typename T> llvm::ArrayRef<T> copy(llvm::ArrayRef<T> elements);

  ParserSession *session;
  Lexer *lexer;
  uint64_t indentLimit;
  bool lineSensitive;

private:
  mlir::LogicalResult parsePrimaryExpr(ASTNode *&result);
  mlir::LogicalResult parsePostfixChain(ASTNode *&result);
  mlir::LogicalResult parseComparisonChain(ASTNode *&left, ASTNode *right,
                                           ExprKind kind, llvm::SMLoc loc);
  mlir::LogicalResult parseCallArgument(llvm::SmallVectorImpl<CallArgument> &out,
                                        bool inSubscript);
  mlir::LogicalResult parseSubscriptElement(ASTNode *&result);
  llvm::SMLoc consumeSliceColon();
};

/// The parsers of a statement make their expression parsers from the
/// statement's session and lexer.
mlir::LogicalResult parseExpression(ParserSession &session, Lexer &lexer,
                                    ASTNode *&result, uint64_t indentLimit,
                                    bool lineSensitive, unsigned minPrecedence);
/// Targets of `for` and similar lists: elements stop before `in`.
mlir::LogicalResult parseTargetList(ParserSession &session, Lexer &lexer,
                                    ASTNode *&result, uint64_t indentLimit,
                                    bool lineSensitive);
/// Comma-separated values, line-sensitive, walrus allowed.
mlir::LogicalResult parseValueList(ParserSession &session, Lexer &lexer,
                                   ASTNode *&result, uint64_t indentLimit);

/// Clears the line rule of a parser for the contents of brackets, where line
/// starts end nothing, and puts it back when it goes out of scope.
class LineRuleOff {
public:
  explicit LineRuleOff(Parser &parser)
      : parser(parser), limit(parser.indentLimit),
        sensitive(parser.lineSensitive) {
    parser.lineSensitive = false;
  }
  ~LineRuleOff() {
    parser.indentLimit = limit;
    parser.lineSensitive = sensitive;
  }

private:
  Parser &parser;
  uint64_t limit;
  bool sensitive;
};

/// The kind of a builtin keyword form (`type_of` and the others that take
/// an argument list), or Invalid.
ExprKind getMagicFunctionKind(Token::Kind kind);

/// Counts one level of nesting for as long as it lives; reports when the
/// limit is passed. Test \c failed() right after construction.
class NestingGuard {
public:
  explicit NestingGuard(Parser &parser);
  ~NestingGuard();
  bool failed() const { return tooDeep; }

private:
  ParserSession &session;
  bool tooDeep;
};

/// Counts the `elif` clauses of one chain against kMaxChainedClauses, which
/// the chains around it share, and gives them back when the chain is done.
class ChainedClauseCounter {
public:
  explicit ChainedClauseCounter(ParserSession &session) : session(session) {}
  ChainedClauseCounter(const ChainedClauseCounter &) = delete;
  ChainedClauseCounter &operator=(const ChainedClauseCounter &) = delete;
  ~ChainedClauseCounter();
  /// Counts the clause at \p loc; past the bound, reports it and fails.
  bool add(llvm::SMLoc loc);

private:
  ParserSession &session;
  unsigned added = 0;
};

} // namespace V::ZADO

#include "ZADO/frontend/session/ParserSession.h"

template <typename T, typename... Args>
T *V::ZADO::Parser::create(Args &&...args) {
  return session->create<T>(std::forward<Args>(args)...);
}

template <typename T>
llvm::ArrayRef<T> V::ZADO::Parser::copy(llvm::ArrayRef<T> elements) {
  return session->copyArray(elements);
}

#endif // ZADO_FRONTEND_PARSER_H
