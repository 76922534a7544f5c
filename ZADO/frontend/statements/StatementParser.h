//===- StatementParser.h - Blocks and statements ----------------*- C++ -*-===//
//
// The statement parser reads one indented block after another and parses
// each statement as it comes, emitting it at its builder's insertion point.
// Declarations are not parsed here in full: their header is read, a
// placeholder is created and their text is recorded for the resolver, which
// parses it when the declaration is first needed. A StatementParser lives for
// one declaration body or one nested statement body.
//
// Columns are token indentations: blanks before the first token of a line,
// -1 for a token that does not start a line. A statement column of -1 (a
// statement after `:` or `;` on the same line) compares as the largest
// column, so every line that starts ends such a statement.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_STATEMENTPARSER_H
#define ZADO_FRONTEND_STATEMENTPARSER_H

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/parse/Parser.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLFunctionalExtras.h"

namespace V::DebugInfo {
class DebugInfoBuilder;
} // namespace V::DebugInfo

namespace V::ZADO {

/// One decorator line: its expression and the lexer state just after `@`,
/// so that the decorator can be parsed again later.
struct Decorator {
  ASTNode *expr;
  LexerState state;
};

/// Reads the `@` lines at the current token; errors are reported and the
/// offending lines skipped. The decorator nearest the declaration is first.
llvm::SmallVector<Decorator, 2> parseDecorators(Parser &parser, int64_t limit);
/// parseDecorators at the declaration's column.
llvm::SmallVector<Decorator, 2> parseDeclDecorators(Parser &parser,
                                                    DeclNode *decl);

/// Whether the current token is one of the 21 keywords that start a
/// statement; stops the skipping of a malformed decorator.
bool isStatementStartKeyword(const Lexer &lexer);

/// A debug scope a block pushed, popped when the block ends.
struct DebugScopeSlot {
  DebugInfo::DebugInfoBuilder *builder = nullptr;
  /// Pops the scope when one was pushed.
  void pop();
};

class StatementParser {
public:
  StatementParser(ParserSession &session, Lexer &lexer, DeclNode *decl,
                  mlir::OpBuilder builder);

  ParserSession &getSession() const { return session; }
  Lexer &getLexer() const { return lexer; }
  const Token &tok() const { return lexer.curToken; }
  void consume() { lexer.lexToken(); }
  /// An expression parser over this statement's lexer.
  Parser makeParser(uint64_t indentLimit, bool lineSensitive) const {
    return Parser(session, lexer, indentLimit, lineSensitive);
  }
  /// A syntax error of a statement; silent while the current token is the
  /// lexer's error token, which the lexer has reported already.
  ParserDiagnostic emitError(llvm::SMLoc loc, const llvm::Twine &message) {
    return makeParser(0, false).emitError(loc, message);
  }
  DeclContext getDeclContext() const {
    return decl ? decl->getContext() : DeclContext::None;
  }

  //===--------------------------------------------------------------------===//
  // Blocks
  //===--------------------------------------------------------------------===//

  /// The block at the current token, owned by a statement at
  /// \p ownerColumn. False after an error that stops the enclosing block.
  bool parseBlock(int64_t ownerColumn);
  /// Skips tokens for error recovery: stops, outside brackets, at a token
  /// that starts a line at or left of \p limit, at a `;` when asked, or where
  /// \p stop holds; never consumes the token it stops at.
  void skipStatement(int64_t limit, bool stopAtSemicolon,
                     llvm::function_ref<bool(const Lexer &)> stop = {});
  /// A string alone on the first line of a body is the declaration's doc
  /// string.
  void readDocString(DeclNode *node);
  /// Opens a lexical scope (and a debug lexical block) for a nested block.
  /// The block starts at the current token; \p fallback places it when that
  /// token is in no source file (a parser that reads none).
  DebugScopeSlot openScope(llvm::SMLoc fallback = {});
  /// openScope, parseBlock, then the scope is closed again.
  bool parseNestedBlock(int64_t column);
  /// parseNestedBlock with constraints the block may assume; \p distinct
  /// when they hold no duplicates (see DeclNode::addDistinctDependencies).
  bool parseBlockUnderConstraints(llvm::ArrayRef<mlir::Attribute> constraints,
                                  int64_t column, bool distinct = false);

