//===- WithStatements.cpp - The calls a `with` statement makes ------------===//
//
// A `with` statement keeps its context manager in a hidden variable, calls
// `__enter__` on it before the body and `__exit__` after it, on the error
// path with the error (and a result that may swallow it). The statement
// parser builds the `try` structure around them; these are the calls.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"

using namespace V;
using namespace V::ZADO;

static constexpr ExprContextKind kManagerContext =
    ExprContextKind::InWithContextManager;
static constexpr ExprContextKind kExitContext = ExprContextKind::InWithExitCall;

/// The manager held by \p variable as the receiver of a call: handed over
/// (consumed) or borrowed.
static UValue getManager(mlir::Value variable, bool handOver) {
  return UValue::ssa(handOver ? UValue::OwnedMemory : UValue::MutableMemory,
                     variable);
}

mlir::LogicalResult V::ZADO::emitWithContextManager(ExprEmitter &emitter,
                                                    const ASTNode *manager,
                                                    mlir::Value variable) {
  // Storing the manager gives the hidden variable its type.
  LValue dest = LValue::newVar(variable.getDefiningOp(), kManagerContext);
  return mlir::success(!emitter.emitExprIntoDest(manager, dest).isEmpty());
}

std::optional<ExpressionLowering::ManagerMethod>
V::ZADO::resolveWithManagerMethod(DeclNode *scope, mlir::Type managerType,
                                  llvm::StringRef name, bool withError,
                                  llvm::SMLoc loc) {
  ParserSession &session = scope->getSession();
  mlir::MLIRContext *context = session.getContext();
  // The receiver must be a place a `mut self` can take: a variable of the
  // manager's type in a block of its own, erased once the call resolved.
  DeclNode *holder = scope;
  while (holder && (!holder->getOp() || holder->getOp()->getNumRegions() == 0))
    holder = holder->getParent();
  if (!holder)
    return std::nullopt;
  auto *block = new mlir::Block();
  holder->getOp()->getRegion(0).push_back(block);
  std::optional<ExpressionLowering::ManagerMethod> method;
  {
    ExprEmitter emitter(scope, mlir::OpBuilder::atBlockEnd(block));
    SyntheticExpr node(UValue(), LocRange(loc, loc));
    mlir::Operation *receiver = emitter.emitVarDecl(
        "$CONTEXTMGR", managerType, emitter.getLoc(loc), VarDeclKind::synth);
    CallOperands operands(
        CallKind::MethodCall, &node, LValue(kExitContext),
        {{UValue::ssa(UValue::MutableMemory, receiver->getResult(0)), &node}});
    // Any error: only its type takes part in the resolution.
    if (withError)
      operands.addOperand(
          {},
          UValue::param(UnknownAttr::get(
              context, LIT::NameLookupArgWildcardType::get(context))),
          &node, PassKind::Positional);
    auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(resolveMemberCall(
        managerType, name, operands, {}, /*emitDiagnostics=*/false, emitter));
    FuncType type = callee ? getCalleeFuncType(callee) : FuncType();
    if (type && !type.getArgConventions().empty()) {
      method.emplace();
      method->selfConvention = type.getArgConventions().front();
      if (withError && type.getInputs().size() > 1 &&
          type.getArgConventions().size() > 1) {
        mlir::Type errorType = LIT::getValueTypeForConvention(
            type.getInputs()[1], type.getArgConventions()[1]);
        if (llvm::isa<LIT::NameLookupArgWildcardType>(
                stripSugarFromParamType(errorType, /*aliasesOnly=*/false)))
          errorType = LIT::UnresolvedType::get(context);
        method->errorType = errorType;
      }
    }
  }
  for (mlir::Operation &op :
       llvm::make_early_inc_range(llvm::reverse(block->getOperations()))) {
    op.dropAllUses();
    op.dropAllReferences();
  }
  block->dropAllDefinedValueUses();
  block->erase();
  return method;
}

mlir::FailureOr<mlir::Value>
V::ZADO::emitWithEnter(ExprEmitter &emitter, mlir::Value variable,
                       bool handOver, const ASTNode *target, llvm::SMLoc loc) {
  auto *site = emitter.getSession().create<SyntheticExpr>(UValue(),
                                                          LocRange(loc, loc));
  LValue dest(kManagerContext);
  if (target) {
    std::optional<LValue> targetDest = emitAssignmentDest(target, emitter);
    if (!targetDest)
      return mlir::failure();
    dest = std::move(*targetDest);
  }
  CallOperands operands(CallKind::MethodCall, site, std::move(dest),
                        {{getManager(variable, handOver), site}});
  UValue entered = emitCallToNamedMember(emitter, "__enter__", operands);
  if (entered.isEmpty())
    return mlir::failure();
  if (mlir::Value ssa = entered.getSSAValueOrNull())
    return ssa;
  return entered.getMemoryValueOrNull();
}

mlir::FailureOr<mlir::Value>
V::ZADO::emitWithExit(ExprEmitter &emitter, mlir::Value variable,
                      bool handOver, mlir::Value error, llvm::SMLoc loc) {
  auto *site = emitter.getSession().create<SyntheticExpr>(UValue(),
                                                          LocRange(loc, loc));
  CallOperands operands(CallKind::MethodCall, site, LValue(kExitContext),
                        {{getManager(variable, handOver), site}});
  if (error)
    operands.addOperand({}, UValue::ssa(UValue::MutableMemory, error), site,
                        PassKind::Positional);
  UValue result = emitCallToNamedMember(emitter, "__exit__", operands);
  if (result.isEmpty())
    return mlir::failure();
  if (!error)
    return mlir::Value();
  UValue condition = emitter.convertToCondition(result, site, kExitContext);
  if (!condition)
    return mlir::failure();
  mlir::Value bit = emitter.loadIntoRegister(condition, site, kExitContext);
  if (!bit)
    return mlir::failure();
  return bit;
}
