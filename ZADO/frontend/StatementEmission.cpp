//===- StatementEmission.cpp - Statements that lower expressions ----------===//
//
// The statements below emit expressions: conditions, values, assignments,
// calls of the standard library. Lowering expressions is the expression
// emitter's work, which this build of the front end does not have; these
// entry points are where statements hand their parsed expressions to it
// (conditions go through the session's ExpressionLowering). Without it they
// report, once per session, that expressions cannot be emitted, and take the
// failure path their statement defines.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/StatementParser.h"

#include "ZADO/frontend/ParserSession.h"

using namespace V;
using namespace V::ZADO;

ExpressionLowering::~ExpressionLowering() = default;

mlir::FailureOr<ExpressionLowering::Condition>
StatementParser::emitCondition(const ASTNode *condition) {
  ExpressionLowering *lowering = session.getExpressionLowering();
  if (!lowering) {
    reportNoExpressionEmitter(condition->getLoc());
    return ExpressionLowering::Condition{};
  }
  return lowering->emitCondition(builder, scope, condition);
}

bool StatementParser::reportNoExpressionEmitter(llvm::SMLoc loc) {
  if (session.noteMissingExpressionEmitter())
    session.emitError(loc, "internal error: this build of zelk cannot emit "
                           "Zelk expressions yet");
  return true;
}

bool StatementParser::emitExpressionStatement(ASTNode *expr, llvm::SMLoc loc) {
  // No value results: the statement succeeds.
  return reportNoExpressionEmitter(loc);
}

bool StatementParser::emitComptimeTargets(ASTNode *targets, ASTNode *value,
                                          mlir::Location loc) {
  // The value could not be evaluated.
  reportNoExpressionEmitter(value->getLoc());
  return false;
}

bool StatementParser::emitComptimeAssert(ASTNode *condition, ASTNode *message,
                                         llvm::SMLoc keywordLoc) {
  reportNoExpressionEmitter(condition->getLoc());
  return false;
}

bool StatementParser::emitAssert(ASTNode *condition, ASTNode *message,
                                 llvm::SMLoc loc) {
  return reportNoExpressionEmitter(loc);
}

bool StatementParser::emitReturn(ASTNode *operand, llvm::SMLoc loc) {
  return reportNoExpressionEmitter(loc);
}

bool StatementParser::emitRaise(ASTNode *operand, llvm::SMLoc loc) {
  // Outside a function nothing can receive the error.
  if (getDeclContext() != DeclContext::Function) {
    session.emitError(loc, "'raise' requires a surrounding 'try' block or the "
                           "enclosing function to declare 'raises'")
        << LocRange(loc, loc);
    return true;
  }
  return reportNoExpressionEmitter(loc);
}
