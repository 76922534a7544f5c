//===- Imports.cpp - `import` and `from ... import` statements ------------===//
//
// Imports load nothing when they are parsed: every imported name becomes an
// unresolved import registered as a declaration, and the module is imported
// when a lookup first reaches it. `from` imports may carry the one decorator
// a statement accepts, `@stable(recursive=True)`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

#include "llvm/ADT/StringExtras.h"

using namespace V;
using namespace V::ZADO;

bool StatementParser::checkImportScope(llvm::SMLoc keywordLoc) {
  switch (getDeclContext()) {
  case DeclContext::FileModule:
    return true;
  case DeclContext::Function: {
    // Imports may stand in a function body and in the bodies of compile-time
    // `if` and `for`, not in run-time control flow.
    mlir::Block *block = builder.getInsertionBlock();
    while (block) {
      mlir::Operation *parent = block->getParentOp();
      if (!parent)
        break;
      if (parent == decl->getOp())
        return true;
      llvm::StringRef name = parent->getName().getStringRef();
      if (name != "zado.param.if" && name != "zado.param.for")
        break;
      block = parent->getBlock();
    }
    break;
  }
  default:
    break;
  }
  emitError(keywordLoc, "'import' statements must be at module or "
                                "function scope; move this to a valid "
                                "location");
  return false;
}

bool StatementParser::parseModulePath(mlir::StringAttr &path) {
  llvm::SmallVector<llvm::StringRef, 4> segments;
  bool leadingDots = false;
  while (tok().isAny({Token::ellipsis, Token::period})) {
    segments.append(tok().is(Token::ellipsis) ? 3 : 1, llvm::StringRef());
    leadingDots = true;
    consume();
  }
  auto join = [&] {
    path = builder.getStringAttr(llvm::join(segments, "."));
  };
  // «from . import x»: the path is the dots alone.
  if (leadingDots && !tok().isIdentifier()) {
    segments.push_back(llvm::StringRef());
    join();
    return true;
  }
  Parser parser = makeParser(0, false);
  llvm::StringRef name = tok().spelling;
  if (failed(parser.expectIdentifier("expected module name")))
    return false;
  // An observer learns where the first component of a name searched on the
  // import path ends (a relative name starts from the package instead).
  if (!leadingDots)
    notifyImportModuleName(session,
                           llvm::SMLoc::getFromPointer(name.end()));
  segments.push_back(name);
  while (tok().is(Token::period)) {
    consume();
    name = tok().spelling;
    if (failed(parser.expectIdentifier("expected module name")))
      return false;
    segments.push_back(name);
  }
  join();
  return true;
}

bool StatementParser::parseImport(StatementState &state) {
  rejectDecorators(state, false, true, tok().spelling);
  llvm::SMLoc importLoc = tok().getLoc();
  consume();
  if (!checkImportScope(importLoc))
    return false;

  Parser parser = makeParser(0, false);
  DeclResolver &resolver = session.getDeclResolver();
  while (true) {
    llvm::SMLoc pathLoc = tok().getLoc();
    mlir::StringAttr path;
    if (!parseModulePath(path))
      return false;
    mlir::StringAttr bound = path;
    std::optional<mlir::Location> boundLoc;
    if (tok().is(Token::kw_as)) {
      consume();
      llvm::SMLoc nameLoc;
      if (failed(parser.parseIdentifier(bound, "expected name to bind import",
                                        &nameLoc)))
        return false;
      boundLoc = session.getLoc(nameLoc);
    }
    mlir::Operation *import = createUnresolvedImport(
        builder, session.getLoc(pathLoc), path, bound, boundLoc, {}, {});
    // Nothing is parsed later: the recorded source range is empty.
    LexerState here = lexer.getState();
    DeclNode *created =
        resolver.createDecl(import, pathLoc, bound, scope, -1, here, here);
    // An observer gets the module on demand, resolved completely.
    // Performing the import takes the placeholder out of the scope and
    // binds the module (or the poisoned one of a failed import) in its
    // place, so the module is found under the bound name; the placeholder
    // stands for nothing after that.
    if (ParserListener *listener = session.getListener())
      if (listener->acceptsPosition(pathLoc))
        listener->onImportModuleLazy(
            [&]() -> DeclNode * {
              resolver.resolveDeclFully(created, pathLoc);
              for (DeclNode *member :
                   llvm::reverse(scope->lookupMember(bound))) {
                // Failed imports are modules too: poisoned ones.
                if (!session.getModuleEntry(member))
                  continue;
                resolver.resolveDeclFully(member, pathLoc);
                return member;
              }
              return created;
            },
            pathLoc);
    if (!tok().is(Token::comma))
      return true;
    consume();
  }
}

namespace {
/// What the decorators of a `from` statement allow.
struct StableDecorator {
  bool stable = false;
};
} // namespace

