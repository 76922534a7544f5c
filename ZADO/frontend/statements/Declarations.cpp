//===- Declarations.cpp - Declarations in statement position --------------===//
//
// `def`, `struct`, `trait` and `__extension` are not parsed in full where
// they stand: the keyword and the name are read, a placeholder operation is
// created, the rest of the declaration is skipped, and a declaration node
// records where its text begins and ends so that the resolver parses it when
// it is first needed. Struct fields are recorded the same way.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

/// Whether the body of a trait method after its header is a requirement
/// (`...`, optionally after a doc string on its own line) or a default.
static bool hasDefaultBody(Lexer &lexer) {
  // This is pure lookahead: the state is put back at the end, so the caller still finds the lexer
  // right after the function's name.
  LexerState saved = lexer.getState();
  // The header ends at the first colon outside parentheses and square brackets. In `(self, x: Int)
  // -> T:` the colon after `x` is met at depth 1 and passed over. A closing bracket with no open
  // partner is ignored, which keeps the unsigned counts from wrapping below zero.
  unsigned parens = 0, squares = 0;
  while (!lexer.curToken.is(Token::eof)) {
    const Token &token = lexer.curToken;
    if (token.is(Token::colon) && parens == 0 && squares == 0)
      break;
    if (token.is(Token::l_paren))
      ++parens;
    else if (token.is(Token::r_paren) && parens)
      --parens;
    else if (token.is(Token::l_square))
      ++squares;
    else if (token.is(Token::r_square) && squares)
      --squares;
    lexer.lexToken();
  }
  if (lexer.curToken.is(Token::colon))
    lexer.lexToken();
  if (lexer.curToken.is(Token::string)) {
    // A string is a doc string only if the next token starts a line. For a doc string followed by
    // `...` on its own line, the lexer stays on the ellipsis and the method is a requirement. If
    // more follows on the same line, the string begins an ordinary statement, so the lexer goes
    // back to it and the body counts as a default.
    LexerState atString = lexer.getState();
    lexer.lexToken();
    if (!lexer.curToken.startsLine())
      lexer.restoreState(atString);
  }
  bool defaulted = !lexer.curToken.is(Token::ellipsis);
  lexer.restoreState(saved);
  return defaulted;
}

bool StatementParser::parseFunctionDeclaration(StatementState &state) {
  if (tok().is(Token::kw_async))
    consume();
  consume(); // `def` or `fn`, checked when the declaration is resolved
  Parser parser = makeParser(0, false);
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  if (failed(parser.parseIdentifier(name, "expected function name", &nameLoc,
                                    /*allowKeyword=*/true)))
    return false;

  mlir::Operation *function =
      createFunctionPlaceholder(builder, session.getLoc(nameLoc), name,
                                session.functionPlaceholder);
  // The lookahead has to happen before skipStatement, while the lexer still stands in front of the
  // header. Afterwards the body is behind it.
  if (getDeclContext() == DeclContext::Trait && hasDefaultBody(lexer))
    setDefaultedTraitFn(function);
  skipStatement(state.column, /*stopAtSemicolon=*/false);

  DeclResolver &resolver = session.getDeclResolver();
  // `state.start` and the lexer state after the skip delimit the recorded text, so the node must
  // not be created before the statement has been skipped.
  DeclNode *node = resolver.createDecl(function, nameLoc, name, scope,
                                       state.column, state.start,
                                       lexer.getState());
  // A function nested in a function is resolved where it is declared.
  for (DeclNode *enclosing = scope; enclosing;
       enclosing = enclosing->getParent()) {
    if (enclosing->getContext() == DeclContext::Function) {
      resolver.resolveNestedFunction(node, nameLoc);
      break;
    }
  }
  return true;
}

// A misplaced declaration is reported but still read to its end, so the statements after it are
// parsed normally. The keyword is kept in a variable because consuming it replaces the current
// token.
bool StatementParser::parseTypeDeclaration(StatementState &state) {
  Token::Kind keyword = tok().kind;
  DeclContext context = getDeclContext();
  const char *misplaced = nullptr;
  switch (keyword) {
  case Token::kw_struct:
    if (context == DeclContext::Struct)
      misplaced = "nested struct not supported here";
    else if (context == DeclContext::Trait)
      misplaced = "nested struct in a trait not supported here";
    else if (context == DeclContext::Function)
      misplaced = "struct inside a function not supported here";
    break;
  case Token::kw_trait:
    // Traits are accepted at file level and nowhere else. A misplaced one is reported yet still
    // gets an ordinary declaration node below, unlike a struct or an extension.
    if (context != DeclContext::FileModule)
      misplaced = "nested trait not supported here";
    break;
  default:
    if (context == DeclContext::Struct)
      misplaced = "nested extension not supported here";
    else if (context == DeclContext::Trait)
      misplaced = "nested extension in a trait not supported here";
    else if (context == DeclContext::Function)
      misplaced = "extension inside a function not supported here";
    break;
  }
  if (misplaced)
    emitError(tok().getLoc(), misplaced);
  consume();

  Parser parser = makeParser(0, false);
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  const char *expected = keyword == Token::kw_struct  ? "expected struct name"
                         : keyword == Token::kw_trait ? "expected trait name"
                                                      : "expected extension "
                                                        "name";
  if (failed(parser.parseIdentifier(name, expected, &nameLoc)))
    return false;

  mlir::Location loc = session.getLoc(nameLoc);
  mlir::Operation *op;
  mlir::StringAttr declName = name;
  if (keyword == Token::kw_struct) {
    op = createStructDecl(builder, loc, name);
  } else if (keyword == Token::kw_trait) {
    op = createTraitDecl(builder, loc, name);
  } else {
    op = createExtensionDecl(builder, loc, name);
    // The prefix keeps an extension apart from the type it names: an extension of `Foo` is
    // declared as `extension:Foo` and does not take the name `Foo` in the scope.
    declName = builder.getStringAttr("extension:" + name.getValue());
  }
  skipStatement(state.column, /*stopAtSemicolon=*/false);

  DeclResolver &resolver = session.getDeclResolver();
  // A misplaced struct or extension binds its name to nothing, so that
  // later uses of the name report nothing further.
  if (misplaced && keyword != Token::kw_trait) {
    resolver.createPlaceholderDecl(declName, nameLoc, scope);
    return true;
  }
  DeclNode *node = resolver.createDecl(op, nameLoc, declName, scope,
                                       state.column, state.start,
                                       lexer.getState());
  // The prefixed name is not the one written in the source, so the extension is also registered
  // with its scope through the resolver.
  if (keyword == Token::kw___extension)
    resolver.addExtension(scope, node);
  return true;
}