  //===--------------------------------------------------------------------===//
  // Statements
  //===--------------------------------------------------------------------===//

  /// One statement (or one line of `;`-separated statements). False after a
  /// syntax error that stops the block.
  bool parseStatement(bool sameLine, int64_t column);
  /// An expression statement or an assignment.
  mlir::LogicalResult parseAssignment(ASTNode *&result, int64_t column);
  /// The clauses of a comprehension from the first of \p clauses on: a
  /// `for` a loop, an `if` an `hlcf.elif`; \p element runs in the innermost.
  bool emitComprehensionClauses(llvm::ArrayRef<ComprehensionClause> clauses,
                                llvm::function_ref<bool()> element);

  ParserSession &session;
  Lexer &lexer;
  /// The declaration whose body is parsed.
  DeclNode *decl;
  /// The innermost lexical scope.
  DeclNode *scope;
  mlir::OpBuilder builder;

private:
  /// What the dispatcher keeps for one statement.
  struct StatementState {
    bool sameLine;
    int64_t column;
    LexerState start;
    bool decorated = false;
    bool compound = false;
  };

  //===--------------------------------------------------------------------===//
  // Checks shared by the statements
  //===--------------------------------------------------------------------===//

  /// Marks the statement compound and reports a compound statement written
  /// after `:` or `;` on the same line.
  void requireOwnLine(StatementState &state);
  /// Reports and skips an `if`, `for`, `while`, `try` or `with` outside a
  /// function; true when it did.
  bool rejectOutsideFunction(int64_t column);
  void reportOutsideFunction(llvm::SMLoc loc, llvm::StringRef text);
  void rejectDecorators(const StatementState &state, bool inFunctionBody,
                        bool quoteKeyword, llvm::StringRef keyword);
  /// Whether a bare `@parameter` is among the statement's decorators.
  bool scanParameterDecorator(const StatementState &state, bool reportOthers,
                              bool restoreLexer, llvm::StringRef keyword);
  void checkComptimeDecorators(const StatementState &state,
                               bool inFunctionBody, bool withKeyword);
  bool rejectComptimeOutsideFunction(llvm::StringRef keyword,
                                     llvm::SMLoc comptimeLoc,
                                     int64_t column);

  //===--------------------------------------------------------------------===//
  // Statement families
  //===--------------------------------------------------------------------===//

  bool dispatch(StatementState &state);
  bool parseFunctionDeclaration(StatementState &state);
  bool parseTypeDeclaration(StatementState &state);
  bool parseClass(StatementState &state);
  bool parseVarDeclaration(StatementState &state);
  bool parseRegionDeclaration(StatementState &state);
  bool parseSimpleStatement(StatementState &state);
  bool parseExpressionStatement(StatementState &state);
  bool parseComptimeStatement(StatementState &state);
  bool parseAliasStatement(StatementState &state);
  bool parseComptimeAssertKeyword(StatementState &state);
  bool parseDecoratedIfOrFor(StatementState &state);
  bool parseImport(StatementState &state);
  bool parseFromImport(StatementState &state);
  bool parseIfStatement(StatementState &state, mlir::Location loc);
  bool parseForStatement(StatementState &state, bool comptime);
  bool parseWhileStatement(StatementState &state);
  bool parseTryStatement(StatementState &state);
  bool parseWithStatement(StatementState &state);

