//===- StatementEmission.cpp - Statements that lower expressions ----------===//
//
// The statements below emit expressions: values, assignments, raised
// errors, calls of the standard library. Lowering an expression is the
// expression emitter's work; these entry points hand the parsed expressions
// to the session's ExpressionLowering and keep what is the statement's own:
// its checks, the warnings about dropped values and the operations around
// the expressions. Without an emitter they report, once per session, that
// expressions cannot be emitted, and take the failure path their statement
// defines.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/StatementParser.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/support/cli/CompilationOptions.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// The base emitter: what a lowering does not override is reported
//===----------------------------------------------------------------------===//

static void reportMissingExpressionEmitter(ParserSession &session,
                                           llvm::SMLoc loc) {
  // The session holds the once-only state, so whichever statement asks first supplies the location
  // of the single error, and later requests add nothing.
  if (session.noteMissingExpressionEmitter())
    session.emitError(loc, "internal error: this build of zelk cannot emit "
                           "Zelk expressions yet");
}

// Defined out of line, so the class has one place where its destructor is emitted.
ExpressionLowering::~ExpressionLowering() = default;

// The defaults below receive only a scope, so the session is reached through it. They share the
// once-per-session state with StatementParser::reportNoExpressionEmitter, and a scope must
// therefore not be null.
void ExpressionLowering::reportMissingEmitter(DeclNode *scope,
                                              llvm::SMLoc loc) {
  reportMissingExpressionEmitter(scope->getSession(), loc);
}

mlir::Type ExpressionLowering::emitExpressionStatement(mlir::OpBuilder &,
                                                       DeclNode *scope,
                                                       const ASTNode *expr) {
  reportMissingEmitter(scope, expr->getLoc());
  // A null type tells StatementParser::emitExpressionStatement that there is no value to warn
  // about, so the report above is not followed by a warning on the same expression.
  return {};
}

// This is a question rather than an emission, so it answers no without a report. For the caller in
// emitExpressionStatement that means the unused-value warning instead of the one about `await`.
bool ExpressionLowering::typeHasMember(DeclNode *, mlir::Type,
                                       llvm::StringRef, llvm::SMLoc) {
  return false;
}

mlir::LogicalResult ExpressionLowering::emitAssert(mlir::OpBuilder &,
                                                   DeclNode *scope,
                                                   const ASTNode *,
                                                   const ASTNode *,
                                                   llvm::SMLoc keyword) {
  reportMissingEmitter(scope, keyword);
  return mlir::failure();
}

mlir::LogicalResult ExpressionLowering::emitReturn(mlir::OpBuilder &,
                                                   DeclNode *scope,
                                                   const ASTNode *,
                                                   llvm::SMLoc keyword) {
  reportMissingEmitter(scope, keyword);
  return mlir::failure();
}