// Reports the keyword, then skips the statement with its body and returns true, so that a class
// costs one error here and parsing can continue behind it.
bool StatementParser::parseClass(StatementState &state) {
  emitError(tok().getLoc(), "classes are not supported yet");
  consume();
  skipStatement(state.column, /*stopAtSemicolon=*/false);
  return true;
}

// Handles `var` outside the contexts that emit code: a struct records a field for later
// resolution, while a trait and the remaining contexts report an error and skip the statement. The
// skips stop at a semicolon, so in `var a: Int; var b: Int` the second declaration is left to be
// read on its own.
bool StatementParser::parseVarDeclaration(StatementState &state) {
  llvm::SMLoc varLoc = tok().getLoc();
  llvm::StringRef keyword = tok().spelling;
  consume();
  Parser parser = makeParser(0, false);
  mlir::StringAttr name;
  if (failed(parser.parseIdentifier(name,
                                    "expected name for 'var' declaration")))
    return false;

  switch (getDeclContext()) {
  case DeclContext::Trait:
    if (state.decorated)
      emitError(varLoc, llvm::Twine("'") + keyword +
                                    "' statement does not support "
                                    "decorators; remove the decorator");
    emitError(varLoc, "traits do not support 'var' fields; use "
                              "'comptime' to declare associated types");
    skipStatement(state.column, /*stopAtSemicolon=*/true);
    return true;
  case DeclContext::Struct: {
    mlir::Operation *field =
        createStructField(builder, session.getLoc(varLoc), name);
    skipStatement(state.column, /*stopAtSemicolon=*/true);
    DeclResolver &resolver = session.getDeclResolver();
    // The end of the field is captured before readDocString moves the lexer on, so the doc string
    // after a field is attached to the node but lies outside its recorded text.
    DeclNode *node = resolver.createFieldDecl(
        field, varLoc, scope, state.column, state.start, lexer.getState());
    resolver.addMember(node, name);
    readDocString(node);
    return true;
  }
  default:
    emitError(varLoc, "global variables are not supported; move this "
                              "into a function body or use 'comptime' to "
                              "declare a constant");
    skipStatement(state.column, /*stopAtSemicolon=*/true);
    return true;
  }
}

//===----------------------------------------------------------------------===//
// Region declarations
//===----------------------------------------------------------------------===//

bool StatementParser::parseRegionArgument(
    llvm::SmallVectorImpl<mlir::StringAttr> &names) {
  Parser parser = makeParser(0, false);
  mlir::StringAttr name;
  if (failed(parser.parseIdentifier(name, "expected an identifier")))
    return false;
  names.push_back(name);
  if (failed(parser.expect(Token::colon, "expected ':' after region argument")))
    return false;
  ASTNode *type;
  if (failed(parseExpression(session, lexer, type, 0, false, 3)))
    return false;
  // The argument's type comes from evaluating the expression as a type.
  reportNoExpressionEmitter(type->getLoc());
  return false;
}

// Unlike the declarations above, the body is parsed here and not left to the resolver, with the
// node serving as both declaration and scope.
bool StatementParser::parseRegionDeclaration(StatementState &state) {
  llvm::SMLoc keywordLoc = tok().getLoc();
  consume();
  Parser parser = makeParser(0, false);
  mlir::StringAttr name;
  if (failed(parser.parseIdentifier(name, "expected a region name")) ||
      failed(parser.expect(Token::l_paren, "expected '(' for parameter list")))
    return false;

  mlir::Operation *region =
      createUnboundRegion(builder, session.getLoc(keywordLoc));
  DeclNode *node = session.getDeclResolver().createDecl(
      region, keywordLoc, name, scope, state.column, state.start,
      lexer.getState());
  // The node is marked Complete at once because its contents are read in place; the resolver has
  // nothing left to parse for it.
  node->setLevel(DeclNode::Complete);

  llvm::SmallVector<mlir::StringAttr, 4> names;
  if (!tok().is(Token::r_paren) &&
      failed(parser.parseCommaSeparatedList(
          [&] { return mlir::success(parseRegionArgument(names)); },
          {Token::r_paren}, 0, false)))
    return false;
  consume();
  region->getRegion(0).emplaceBlock();
  if (failed(parser.expect(Token::colon,
                           "expected ':' after region argument list")))
    return false;

  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(&region->getRegion(0).front());
  // Both `decl` and `scope` point at the region while its body is parsed, so whatever is declared
  // there belongs to the region. They are put back whether or not the body parsed, and the result
  // is returned only afterwards.
  DeclNode *outerDecl = decl, *outerScope = scope;
  decl = scope = node;
  DebugScopeSlot debugScope = openScope();
  bool parsed = parseBlock(state.column);
  debugScope.pop();
  decl = outerDecl;
  scope = outerScope;
  return parsed;
}