/// Checks the decorators of a `from` statement: only
/// `@stable(recursive=True)` is accepted.
static StableDecorator checkFromDecorators(ParserSession &session,
                                           const LexerState &start,
                                           int64_t column) {
  StableDecorator result;
  Lexer lexer(session, start);
  Parser parser(session, lexer);
  llvm::SmallVector<Decorator, 2> decorators = parseDecorators(parser, column);
  const char *requiresRecursive =
      "@stable on import requires 'recursive=True' argument";
  for (const Decorator &decorator : llvm::reverse(decorators)) {
    const ASTNode *expr = decorator.expr;
    llvm::SMLoc loc = expr->getStartLoc();
    if (auto *ref = llvm::dyn_cast<DeclRefExpr>(expr)) {
      if (ref->name == "stable") {
        session.emitError(loc, requiresRecursive);
        continue;
      }
    } else if (auto *call = llvm::dyn_cast<CallExpr>(expr)) {
      auto *callee = llvm::dyn_cast<DeclRefExpr>(call->callee);
      if (callee && callee->name == "stable") {
        if (call->arguments.size() != 1 ||
            call->arguments[0].passKind != PassKind::Keyword ||
            call->arguments[0].name.getValue() != "recursive") {
          session.emitError(loc, requiresRecursive);
          continue;
        }
        auto *value = llvm::dyn_cast<BoolLiteralExpr>(call->arguments[0].expr);
        if (!value || !value->value) {
          session.emitError(call->arguments[0].expr->getLoc(),
                            "'recursive' argument to @stable must be True");
          continue;
        }
        result.stable = true;
        continue;
      }
    }
    session.emitError(loc, "'from' statement does not support decorators; "
                           "remove the decorator");
  }
  return result;
}

bool StatementParser::parseFromImport(StatementState &state) {
  StableDecorator decorators;
  if (state.decorated)
    decorators = checkFromDecorators(session, state.start, state.column);

  llvm::SMLoc fromLoc = tok().getLoc();
  consume();
  if (!checkImportScope(fromLoc))
    return false;
  llvm::SMLoc pathLoc = tok().getLoc();
  mlir::StringAttr path;
  if (!parseModulePath(path))
    return false;
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::kw_import,
                           "expected 'import' after module name")))
    return false;
  mlir::Location pathLocation = session.getLoc(pathLoc);

  if (tok().is(Token::star)) {
    consume();
    if (decorators.stable)
      emitError(pathLoc, "@stable(recursive=True) is not supported on "
                                 "wildcard imports");
    createUnresolvedWildcardImport(builder, pathLocation, path);
    if (decl)
      decl->addWildcardImport(path, false, pathLoc);
    return true;
  }

  bool parenthesized = tok().is(Token::l_paren);
  if (parenthesized)
    consume();
  // An observer completing the names the statement imports is told of the
  // module they are looked up in, imported (once) when it asks for it.
  DeclNode *importedFrom = nullptr;
  auto moduleImportedFrom = [&]() -> DeclNode * {
    if (importedFrom)
      return importedFrom;
    DeclNode *file = scope;
    while (file && !isOpNamed(file->getOp(), "lit.file_module"))
      file = file->getParent();
    mlir::Operation *package = file ? file->getOp() : nullptr;
    while (package && !isOpNamed(package, "lit.package"))
      package = package->getParentOp();
    importedFrom = session.importModuleFrom(path.getValue(), package, pathLoc);
    return importedFrom;
  };
  DeclResolver &resolver = session.getDeclResolver();
  while (true) {
    llvm::SMLoc importLoc = tok().getLoc();
    mlir::StringAttr imported =
        builder.getStringAttr(tok().spelling);
    bool named =
        succeeded(parser.expectIdentifier("expected construct name to import"));
    if (ParserListener *listener = session.getListener()) {
      llvm::SMLoc at = tok().getLoc();
      if (listener->acceptsPosition(at)) {
        // Importing the module may have told the observer of other things;
        // it is asked again.
        DeclNode *module = moduleImportedFrom();
        if (listener->acceptsPosition(at))
          listener->onNameReference([&] { return module; }, at,
                                    /*walksOut=*/false);
      }
    }
    if (!named)
      return false;
    mlir::StringAttr bound = imported;
    llvm::SMLoc boundLoc = importLoc;
    if (tok().is(Token::kw_as)) {
      consume();
      boundLoc = tok().getLoc();
      bound = builder.getStringAttr(tok().spelling);
      if (failed(parser.expectIdentifier(llvm::Twine("expected name to "
                                                     "import '") +
                                         imported.getValue() + "' as")))
        return false;
    }
    // The import binds `bound`; `imported` is what it looks up in the module.
    mlir::Operation *import = createUnresolvedImport(
        builder, pathLocation, path, bound, session.getLoc(boundLoc),
        imported, session.getLoc(importLoc));
    resolver.createDecl(import, pathLoc, bound, scope, -1, LexerState(),
                        LexerState());
    if (decorators.stable) {
      if (bound != imported)
        emitError(boundLoc,
                          "@stable(recursive=True) is not supported on "
                          "renamed imports ('import ... as ...')");
      else
        scope->addStableImportName(bound);
    }

    if (!tok().is(Token::comma)) {
      if (!parenthesized)
        return true;
      break;
    }
    consume();
    if (parenthesized && tok().is(Token::r_paren))
      break;
  }
  return succeeded(parser.expect(Token::r_paren,
                                 "expected ')' after import list"));
}