// Failure and a null value differ for callers: failure means the reason has been reported, while
// success with a null value means that no place can receive the error, which emitRaise then
// reports itself.
mlir::FailureOr<mlir::Value>
ExpressionLowering::getErrorDestination(mlir::OpBuilder &, DeclNode *scope,
                                        llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::LogicalResult
ExpressionLowering::emitDebuggerRaiseHook(mlir::OpBuilder &, DeclNode *scope,
                                          llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::LogicalResult ExpressionLowering::emitRaisedValue(mlir::OpBuilder &,
                                                        DeclNode *scope,
                                                        const ASTNode *value,
                                                        mlir::Value) {
  reportMissingEmitter(scope, value->getLoc());
  return mlir::failure();
}

mlir::LogicalResult ExpressionLowering::passError(mlir::OpBuilder &,
                                                  DeclNode *scope,
                                                  mlir::Value, mlir::Value,
                                                  llvm::SMLoc) {
  reportMissingEmitter(scope, scope->getLoc());
  return mlir::failure();
}

// A null type is the only sign of a failed lookup at this level. Nothing is reported, so a caller
// has to test the result before using it.
mlir::Type ExpressionLowering::lookupPreludeType(DeclNode *, llvm::StringRef,
                                                 llvm::SMLoc) {
  return {};
}

mlir::LogicalResult ExpressionLowering::emitIterator(mlir::OpBuilder &,
                                                     DeclNode *scope,
                                                     const ASTNode *iterable,
                                                     mlir::Value) {
  reportMissingEmitter(scope, iterable->getLoc());
  return mlir::failure();
}

mlir::FailureOr<ExpressionLowering::IteratorNext>
ExpressionLowering::resolveIteratorNext(DeclNode *scope, mlir::Type,
                                        llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::FailureOr<mlir::Value>
ExpressionLowering::emitHasNext(mlir::OpBuilder &, DeclNode *scope,
                                mlir::Value, llvm::SMLoc) {
  reportMissingEmitter(scope, scope->getLoc());
  return mlir::failure();
}

mlir::LogicalResult ExpressionLowering::emitNext(
    mlir::OpBuilder &, DeclNode *scope, mlir::Value, const ASTNode *targets,
    llvm::function_ref<void(mlir::OpBuilder &)>, mlir::Location) {
  reportMissingEmitter(scope, targets->getLoc());
  return mlir::failure();
}

mlir::LogicalResult
ExpressionLowering::bindComptimeTargets(DeclNode *scope, const ASTNode *,
                                        const ASTNode *value) {
  reportMissingEmitter(scope, value->getLoc());
  return mlir::failure();
}

mlir::FailureOr<ExpressionLowering::Assertion>
ExpressionLowering::evaluateAssertion(DeclNode *scope,
                                      const ASTNode *condition,
                                      const ASTNode *) {
  reportMissingEmitter(scope, condition->getLoc());
  return mlir::failure();
}

mlir::FailureOr<mlir::TypedAttr>
ExpressionLowering::evaluateComptimeIterator(DeclNode *scope,
                                             const ASTNode *iterable) {
  reportMissingEmitter(scope, iterable->getLoc());
  return mlir::failure();
}

// The result is a plain attribute and not a FailureOr, so a null attribute stands for failure,
// after the report.
mlir::TypedAttr ExpressionLowering::instantiateLoopStub(DeclNode *scope,
                                                        llvm::StringRef,
                                                        mlir::Type,
                                                        llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return {};
}

mlir::FailureOr<mlir::TypedAttr>
ExpressionLowering::callLoopStub(DeclNode *scope, mlir::TypedAttr,
                                 mlir::TypedAttr, bool, llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::LogicalResult
ExpressionLowering::bindComptimeValue(DeclNode *scope, const ASTNode *targets,
                                      mlir::TypedAttr) {
  reportMissingEmitter(scope, targets->getLoc());
  return mlir::failure();
}

mlir::LogicalResult
ExpressionLowering::emitContextManager(mlir::OpBuilder &, DeclNode *scope,
                                       const ASTNode *manager, mlir::Value) {
  reportMissingEmitter(scope, manager->getLoc());
  return mlir::failure();
}

// No method is found and nothing is reported, unlike emitEnter and emitExit below, which report
// because they are asked to emit a call.
std::optional<ExpressionLowering::ManagerMethod>
ExpressionLowering::resolveManagerMethod(DeclNode *, mlir::Type,
                                         llvm::StringRef, bool, llvm::SMLoc) {
  return std::nullopt;
}

mlir::FailureOr<mlir::Value>
ExpressionLowering::emitEnter(mlir::OpBuilder &, DeclNode *scope, mlir::Value,
                              bool, const ASTNode *, llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::FailureOr<mlir::Value>
ExpressionLowering::emitExit(mlir::OpBuilder &, DeclNode *scope, mlir::Value,
                             bool, mlir::Value, llvm::SMLoc loc) {
  reportMissingEmitter(scope, loc);
  return mlir::failure();
}

mlir::FailureOr<mlir::Value>
ExpressionLowering::takeOwnedValue(mlir::OpBuilder &, DeclNode *scope,
                                   mlir::Value, mlir::Location) {
  // The location passed in is an mlir::Location, but the report needs an llvm::SMLoc, so the error
  // is placed at the scope.
  reportMissingEmitter(scope, scope->getLoc());
  return mlir::failure();
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

mlir::FailureOr<ExpressionLowering::Condition>
StatementParser::emitCondition(const ASTNode *condition) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering) {
    reportNoExpressionEmitter(condition->getLoc());
    // This is a success that holds an empty condition. A caller that tests only for failure goes
    // on, so it must also check that there is a value before it uses one.
    return ExpressionLowering::Condition{};
  }
  return lowering->emitCondition(builder, scope, condition);
}

// The result is true in every case, so that a statement can return this call directly and let the
// block go on. emitComptimeTargets and emitComptimeAssert ignore the result and return false
// instead.
bool StatementParser::reportNoExpressionEmitter(llvm::SMLoc loc) {
  reportMissingExpressionEmitter(session, loc);
  return true;
}

// The variable starts with the unresolved type, which is what hasUnresolvedType looks for. The
// name is passed twice: as it is, and nested in the name of the declaration whose body is being
// parsed.
mlir::Value StatementParser::declareHiddenVariable(llvm::StringRef name,
                                                   mlir::Location loc) {
  mlir::MLIRContext *context = builder.getContext();
  return createVarDeclOp(builder, loc, LIT::UnresolvedType::get(context),
                         name, LIT::VarDeclKind::synth,
                         decl->makeNestedName(mlir::StringAttr::get(context,
                                                                    name)))
      ->getResult(0);
}

// The value must be non-null and of LIT::RefType, because llvm::cast asserts on anything else
// instead of returning null.
mlir::Type V::ZADO::getVariableType(mlir::Value variable) {
  return llvm::cast<LIT::RefType>(variable.getType()).getElementType();
}

bool V::ZADO::hasUnresolvedType(mlir::Value variable) {
  return llvm::isa<LIT::UnresolvedType>(getVariableType(variable));
}

/// Whether a value of \p type may be dropped without a warning: `None`,
/// the never type, a type that already failed checking, and the
/// parameterless structs that stand for any object.
bool V::ZADO::isDiscardableResultType(mlir::Type type) {
  // Sugar of every kind is removed, not just aliases, so the tests below see the type that an
  // alias of `None` stands for. Only the local copy changes; the caller's type keeps its spelling.
  type = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (llvm::isa<ZADO::NoneType, ZADO::NeverType, LIT::TypeCheckErrorType>(
          type))
    return true;
  // A struct with any parameter is turned down before its name is looked at, so a parameterized
  // struct called `object` still causes a warning.
  auto structType = llvm::dyn_cast<LIT::StructType>(type);
  if (!structType || !structType.getParams().empty())
    return false;
  // Only the last component of the symbol is compared; the modules or structs around the
  // declaration play no part.
  llvm::StringRef name = structType.getSymbol().getLeafReference().getValue();
  return name == "object" || name == "NoneType" || name == "PythonObject";
}

/// The function type of a function named without being called: a
/// function-type generator, or a literal of one.
static ZADO::FuncType getNamedFunctionType(mlir::Type type) {
  // The wrappers come off in a fixed order: sugar, then the literal, whose own type may be a
  // generator, then the generator. Each step is optional, so a bare function type passes through
  // unchanged.
  type = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (auto literal = llvm::dyn_cast<ZADO::FuncLiteralType>(type))
    type = literal.getFuncLiteral().getType();
  if (auto generator = llvm::dyn_cast<ZADO::GeneratorType>(type))
    type = generator.getGeneratedType();
  // Null for a type that is no function, which callers use as the test for a function named
  // without a call.
  return llvm::dyn_cast<ZADO::FuncType>(type);
}

// Every path returns true, since a dropped value is worth a warning but does not stop the block.
// At most one warning is given for a statement: for a missing call, else for a missing `await`,
// else for an unused value.
bool StatementParser::emitExpressionStatement(ASTNode *expr, llvm::SMLoc) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering)
    return reportNoExpressionEmitter(expr->getLoc());
  mlir::Type type = lowering->emitExpressionStatement(builder, scope, expr);
  // The null test has to come first, because isDiscardableResultType inspects the type.
  // Assignments and type patterns are left out by expression kind, whatever type they report.
  if (!type || isDiscardableResultType(type) ||
      expr->getKind() == ExprKind::Assign ||
      expr->getKind() == ExprKind::TypePattern)
    return true;

  LocRange range = expr->getSourceRange();
  if (ZADO::FuncType function = getNamedFunctionType(type)) {
    // The error input of a raising function and a by-reference result are
    // passed implicitly.
    unsigned implicit =
        (function.hasFlag(FuncTypeFlags::Throws)) + function.hasByRefResult();
    // What a call gives: the value its by-reference result receives (a
    // raising function returns only whether it raised), else its result.
    mlir::Type result;
    // The slot is taken as the last input, so a function with this flag must have at least one
    // input. If the slot is no reference, the result stays null and counts as discardable below.
    if (function.hasByRefResult()) {
      if (auto slot = llvm::dyn_cast<LIT::RefType>(function.getInputs().back()))
        result = slot.getElementType();
    } else if (!function.getResults().empty()) {
      result = function.getResults().front();
    }
    // The inputs must be exactly the implicit ones, so that adding `()` is enough. A raising
    // function with a by-reference result has 1 + 1 = 2 implicit inputs: with two inputs it gets
    // this warning, with three it needs an argument and falls through to the warnings below. So
    // does a function whose result should not be dropped, as adding `()` would only move the
    // problem.
    if (function.getInputs().size() == implicit &&
        (!result || isDiscardableResultType(result))) {
      (session.emitWarning(expr->getLoc(),
                           "function is not called; add '()' after name")
       << range)
          .addFixIt(FixIt::createPostTokenInsertion(range.end, "()", session));
      // Returning here keeps the same name from being reported as an unused value too.
      return true;
    }
  }
  std::string typeText;
  llvm::raw_string_ostream os(typeText);
  // The type is printed with its sugar, so the warnings show it as it was written, although the
  // checks above looked through it.
  printType(os, type, &session);
  // This is asked before the general warning, since for an awaitable value the hint to assign it
  // to `_` would hide the missing `await`.
  if (lowering->typeHasMember(scope, type, "__await__", expr->getLoc())) {
    (session.emitWarning(expr->getLoc(),
                        "'" + typeText +
                            "' value is not awaited; use 'await' to get its "
                            "result")
        << range)
        .addFixIt(FixIt::createTextInsertion(range.begin, "await "));
    return true;
  }
  (session.emitWarning(expr->getLoc(),
                      "'" + typeText +
                          "' value is unused; assign to '_' to discard the "
                          "result")
   << range)
      .addFixIt(FixIt::createTextInsertion(range.begin, "_ = "));
  return true;
}

// False covers both a missing emitter and a failed binding. emitAssert and emitReturn differ: they
// return true even when the lowering fails.
bool StatementParser::emitComptimeTargets(ASTNode *targets, ASTNode *value,
                                          mlir::Location) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering) {
    reportNoExpressionEmitter(value->getLoc());
    return false;
  }
  return succeeded(lowering->bindComptimeTargets(scope, targets, value));
}