  bool parseComptimeDeclaration(int64_t column, llvm::SMLoc keywordLoc,
                                const LexerState &start);
  bool parseComptimeAssert(int64_t column, llvm::SMLoc keywordLoc);
  bool parseComptimeIf(mlir::Location loc, int64_t column);
  /// parseComptimeIf for a session that cannot evaluate conditions: the
  /// clauses and bodies are only parsed.
  bool parseComptimeIfSyntax(int64_t column);
  /// A run-time condition found to be constant: reported, and the branches
  /// it excludes emptied, once the whole statement is built.
  struct ConstantCondition {
    bool value;
    mlir::Location loc;
    /// The index of the branch's condition region minus one.
    unsigned regionIndex;
  };
  /// Parses a condition of a run-time `if` or `elif` and emits it into the
  /// last condition region among the first \p count regions of \p elif,
  /// ending it at \p clauseLoc.
  bool emitIfCondition(mlir::Operation *elif, unsigned count, int64_t column,
                       mlir::Location clauseLoc,
                       llvm::SmallVectorImpl<ConstantCondition> &constants);
  void reportConstantConditions(mlir::Operation *elif,
                                llvm::ArrayRef<ConstantCondition> constants,
                                mlir::Location loc);
  /// Evaluates a `comptime if` condition into a new `zado.param.if` at the
  /// builder's position; null after a report.
  mlir::Operation *emitComptimeIfCondition(ASTNode *condition,
                                           mlir::Location clauseLoc);
  mlir::Attribute makeComptimeBranchConstraint(mlir::Operation *paramIf,
                                               mlir::Location loc,
                                               bool negate);
  bool parseForHead(int64_t column, llvm::SMLoc &forLoc, ASTNode *&targets,
                    ASTNode *&iterable);
  bool parseComptimeFor(int64_t column, llvm::SMLoc forLoc, ASTNode *targets,
                        ASTNode *iterable);
  bool parseRuntimeFor(int64_t column, llvm::SMLoc forLoc, ASTNode *targets,
                       ASTNode *iterable);
  bool parseElseClause(int64_t column, const char *message);
  /// The `else` clause after a loop that could not be emitted: skipped
  /// with the loop, so that it does not read as a statement.
  void skipElseClause(int64_t column);
  /// How emitForLoop ended.
  enum class LoopStatus { Emitted, BodyFailed, NotEmitted };
  /// Lowers a loop over \p iterable through `__iter__`, `__has_next__` and
  /// `__next__` into a `lit.loop`, with \p targets assigned each element.
  /// \p body emits the loop body; \p onFailure runs when the loop could not
  /// be emitted and \p body was never called. The builder and scope are
  /// the same afterwards; the loop is returned when its body was emitted.
  std::pair<mlir::Operation *, LoopStatus>
  emitForLoop(llvm::SMLoc forLoc, ASTNode *targets, ASTNode *iterable,
              llvm::function_ref<bool()> body,
              llvm::function_ref<void()> onFailure);
  /// Emits a `try` statement from its body on, at \p tryLoc.
  bool emitTryStatement(int64_t column, llvm::SMLoc tryLoc);
  /// The `except` clause of \p tryOp, from its keyword to the end of an
  /// `else` clause.
  bool emitExceptClause(mlir::Operation *tryOp, int64_t column);
  /// Emits the code of a `finally` clause (parsed by \p parseBody) into the
  /// finally block the builder stands in; when an error can leave it, the
  /// code is wrapped in a `lit.try` that passes the error on.
  bool emitFinally(mlir::Operation *tryOp, llvm::SMLoc keywordLoc,
                   llvm::function_ref<bool()> parseBody);
  /// The `finally` clause's `:` and block.
  bool parseFinallyBody(int64_t column);
  void reportBadErrorBinding(const ASTNode *target);
  /// A `lit.var.decl` of unresolved type for a variable the lowering of a
  /// statement makes (its name starts with "$" or "__").
  mlir::Value declareHiddenVariable(llvm::StringRef name, mlir::Location loc);
  /// Whether a clause keyword (`elif`, `else`, `except`) at the current
  /// token belongs to the statement at \p column.
  bool clauseBelongsTo(int64_t column) const;
  bool parseWithItem(int64_t column, llvm::SMLoc withLoc);
  void reportMissingWithColon(Parser &parser);
  struct WithItem;
  /// Lowers one `with` item from its `as` on: the manager is emitted, the
  /// body (or the next item) runs in a `lit.try`, and `__exit__` is called
  /// on the normal and on the error path.
  bool emitWithItem(int64_t column, llvm::SMLoc withLoc, ASTNode *manager);
  void reportConsumingEnter(const ASTNode *manager, mlir::Type managerType);
  bool emitWithBody(WithItem &item, int64_t column);
  /// The error path of a body whose error is handed to `__exit__`; false
  /// when `__exit__`'s result is no boolean.
  bool emitWithErrorExit(WithItem &item, mlir::Value innerError,
                         mlir::Value withError);
  /// Passes an error leaving the body on to the statement's destination.
  void emitWithErrorPropagation(WithItem &item, mlir::Value withError);
  /// The exit after the body: `__exit__()`, or the end of the result of a
  /// consuming `__enter__`.
  void emitWithExitCall(WithItem &item);
  /// The normal exit as finally code: skipped when the error path has
  /// called `__exit__` already.
  void emitWithFinallyExit(WithItem &item);
  /// Stores a compile-time boolean into the variable \p flag.
  void storeFlag(mlir::Value flag, bool value, mlir::Location loc);
  bool checkImportScope(llvm::SMLoc keywordLoc);
  bool parseModulePath(mlir::StringAttr &path);
  bool parseRegionArgument(llvm::SmallVectorImpl<mlir::StringAttr> &names);

