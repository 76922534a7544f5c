//===- ErrorHandling.cpp - try, finally and with statements ---------------===//
//
// Errors are handled by `lit.try`: its body, `except`, `else` and `finally`
// regions, over an error variable that the body's raises store into. A
// `try` statement builds one; `finally` code that may raise is wrapped in
// one more, so that its error is passed on; a `with` statement runs its
// body in one, so that the context manager's `__exit__` runs on both paths.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// try, except, else, finally
//===----------------------------------------------------------------------===//

/// Whether an `except` target binds the error: a plain name or `_`.
static bool isErrorBinding(const ASTNode *target) {
  // A discard literal is no DeclRefExpr, so it has to be accepted before the cast. Quoted names
  // and other target forms, such as a tuple, give false.
  if (target->getKind() == ExprKind::DiscardLiteral)
    return true;
  auto *name = llvm::dyn_cast<DeclRefExpr>(target);
  return name && !name->isQuoted;
}

// Consumes `try` and its colon, then takes one of two routes. With a lowering, emitTryStatement
// parses and emits the rest; without one, the missing emitter is reported and the clauses are
// still parsed, so that syntax errors in them are found.
bool StatementParser::parseTryStatement(StatementState &state) {
  int64_t column = state.column;
  llvm::SMLoc tryLoc = tok().getLoc();
  consume();
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after 'try'")))
    return false;
  if (session.getExpressionLowering())
    return emitTryStatement(column, tryLoc);
  reportNoExpressionEmitter(tryLoc);
  if (!parseNestedBlock(column))
    return false;

  bool finally = tok().is(Token::kw_finally);
  if (!finally) {
    if (!tok().is(Token::kw_except)) {
      emitError(tok().getLoc(), "expected 'except' or 'finally' block");
      return false;
    }
    consume();
    if (!tok().is(Token::colon)) {
      ASTNode *target;
      // The target is parsed just to be checked here; a bad one is reported and parsing goes on
      // with the colon and the block.
      if (failed(parseTargetList(session, lexer, target,
                                 static_cast<uint64_t>(column), true)))
        return false;
      if (!isErrorBinding(target))
        reportBadErrorBinding(target);
    }
    if (failed(parser.expect(Token::colon, "expected ':' after 'except'")) ||
        !parseNestedBlock(column))
      return false;
    // An `else` at this point may also belong to a statement around the `try`, such as an `if`, so
    // the column is asked before it is taken.
    if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
        !parseElseClause(column, "expected ':' after 'else'"))
      return false;
    finally = tok().is(Token::kw_finally);
  }
  if (!finally)
    return true;
  consume();
  return parseFinallyBody(column);
}

// Expects `finally` to be consumed already and starts at its colon. The syntax-only route and
// emitTryStatement share it.
bool StatementParser::parseFinallyBody(int64_t column) {
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after 'finally'")))
    return false;
  return parseNestedBlock(column);
}

void StatementParser::reportBadErrorBinding(const ASTNode *target) {
  emitError(target->getLoc(),
                    "expected a name or '_' to bind the error to")
      << target->getSourceRange();
}

