//===- FunctionTypeValues.cpp - The value of a function type expression ---===//
//
// `def (Int) raises -> Int` written in an expression is a type. Its
// signature is resolved by the machinery that resolves declared functions,
// in a scope of its own, so that a declaration and a type written alike get
// the same function type.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/Signatures.h"

using namespace V;
using namespace V::ZADO;

UValue V::ZADO::emitFunctionTypeExpr(const FunctionTypeExpr *node,
                                     LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  // The type's own parameters are visible only inside its signature.
  DeclNode *scope = session.getDeclResolver().createResolvedDecl(
      nullptr, {}, {}, node->getLoc(), emitter.getOwner());
  scope->markSignatureScope();

  ParamListSyntax paramSyntax;
  paramSyntax.entries.assign(node->params.begin(), node->params.end());
  ResolvedParamList params;
  resolveParamList(params, paramSyntax, scope);
  if (!params.isValid)
    return {};

  SignatureSyntax syntax;
  syntax.args.assign(node->args.begin(), node->args.end());
  syntax.result = *node->result;
  syntax.effects = node->effects;
  syntax.isThin = node->isThin;
  syntax.hasAbi = node->hasAbi;
  syntax.raisesTypeExpr = node->raisesTypeExpr;
  ResolvedSignature signature;
  resolveSignature(signature, params, syntax, node->originExpr,
                   /*fn=*/nullptr, /*name=*/{});
  if (signature.sourceResultType == session.getTypeCheckErrorType() ||
      llvm::any_of(syntax.args,
                   [](const ParamSyntax &arg) { return arg.hasError; }))
    return {};
  FuncTypeGeneratorType generator = signature.buildFuncTypeGenerator();
  if (!generator)
    return {};
  mlir::TypedAttr value = getTypeValueAttr(generator);
  scope->setValue(value);
  // A `thin` or `capturing` function type stands for itself; any other is
  // the closure trait of its signature. One naming parameters of the
  // enclosing declaration stands for itself too: its trait would take them
  // as parameters of its own, and a bound by it would no longer tie a
  // function's type to the parameters' values.
  if (!bitEnumContainsAny(node->effects, FuncTypeFlags::Capturing) &&
      !node->isThin && getFunctionTypeTraitKey(generator).liftedCount == 0)
    if (DeclNode *trait =
            session.getClosureBuilder().getOrCreateFunctionTypeTrait(
                node->getLoc(), generator))
      if (mlir::Operation *op = trait->getOp())
        value = getTypeValueAttr(
            LIT::TraitType::getSingle(LIT::getQualifiedSymbolRef(op)));
  return emitter.emitIntoDest(UValue::param(value), node, dest);
}