// There are three outcomes: false when the assertion cannot be evaluated, true with nothing
// emitted when the condition is already known to hold, and otherwise a check left for elaboration
// together with a new scope.
bool StatementParser::emitComptimeAssert(ASTNode *condition, ASTNode *message,
                                         llvm::SMLoc keywordLoc) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering) {
    reportNoExpressionEmitter(condition->getLoc());
    return false;
  }
  mlir::FailureOr<ExpressionLowering::Assertion> assertion =
      lowering->evaluateAssertion(scope, condition, message);
  if (failed(assertion))
    return false;
  // An assertion that holds already needs no check during elaboration.
  if (isTrueCondition(assertion->condition))
    return true;
  // From here on the condition is not known to be true, so the operation carries both it and the
  // message.
  mlir::Location loc = session.getLoc(keywordLoc);
  mlir::Operation *assertOp = ZADO::ParamAssertOp::create(
      builder, loc, assertion->condition, assertion->message);
  // The statements after the assertion may assume its condition.
  scope = session.getDeclResolver().createResolvedDecl(assertOp, {}, {},
                                                       keywordLoc, scope);
  // The constraint goes on the new scope and not on its parent, so statements parsed earlier do
  // not gain it. The parser's scope stays on this node after the return, and the statements that
  // follow are parsed under it.
  scope->addUniqueDependencies(
      {lowering->makeBranchConstraint(assertion->condition, loc, false)});
  return true;
}