// Starts at the body, after the colon. The regions of the `lit.try` are 0 for the body, 1 for
// `except`, 2 for `else` and 3 for `finally`; they are filled in source order because parsing and
// emitting are one pass.
bool StatementParser::emitTryStatement(int64_t column, llvm::SMLoc tryLoc) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  mlir::Location loc = session.getLoc(tryLoc);
  // Asked while the builder still stands outside the new try. From inside its body the answer
  // would be this try's own error variable, not the place where an unhandled error must go.
  mlir::FailureOr<mlir::Value> destination =
      lowering.getErrorDestination(builder, scope, tryLoc);
  if (failed(destination))
    return false;
  // Without a destination, an error of the body needs an `except` clause
  // to go to.
  bool hasHandler = bool(*destination);
  if (!hasHandler) {
    // Whether the body may raise depends on a clause that comes after it, so the lexer runs ahead
    // over the body, looks at the next token and returns. For `try: f()` followed by `finally:`
    // with no destination, hasHandler stays false.
    LexerState start = lexer.getState();
    skipStatement(column, /*stopAtSemicolon=*/false);
    hasHandler = tok().is(Token::kw_except);
    lexer.restoreState(start);
  }

  // Saved before the try is created, so on each return the builder stands behind the whole
  // operation again.
  mlir::OpBuilder::InsertionGuard guard(builder);
  mlir::Value error = declareHiddenVariable("__try_error__", loc);
  mlir::Operation *tryOp = createTry(builder, loc, error, false);
  // With no one to receive an error, the `except` region is closed as unreachable before the body
  // is parsed. The `finally` branch below tests hasHandler again so that this region does not get
  // a second block.
  if (!hasHandler) {
    builder.setInsertionPointToEnd(&tryOp->getRegion(1).emplaceBlock());
    ZADO::UnreachableOp::create(builder, loc, mlir::BoolAttr());
  }
  mlir::Block &body = tryOp->getRegion(0).emplaceBlock();
  builder.setInsertionPointToEnd(&body);
  if (!parseNestedBlock(column))
    return false;
  // Parsing the block may leave the builder elsewhere, so it is put back to the end of the body
  // before the yield.
  builder.setInsertionPointToEnd(&body);
  createTryYield(builder, session.getLoc(tok().getLoc()));
  // The error variable takes its type from the first error stored into it. If nothing in the body
  // gave it one, it becomes the prelude's `Error`. This has to come before the `except` block,
  // whose code may use the variable by its bound name.
  if (hasUnresolvedType(error))
    if (mlir::Type type = lowering.lookupPreludeType(decl, "Error", tryLoc))
      setVarDeclElementType(error.getDefiningOp(), type);

  bool finally;
  if (tok().is(Token::kw_except)) {
    if (!emitExceptClause(tryOp, column))
      return false;
    finally = tok().is(Token::kw_finally);
    if (finally)
      consume();
  } else if (tok().is(Token::kw_finally)) {
    consume();
    // The error goes on to the enclosing destination.
    if (hasHandler) {
      builder.setInsertionPointToEnd(&tryOp->getRegion(1).emplaceBlock());
      // The destination is not null here: no `except` follows, so hasHandler can have come from
      // the destination alone. The error is stored there first, and the raise then leaves this
      // try.
      if (failed(lowering.passError(builder, scope, error, *destination,
                                    tryLoc)))
        return false;
      createRaise(builder, loc);
      createTryYield(builder, loc);
    }
    // A try without an `else` clause still gets an `else` block, holding just its yield.
    builder.setInsertionPointToEnd(&tryOp->getRegion(2).emplaceBlock());
    createTryYield(builder, loc);
    finally = true;
  } else {
    emitError(tok().getLoc(), "expected 'except' or 'finally' block");
    return false;
  }

  // The `finally` region gets its block even when the clause is missing; then the yield below is
  // all it holds.
  builder.setInsertionPointToEnd(&tryOp->getRegion(3).emplaceBlock());
  if (finally &&
      !emitFinally(tryOp, tryLoc, [&] { return parseFinallyBody(column); }))
    return false;
  createTryYield(builder, loc);
  return true;
}