  //===--------------------------------------------------------------------===//
  // Emission through the expression emitter
  //===--------------------------------------------------------------------===//

  /// Statements whose emission needs expressions lowered go through these;
  /// each returns the statement's result.
  bool emitExpressionStatement(ASTNode *expr, llvm::SMLoc loc);
  bool emitComptimeTargets(ASTNode *targets, ASTNode *value,
                           mlir::Location loc);
  bool emitComptimeAssert(ASTNode *condition, ASTNode *message,
                          llvm::SMLoc keywordLoc);
  bool emitAssert(ASTNode *condition, ASTNode *message, llvm::SMLoc loc);
  bool emitReturn(ASTNode *operand, llvm::SMLoc loc);
  bool emitRaise(ASTNode *operand, llvm::SMLoc loc);
  /// Reports once per session that this build cannot lower expressions.
  bool reportNoExpressionEmitter(llvm::SMLoc loc);
  /// A run-time condition converted to a boolean in a register. Without an
  /// emitter the condition is only parsed: the result holds no value, and
  /// the statement builds its structure without it.
  mlir::FailureOr<ExpressionLowering::Condition>
  emitCondition(const ASTNode *condition);
};

/// The element type of the variable \p variable references.
mlir::Type getVariableType(mlir::Value variable);
/// Whether no value has given \p variable its type yet.
bool hasUnresolvedType(mlir::Value variable);
/// Whether a value of \p type may be dropped without a warning.
bool isDiscardableResultType(mlir::Type type);

/// Emits the loops and conditions of \p comprehension at \p builder's
/// position, each `for` clause a loop over its iterable and each `if` clause
/// an `hlcf.elif`, with names looked up from \p scope; \p element emits the
/// element into the collection in the innermost clause, at the builder and
/// scope it is given. On success \p builder stands after the loops.
bool emitComprehensionLoops(
    ParserSession &session, DeclNode *decl, DeclNode *scope,
    mlir::OpBuilder &builder, const ComprehensionExpr &comprehension,
    llvm::function_ref<bool(mlir::OpBuilder &, DeclNode *)> element);
/// A comprehension outside run-time code.
void reportComptimeComprehension(ParserSession &session,
                                 const ComprehensionExpr &node);

/// Parses the body of \p decl (a module, a function, a struct, a trait, an
/// extension) from the parser's lexer, which stands at its first token.
bool parseDeclBody(Parser &parser, DeclNode *decl);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_STATEMENTPARSER_H