bool StatementParser::emitAssert(ASTNode *condition, ASTNode *message,
                                 llvm::SMLoc loc) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering)
    return reportNoExpressionEmitter(loc);
  // The lowering has reported why the call was not emitted.
  (void)lowering->emitAssert(builder, scope, condition, message, loc);
  // A failed lowering still gives true, so the statements after the assertion are parsed and
  // checked as well.
  return true;
}

/// The name a `return` operand is, with parentheses removed; empty for
/// other expressions.
static llvm::StringRef getReturnedName(const ASTNode *operand) {
  // For `((x))` the loop runs twice and leaves the reference to `x`. The operand must not be null,
  // as dyn_cast does not accept that.
  while (auto *paren = llvm::dyn_cast<ParenExpr>(operand))
    operand = paren->subExpr;
  if (auto *ref = llvm::dyn_cast<DeclRefExpr>(operand))
    return ref->name;
  // An operand such as `x + 1` ends here, and its empty name matches no named result.
  return {};
}

bool StatementParser::emitReturn(ASTNode *operand, llvm::SMLoc loc) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering)
    return reportNoExpressionEmitter(loc);
  // The attribute is null when the function has no named result, and the check below is then
  // skipped.
  auto namedResult =
      decl->getOp()->getAttrOfType<mlir::StringAttr>("namedResult");
  // The operand is tested first because a bare `return` has none. With a result named `res`, both
  // `return res` and `return (res)` are rejected, while `return` alone goes on to the lowering.
  if (operand && namedResult &&
      getReturnedName(operand) == namedResult.getValue()) {
    LocRange range = operand->getSourceRange();
    (session.emitError(loc, "'out' argument cannot be returned by name; "
                            "remove the return statement entirely or change "
                            "it to just 'return'")
         .attachNote(operand->getLoc())
     << "remove the expression if the return slot is already initialized")
        .addFixIt(FixIt::createRemoval(range));
    // Nothing is emitted for the rejected statement, but the block continues.
    return true;
  }
  (void)lowering->emitReturn(builder, scope, operand, loc);
  return true;
}