// Fills the `except` and `else` regions, starting at the `except` keyword. It stops at the token
// after them, where the caller looks for `finally`.
bool StatementParser::emitExceptClause(mlir::Operation *tryOp,
                                       int64_t column) {
  consume();
  // Operand 0 is the hidden error variable that emitTryStatement gave to createTry.
  mlir::Value error = tryOp->getOperand(0);
  ASTNode *target = nullptr;
  if (!tok().is(Token::colon)) {
    if (failed(parseTargetList(session, lexer, target,
                               static_cast<uint64_t>(column), true)))
      return false;
    error.getDefiningOp()->setLoc(session.getLoc(target->getLoc()));
  }
  Parser parser = makeParser(0, false);
  if (failed(parser.expect(Token::colon, "expected ':' after 'except'")))
    return false;

  mlir::Block &handler = tryOp->getRegion(1).emplaceBlock();
  builder.setInsertionPointToEnd(&handler);
  // The `except` block gets a scope of its own. The outer one is restored before the result of the
  // parse is tested, so a failed block does not leave the inner scope in place.
  DeclNode *outer = scope;
  DebugScopeSlot debugScope = openScope();
  // A bad target is reported but does not end the clause: the block is still parsed, with no name
  // bound.
  if (target && !isErrorBinding(target)) {
    reportBadErrorBinding(target);
  } else if (target) {
    // The error variable takes the bound name; the name is visible in the
    // `except` block only.
    auto *name = llvm::dyn_cast<DeclRefExpr>(target);
    mlir::StringAttr bound = builder.getStringAttr(name ? name->name : "_");
    mlir::Operation *var = error.getDefiningOp();
    // The variable itself is renamed instead of copied. The body's raises store into the same
    // variable that the handler then reads by name; for `except e`, `__try_error__` becomes `e`.
    var->setAttr("name", bound);
    setVarDeclKind(var, LIT::VarDeclKind::var);
    DeclNode *node = session.getDeclResolver().createResolvedDecl(
        var, {}, bound, target->getLoc(), scope);
    if (ParserListener *listener = session.getListener())
      if (listener->acceptsPosition(target->getLoc()))
        listener->onDeclaredName(node, target->getLoc());
  }
  bool parsed = parseBlock(column);
  scope = outer;
  debugScope.pop();
  if (!parsed)
    return false;
  builder.setInsertionPointToEnd(&handler);
  createTryYield(builder, session.getLoc(tok().getLoc()));

  mlir::Block &elseBlock = tryOp->getRegion(2).emplaceBlock();
  builder.setInsertionPointToEnd(&elseBlock);
  // The `else` code is parsed after the handler's scope was left, so the bound error name is not
  // visible in it.
  if (tok().is(Token::kw_else) && clauseBelongsTo(column) &&
      !parseElseClause(column, "expected ':' after 'else'"))
    return false;
  builder.setInsertionPointToEnd(&elseBlock);
  createTryYield(builder, session.getLoc(tok().getLoc()));
  return true;
}

// Emits cleanup code at the builder, which the callers place in region 3 of tryOp. The code comes
// from parseBody, so a source `finally` block and the `__exit__` call of a `with` take the same
// path.
bool StatementParser::emitFinally(mlir::Operation *tryOp,
                                  llvm::SMLoc keywordLoc,
                                  llvm::function_ref<bool()> parseBody) {
  mlir::Region &finallyRegion = tryOp->getRegion(3);
  // The size is tested before the first operation is read, since a block just created is empty. A
  // region that holds nothing but its yield is left as it is.
  if (!finallyRegion.empty() && finallyRegion.front().getOperations().size() == 1 &&
      isOpNamed(&finallyRegion.front().front(), "lit.try.yield"))
    return true;
  ExpressionLowering &lowering = *session.getExpressionLowering();
  // The builder stands in the `finally` region, not in the try's body, so this gives the
  // destination outside tryOp: an error raised by cleanup code does not return to the try it
  // cleans up for.
  mlir::FailureOr<mlir::Value> destination =
      lowering.getErrorDestination(builder, scope, keywordLoc);
  if (failed(destination))
    return false;
  if (!*destination)
    return parseBody();

  // An error raised by the finally code is passed on to the destination.
  mlir::Location loc = tryOp->getLoc();
  mlir::Value error = declareHiddenVariable("__finally_error__", loc);
  mlir::Operation *inner = createTry(builder, loc, error, true);
  // Taken after the inner try is created, so the builder returns to the point behind it. The
  // caller's closing yield then lands in the outer `finally` region, not inside the inner try.
  mlir::OpBuilder::InsertionGuard guard(builder);
  for (unsigned region : {2u, 3u}) {
    builder.setInsertionPointToEnd(&inner->getRegion(region).emplaceBlock());
    createTryYield(builder, loc);
  }
  mlir::Block &body = inner->getRegion(0).emplaceBlock();
  builder.setInsertionPointToEnd(&body);
  if (!parseBody())
    return false;
  builder.setInsertionPointToEnd(&body);
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&inner->getRegion(1).emplaceBlock());
  // A raise would have given the error variable a type. With `finally: x = 1` it stays unresolved,
  // there is nothing to pass on, and the handler is marked unreachable.
  if (hasUnresolvedType(error)) {
    // Nothing in the finally code raises.
    ZADO::UnreachableOp::create(builder, loc, mlir::BoolAttr());
    return true;
  }
  if (failed(lowering.passError(builder, scope, error, *destination,
                                keywordLoc)))
    return false;
  createRaise(builder, loc);
  createTryYield(builder, loc);
  return true;
}

