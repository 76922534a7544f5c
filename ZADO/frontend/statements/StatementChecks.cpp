//===- StatementChecks.cpp - Checks every statement family shares ---------===//
//
// Before a statement reaches its family the dispatcher checks that a
// compound statement stands on its own line, that a statement needing a
// function body is inside one, and that its decorators are allowed. These
// checks report and let parsing go on, except that a misplaced statement is
// skipped whole, body included.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

void StatementParser::requireOwnLine(StatementState &state) {
  state.compound = true;
  if (state.sameLine)
    emitError(tok().getLoc(), llvm::Twine("'") + tok().spelling +
                                          "' statement must be on its own "
                                          "line");
}

void StatementParser::reportOutsideFunction(llvm::SMLoc loc,
                                            llvm::StringRef text) {
  emitError(loc, llvm::Twine("'") + text +
                             "' must be contained in a function");
}

/// Statement-level code outside function bodies: file scope and the bodies
/// of structs, traits and extensions.
static bool isTypeBodyOrFileScope(DeclContext context) {
  return context == DeclContext::FileModule ||
         context == DeclContext::Struct || context == DeclContext::Trait ||
         context == DeclContext::Extension;
}

bool StatementParser::rejectOutsideFunction(int64_t column) {
  if (!isTypeBodyOrFileScope(getDeclContext()))
    return false;
  reportOutsideFunction(tok().getLoc(), tok().spelling);
  consume();
  skipStatement(column, /*stopAtSemicolon=*/false);
  return true;
}

void StatementParser::rejectDecorators(const StatementState &state,
                                       bool inFunctionBody, bool quoteKeyword,
                                       llvm::StringRef keyword) {
  if (!state.decorated)
    return;
  std::string message;
  if (quoteKeyword)
    message += ("'" + keyword + "' ").str();
  message += "statement ";
  if (inFunctionBody)
    message += "in function body ";
  message += "does not support decorators; remove the decorator";
  emitError(tok().getLoc(), message);
}

bool StatementParser::scanParameterDecorator(const StatementState &state,
                                             bool reportOthers,
                                             bool restoreLexer,
                                             llvm::StringRef keyword) {
  if (lexer.getCurPtr() == state.start.curPtr)
    return false;
  LexerState saved = lexer.getState();
  lexer.restoreState(state.start);
  Parser parser = makeParser(0, false);
  llvm::SmallVector<Decorator, 2> decorators =
      parseDecorators(parser, state.column);
  // Reported in source order: the list holds the nearest decorator first.
  bool found = false;
  for (const Decorator &decorator : llvm::reverse(decorators)) {
    auto *ref = llvm::dyn_cast<DeclRefExpr>(decorator.expr);
    if (ref && !ref->isQuoted && ref->name == "parameter") {
      found = true;
      if (!reportOthers)
        break;
      continue;
    }
    if (reportOthers)
      emitError(decorator.expr->getLoc(),
                        llvm::Twine("'") + keyword +
                            "' statement does not support decorators; "
                            "remove the decorator")
          << decorator.expr->getSourceRange();
  }
  if (restoreLexer)
    lexer.restoreState(saved);
  return found;
}

void StatementParser::checkComptimeDecorators(const StatementState &state,
                                              bool inFunctionBody,
                                              bool withKeyword) {
  if (!state.decorated)
    return;
  bool parameter =
      scanParameterDecorator(state, /*reportOthers=*/false,
                             /*restoreLexer=*/true, "comptime");
  std::string message;
  if (parameter) {
    message = "@parameter decorator is redundant on 'comptime";
    if (withKeyword)
      message += (" " + tok().spelling).str();
    message += "'";
  } else {
    message = "'comptime";
    if (withKeyword)
      message += (" " + tok().spelling).str();
    message += "' statement ";
    if (inFunctionBody)
      message += "in function body ";
    message += "does not support decorators; remove the decorator";
  }
  emitError(tok().getLoc(), message);
}

bool StatementParser::rejectComptimeOutsideFunction(llvm::StringRef keyword,
                                                    llvm::SMLoc comptimeLoc,
                                                    int64_t column) {
  if (!isTypeBodyOrFileScope(getDeclContext()))
    return false;
  reportOutsideFunction(comptimeLoc, ("comptime " + keyword).str());
  consume();
  skipStatement(column, /*stopAtSemicolon=*/false);
  return true;
}
