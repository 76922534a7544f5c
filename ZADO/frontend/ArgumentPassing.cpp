//===- ArgumentPassing.cpp - Passing call arguments by convention ---------===//
//
// The error slot is found from the IR the emitter is writing into, not from
// declarations: what can catch an error is decided by the `try` bodies and
// functions that enclose the call's block.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/ArgumentPassing.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/AST.h"
#include "ZADO/frontend/ExprEmitter.h"
#include "ZADO/frontend/ParserDiagnostic.h"
#include "ZADO/frontend/ParserSession.h"
#include "ZADO/frontend/TypeClassification.h"

using namespace V::ZADO;

/// The error argument of \p fn when it raises, else null.
static mlir::Value getRaisingFnErrorArg(LIT::FnOp fn) {
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!generator || !(generator.getFuncType().getFlags() & 0x1))
    return {};
  llvm::ArrayRef<uint32_t> conventions =
      generator.getFuncType().getArgConventions();
  mlir::Region &body = fn.getBodyRegion();
  if (body.empty())
    return {};
  for (auto [index, convention] : llvm::enumerate(conventions))
    if (convention == uint32_t(ArgConvention::byref_error) &&
        index < body.front().getNumArguments())
      return body.front().getArgument(index);
  return {};
}

/// Whether a `lit.try` entered from \p from catches what is raised there.
static bool catchesFrom(LIT::TryOp tryOp, mlir::Block *from) {
  mlir::Region &body = tryOp.getTryRegion();
  if (body.empty() || &body.front() != from)
    return false;
  mlir::Region &handler = tryOp.getExceptRegion();
  return handler.empty() || handler.front().empty() ||
         !llvm::isa<UnreachableOp>(handler.front().front());
}

mlir::Value V::ZADO::getCurrentErrorSlot(mlir::Block *block) {
  for (mlir::Block *from = block; from; from = from->getParentOp()
                                                  ? from->getParentOp()->getBlock()
                                                  : nullptr) {
    mlir::Operation *op = from->getParentOp();
    if (!op)
      return {};
    if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
      return getRaisingFnErrorArg(fn);
    if (auto tryOp = llvm::dyn_cast<LIT::TryOp>(op))
      if (catchesFrom(tryOp, from))
        return tryOp.getErrorRef();
  }
  return {};
}

/// The `lit.fn` whose body holds \p block, or null.
static LIT::FnOp getEnclosingFn(mlir::Block *block) {
  mlir::Operation *op = block ? block->getParentOp() : nullptr;
  if (!op)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn;
  return op->getParentOfType<LIT::FnOp>();
}

mlir::Value V::ZADO::prepareErrorSlot(ExprEmitter &emitter,
                                      const ASTNode *callNode,
                                      mlir::Type inputType) {
  auto errorRef = llvm::dyn_cast<LIT::RefType>(inputType);
  if (!errorRef)
    return {};
  mlir::Type errorType = errorRef.getElementType();
  ParserSession &session = emitter.getSession();
  llvm::SMLoc pos = callNode->getLoc();

  // Nothing is ever raised: the callee gets a slot of its own.
  if (llvm::isa<NeverType>(
          stripSugarFromParamType(errorType, /*aliasesOnly=*/false))) {
    mlir::Operation *var = emitter.emitVarDecl(
        "__never_error__", errorType, emitter.getLoc(pos), VarDeclKind::synth);
    return var ? var->getResult(0) : mlir::Value();
  }

  mlir::Block *block = emitter.getBuilder().getInsertionBlock();
  mlir::Value slot = getCurrentErrorSlot(block);
  if (!slot) {
    ParserDiagnostic diagnostic = session.emitError(
        pos, "cannot call function that may raise in a context that cannot "
             "raise");
    diagnostic << callNode->getSourceRange();
    diagnostic.attachNote(pos) << "try surrounding the call in a 'try' block";
    if (LIT::FnOp fn = getEnclosingFn(block))
      diagnostic.attachNote(fn.getLoc())
          << "or mark surrounding function as 'raises'";
    return {};
  }

  auto slotType = llvm::cast<LIT::RefType>(slot.getType());
  mlir::Type slotError = slotType.getElementType();
  if (llvm::isa<LIT::UnresolvedType>(slotError)) {
    // The first raising call fixes the error type of its context.
    slot.setType(slotType.withElementType(errorType));
    return slot;
  }
  if (typesAreEquivalent(slotError, errorType))
    return slot;
  ParserDiagnostic diagnostic =
      session.emitError(pos, "cannot call function that may raise ");
  diagnostic.appendType(errorType)
      << " in context that supports an error type of ";
  diagnostic.appendType(slotError) << callNode->getSourceRange();
  return {};
}