//===----------------------------------------------------------------------===//
// with
//===----------------------------------------------------------------------===//

namespace {
/// Argument conventions of a manager's `self`.
enum : unsigned { OwnedInMemory = 3, DeinitMemory = 4, Mutable = 5 };
} // namespace

// A missing emitter is reported, but the items and the body are still parsed for their syntax.
bool StatementParser::parseWithStatement(StatementState &state) {
  llvm::SMLoc withLoc = tok().getLoc();
  if (!session.getExpressionLowering())
    reportNoExpressionEmitter(withLoc);
  consume();
  return parseWithItem(state.column, withLoc);
}

// Parses one item and recurses for the next after a comma, so `with a, b:` is handled as `with a:`
// around `with b:`. The nesting check is made again for each item.
bool StatementParser::parseWithItem(int64_t column, llvm::SMLoc withLoc) {
  Parser parser = makeParser(0, false);
  NestingGuard guard(parser);
  if (guard.failed())
    return false;
  uint64_t limit = static_cast<uint64_t>(column);
  ASTNode *manager, *target = nullptr;
  if (failed(parseExpression(session, lexer, manager, limit,
                             /*lineSensitive=*/false, 3)))
    return false;
  // The emitting route leaves here, before `as` is looked at; emitWithItem parses the target
  // itself, after emitting the manager.
  if (session.getExpressionLowering())
    return emitWithItem(column, withLoc, manager);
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
    // The next item and the body get a scope inside this item's, which is left again whether or
    // not they parse.
    DeclNode *outer = scope;
    DebugScopeSlot debugScope = openScope();
    bool parsed = parseWithItem(column, withLoc);
    scope = outer;
    debugScope.pop();
    return parsed;
  }
  reportMissingWithColon(parser);
  return false;
}

void StatementParser::reportMissingWithColon(Parser &parser) {
  llvm::SMLoc at = tok().getLoc();
  // When the offending token starts a new line, the error is put at the end of the previous token,
  // so that it points at the `with` line and not at the line below.
  if (tok().startsLine())
    at = lexer.getPrevTokenEnd(at);
  parser.emitError(at, "expected ':' or ',' after 'with' expression");
}

/// What the lowering of one `with` item keeps.
struct StatementParser::WithItem {
  mlir::Location loc;
  llvm::SMLoc withLoc;
  // The hidden variable that holds the manager, not the manager's value.
  mlir::Value manager;
  mlir::Type managerType;
  // Chooses how the statement ends: by a call of `__exit__`, or by ending the ownership of what
  // `__enter__` returned.
  bool hasExit;
  /// Where an error leaving the statement goes; null when nothing receives
  /// it.
  mlir::Value destination;
  // Its body holds innerTry, or the statement's body directly when there is none; its `finally`
  // region holds the normal exit.
  mlir::Operation *outerTry = nullptr;
  /// The result of `__enter__`.
  mlir::Value entered;
  /// Set when an error of the body calls `__exit__` with the error:
  /// whether the normal exit must still run, and the try around the body.
  mlir::Value exitPending;
  // Set together with exitPending. Null means that errors go straight to outerTry and the normal
  // exit runs without a test.
  mlir::Operation *innerTry = nullptr;
};