/// The error caught by the `except` region that holds \p block: the walk
/// outward ends at the function, and a `try` body catches nothing itself.
static mlir::Value findCaughtError(mlir::Block *block) {
  // The walk starts at the region that directly holds the block and climbs one parent operation at
  // a time, so the nearest enclosing `lit.try` is examined first.
  for (mlir::Region *region = block->getParent(); region;
       region = region->getParentRegion()) {
    mlir::Operation *op = region->getParentOp();
    // Stopping at the function keeps a function nested in an `except` region from seeing the error
    // of the code around it.
    if (!op || isOpNamed(op, "lit.fn"))
      return {};
    // Loops, conditions and other operations are passed over, so a bare `raise` inside an `if` in
    // an `except` region still finds the error.
    if (!isOpNamed(op, "lit.try"))
      continue;
    // The region's number tells the parts of the `lit.try` apart: 0 is the body and 1 the `except`
    // region.
    unsigned index = region->getRegionNumber();
    // The search ends here instead of moving outward, so a `try` body finds no error even when
    // that `try` itself stands in an outer `except` region.
    if (index == 0)
      return {};
    // The operation's first operand is the caught error. From a region numbered 2 or higher the
    // walk continues outward and may find the error of an enclosing `except`.
    if (index == 1)
      return op->getOperand(0);
  }
  return {};
}

// The order matters: the destination is found first, the error is placed in it, the debugger hook
// follows, and the raise operation comes last. Each reported error returns true and lets the block
// go on; only a failed hook returns false.
bool StatementParser::emitRaise(ASTNode *operand, llvm::SMLoc loc) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering) {
    // Outside a function nothing can receive the error.
    if (getDeclContext() != DeclContext::Function) {
      // Without a lowering the destination cannot be looked up, so the declaration context
      // decides. Only code outside a function can be rejected for certain this way.
      session.emitError(loc, "'raise' requires a surrounding 'try' block or "
                             "the enclosing function to declare 'raises'")
          << LocRange(loc, loc);
      return true;
    }
    return reportNoExpressionEmitter(loc);
  }
  // The destination is needed before the operand is emitted, because the value is lowered straight
  // towards it.
  mlir::FailureOr<mlir::Value> destination =
      lowering->getErrorDestination(builder, scope, loc);
  if (failed(destination))
    return true;
  // A successful lookup with a null value means that neither a `try` nor a raising function
  // receives the error. The lookup has reported nothing in that case, so the error is given here.
  if (!*destination) {
    session.emitError(loc, "'raise' requires a surrounding 'try' block or the "
                           "enclosing function to declare 'raises'")
        << LocRange(loc, loc);
    return true;
  }
  mlir::Location raiseLoc = session.getLoc(loc);
  // With an operand a new error is built in the destination; a bare `raise` passes on the error
  // already caught, which must then exist.
  if (operand) {
    if (failed(lowering->emitRaisedValue(builder, scope, operand,
                                         *destination)))
      return true;
  } else {
    // The search starts from the builder's insertion point, so the builder has to stand inside the
    // `except` region being emitted.
    mlir::Value caught = findCaughtError(builder.getInsertionBlock());
    if (!caught) {
      session.emitError(loc, "'raise' must live within an 'except' block or a "
                             "function marked 'raises'")
          << LocRange(loc, loc);
      return true;
    }
    if (failed(lowering->passError(builder, scope, caught, *destination,
                                   loc)))
      return true;
  }
  // A debugger is told of every error raised; without the hook a `raise`
  // would go unseen, so the block stops.
  const CompilationOptions *options = session.getCompilationOptions();
  // A session without options is treated like one with debugging off. The hook is emitted only
  // after the error has reached its destination, and before the raise.
  if (options && options->debugLevel != DebugLevel::None &&
      failed(lowering->emitDebuggerRaiseHook(builder, scope, loc)))
    return false;
  // The raise takes no value, since the error is already in its destination by now.
  createRaise(builder, raiseLoc);
  return true;
}