// Emits the manager, then `__enter__`, then the tries around the body. The order of the steps is
// the order in which the program runs them.
bool StatementParser::emitWithItem(int64_t column, llvm::SMLoc withLoc,
                                   ASTNode *manager) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  uint64_t limit = static_cast<uint64_t>(column);
  // Initialised by position, so the first six fields of WithItem must keep their order.
  WithItem item{session.getLoc(withLoc), withLoc, {}, {}, false, {}};
  item.manager = declareHiddenVariable("$CONTEXTMGR",
                                       session.getLoc(manager->getLoc()));
  if (failed(lowering.emitContextManager(builder, scope, manager,
                                         item.manager)))
    return false;
  // Readable from here on: the variable takes its type when emitContextManager stores the manager
  // into it.
  item.managerType = getVariableType(item.manager);
  item.hasExit = lowering.typeHasMember(scope, item.managerType, "__exit__",
                                        manager->getLoc());
  mlir::FailureOr<mlir::Value> destination =
      lowering.getErrorDestination(builder, scope, withLoc);
  if (failed(destination))
    return false;
  item.destination = *destination;
  ASTNode *target = nullptr;
  if (tok().is(Token::kw_as)) {
    consume();
    if (failed(parseExpression(session, lexer, target, limit, true, 8)))
      return false;
  }

  // A manager without `__exit__` may be consumed by `__enter__`; one with
  // it must survive until its exit.
  bool handOver = false;
  // With `self` as DeinitMemory and no `__exit__`, the first test hands the manager over. The same
  // `self` with an `__exit__` falls to the second test and is reported, and the manager is kept. A
  // Mutable `self` passes both tests and leaves handOver false.
  if (std::optional<ExpressionLowering::ManagerMethod> enter =
          lowering.resolveManagerMethod(scope, item.managerType, "__enter__",
                                        false, manager->getLoc())) {
    unsigned self = enter->selfConvention;
    if (self != Mutable && !item.hasExit)
      handOver = true;
    else if ((self == OwnedInMemory || self == DeinitMemory) && item.hasExit)
      reportConsumingEnter(manager, item.managerType);
  }

  DeclNode *outer = scope;
  DebugScopeSlot debugScope = openScope();
  // Emitted in front of the outer try, so an error raised by `__enter__` does not reach this
  // item's `__exit__`. If it fails to emit, entered stays null and the body is still parsed.
  mlir::FailureOr<mlir::Value> entered = lowering.emitEnter(
      builder, scope, item.manager, handOver, target, withLoc);
  if (succeeded(entered))
    item.entered = *entered;
  bool result;
  {
    // The statement's code ends up in front of this point.
    mlir::OpBuilder::InsertionGuard after(builder);
    result = emitWithBody(item, column);
  }
  scope = outer;
  debugScope.pop();
  return result;
}

void StatementParser::reportConsumingEnter(const ASTNode *manager,
                                           mlir::Type managerType) {
  std::string typeText;
  llvm::raw_string_ostream os(typeText);
  printType(os, managerType);
  auto error = session.emitError(
      manager->getLoc(),
      "context manager of type '" + typeText +
          "' defines a consuming __enter__ method as well as an __exit__ "
          "method; either remove 'var' from its '__enter__' method or remove "
          "the '__exit__' method");
  error << manager->getSourceRange();
  if (DeclNode *declared = lookupDeclOfType(managerType, session))
    error.attachNote(declared->getLoc()) << "'" << typeText
                                         << "' declared here";
}

// Builds the outer try and, when `__exit__` accepts an error, an inner one in its body. The inner
// handler calls `__exit__` with the error, the outer handler passes on what is left, and the outer
// `finally` makes the normal exit call.
bool StatementParser::emitWithBody(WithItem &item, int64_t column) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  mlir::Location loc = item.loc;
  bool raising = bool(item.destination);
  mlir::Value withError = declareHiddenVariable("__with_error__", loc);
  item.outerTry = createTry(builder, loc, withError, true);
  mlir::Block &outerExcept = item.outerTry->getRegion(1).emplaceBlock();
  // Without a destination the outer handler is closed at once. Otherwise its block stays empty
  // until emitWithErrorPropagation, which needs the type that the body's errors give to the
  // variable.
  if (!raising) {
    builder.setInsertionPointToEnd(&outerExcept);
    ZADO::UnreachableOp::create(builder, loc, mlir::BoolAttr());
  }
  builder.setInsertionPointToEnd(&item.outerTry->getRegion(2).emplaceBlock());
  createTryYield(builder, loc);
  mlir::Block *innermost = &item.outerTry->getRegion(0).emplaceBlock();
  builder.setInsertionPointToEnd(innermost);

  mlir::Value innerError;
  if (raising && item.hasExit) {
    // A manager whose `__exit__` takes no error gets no inner try; its `__exit__` then runs from
    // the outer `finally` on both paths.
    if (std::optional<ExpressionLowering::ManagerMethod> exit =
            lowering.resolveManagerMethod(scope, item.managerType, "__exit__",
                                          true, item.withLoc)) {
      // Whether the normal exit must still run: false once the error path
      // has called `__exit__`.
      builder.setInsertionPoint(item.outerTry);
      item.exitPending = declareHiddenVariable("__with_exc__", loc);
      setVarDeclElementType(item.exitPending.getDefiningOp(),
                            SIMDType::getScalarBool(builder.getContext()));
      storeFlag(item.exitPending, true, loc);
      builder.setInsertionPointToEnd(innermost);
      innerError = declareHiddenVariable("__inner_error__", loc);
      // The variable gets the type that `__exit__` takes. If that is unresolved, because any error
      // is accepted, the first raise of the body decides it.
      setVarDeclElementType(innerError.getDefiningOp(), exit->errorType);
      item.innerTry = createTry(builder, loc, innerError, true);
      // Closes the outer body behind the inner try, while the builder still stands there.
      createTryYield(builder, loc);
      for (unsigned region : {2u, 3u}) {
        builder.setInsertionPointToEnd(
            &item.innerTry->getRegion(region).emplaceBlock());
        createTryYield(builder, loc);
      }
      innermost = &item.innerTry->getRegion(0).emplaceBlock();
      builder.setInsertionPointToEnd(innermost);
    }
  }

  if (tok().is(Token::colon)) {
    consume();
    if (!parseNestedBlock(column))
      return false;
  } else if (tok().is(Token::comma)) {
    consume();
    // The next item and the body run inside this item's innermost try.
    if (!parseWithItem(column, item.withLoc))
      return true;
  } else {
    Parser parser = makeParser(0, false);
    reportMissingWithColon(parser);
    return false;
  }

  builder.setInsertionPointToEnd(innermost);
  createTryYield(builder, loc);
  // The variable that the body's raises store into: the inner one if there is an inner try, else
  // the outer one. If no raise gave it a type, it falls back to `Error`.
  mlir::Value caught = innerError ? innerError : withError;
  if (hasUnresolvedType(caught))
    if (mlir::Type type =
            lowering.lookupPreludeType(decl, "Error", item.withLoc))
      setVarDeclElementType(caught.getDefiningOp(), type);

  if (raising && item.hasExit) {
    // Has to come before the propagation step: passing the error on here is what gives withError
    // its type, and with an unresolved type the outer handler would be marked unreachable.
    if (item.innerTry && !emitWithErrorExit(item, innerError, withError))
      return true;
    emitWithErrorPropagation(item, withError);
    builder.setInsertionPointToEnd(
        &item.outerTry->getRegion(3).emplaceBlock());
    // `__exit__` may raise too, so the call goes through emitFinally, which passes such an error
    // on. The callback emits code and parses nothing, hence its constant true.
    emitFinally(item.outerTry, item.withLoc, [&] {
      emitWithFinallyExit(item);
      return true;
    });
  } else {
    emitWithErrorPropagation(item, withError);
    builder.setInsertionPointToEnd(
        &item.outerTry->getRegion(3).emplaceBlock());
    // No wrapping try here: either nothing receives an error, or there is no `__exit__` to call.
    emitWithExitCall(item);
  }
  createTryYield(builder, loc);
  return true;
}

void StatementParser::storeFlag(mlir::Value flag, bool value,
                                mlir::Location loc) {
  auto type = SIMDType::getScalarBool(builder.getContext());
  mlir::Value constant = ZADO::ParamConstantOp::create(
      builder, loc, SIMDAttr::getScalarInt(value, type));
  createRefStore(builder, loc, constant, flag);
}

// Fills the inner handler. False when the call of `__exit__` could not be emitted or gave no value
// to test.
bool StatementParser::emitWithErrorExit(WithItem &item, mlir::Value innerError,
                                        mlir::Value withError) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  mlir::Location loc = item.loc;
  builder.setInsertionPointToEnd(&item.innerTry->getRegion(1).emplaceBlock());
  // Cleared before the call, not after it. If `__exit__` itself raises, the outer `finally` finds
  // the flag false and does not call it a second time.
  storeFlag(item.exitPending, false, loc);
  mlir::FailureOr<mlir::Value> swallow = lowering.emitExit(
      builder, scope, item.manager, false, innerError, item.withLoc);
  if (failed(swallow) || !*swallow)
    return false;
  // `__exit__` returning true swallows the error; otherwise it goes on.
  auto test = HLCF::IfOp::create(builder, loc, *swallow);
  // Placed behind the `if` before the builder moves into the branches; it ends the handler
  // normally when the error is swallowed.
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
  HLCF::YieldOp::create(builder, loc);
  builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
  // The error moves from the inner variable to the outer one, and the raise leaves the inner
  // handler for the outer try's.
  if (succeeded(lowering.passError(builder, scope, innerError, withError,
                                   item.withLoc)))
    createRaise(builder, loc);
  HLCF::YieldOp::create(builder, loc);
  return true;
}

// Fills the outer handler, whose block emitWithBody has already created. Without a destination
// that block already ends in an unreachable, so nothing is added.
void StatementParser::emitWithErrorPropagation(WithItem &item,
                                               mlir::Value withError) {
  if (!item.destination)
    return;
  mlir::Location loc = item.loc;
  builder.setInsertionPointToEnd(&item.outerTry->getRegion(1).front());
  if (hasUnresolvedType(withError)) {
    ZADO::UnreachableOp::create(builder, loc, mlir::BoolAttr());
    return;
  }
  if (failed(session.getExpressionLowering()->passError(
          builder, scope, withError, item.destination, item.withLoc)))
    return;
  createRaise(builder, loc);
  createTryYield(builder, loc);
}

// Emits the normal end of the statement at the builder's position, as the last use of the manager
// or of the entered value.
void StatementParser::emitWithExitCall(WithItem &item) {
  ExpressionLowering &lowering = *session.getExpressionLowering();
  if (item.hasExit) {
    std::optional<ExpressionLowering::ManagerMethod> exit =
        lowering.resolveManagerMethod(scope, item.managerType, "__exit__",
                                      false, item.withLoc);
    // A `self` that is not Mutable takes the manager over, which is possible because no later code
    // of the statement needs it.
    bool handOver = exit && exit->selfConvention != Mutable;
    (void)lowering.emitExit(builder, scope, item.manager, handOver, {},
                            item.withLoc);
    return;
  }
  if (!item.entered)
    return;
  // Without `__exit__`, the value from `__enter__` is taken and used here, after the body, so that
  // its ownership ends with the statement and not earlier.
  mlir::FailureOr<mlir::Value> owned =
      lowering.takeOwnedValue(builder, scope, item.entered, item.loc);
  if (succeeded(owned) && *owned)
    createOwnershipUse(builder, item.loc, *owned);
}

void StatementParser::emitWithFinallyExit(WithItem &item) {
  if (!item.innerTry) {
    emitWithExitCall(item);
    return;
  }
  mlir::Location loc = item.loc;
  // After a normal body the flag is still true and `__exit__` is called. After an error the inner
  // handler has stored false, so the empty branch is taken and `__exit__` runs once in total.
  auto test = HLCF::IfOp::create(builder, loc,
                                 createRefLoad(builder, loc, item.exitPending));
  // Taken after the `if` is created, so the builder returns to the point behind it and not into a
  // branch.
  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
  emitWithExitCall(item);
  HLCF::YieldOp::create(builder, loc);
  builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
  HLCF::YieldOp::create(builder, loc);
}
