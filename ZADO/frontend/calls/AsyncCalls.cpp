//===- AsyncCalls.cpp - Coroutines of async calls and origin sets ---------===//
//
// A call of an `async` function starts it and yields a coroutine: the
// library's `Coroutine` (or `RaisingCoroutine`) over the function's result
// type and the set of origins the suspended call keeps borrowed. The
// coroutine struct is built from the raw coroutine by its implicit
// constructor. The origin set of a signature's origin-set parameters is
// computed here too.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/AsyncCalls.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/CallInference.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Operation.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

/// \p set (an origin-set value) as one mutable origin.
static mlir::TypedAttr asMutableOrigin(mlir::TypedAttr set) {
  return LIT::OriginSetUnionAttr::getNormalized(
      set, LIT::OriginType::get(set.getContext(), /*isMutable=*/true));
}

mlir::TypedAttr V::ZADO::makeSignatureOriginSet(
    PogListAttr pogs, llvm::ArrayRef<ParamDeclAttr> decls,
    mlir::MLIRContext *context, mlir::TypedAttr extra) {
  // The implicit parameters at the end (origins of reference arguments)
  // are the callee's own, not the signature's.
  size_t implicit = 0;
  if (pogs)
    for (PogMetadataAttr pog : llvm::reverse(pogs.getPogs())) {
      if (pog.getPassingKind() != PassingKind::implicit)
        break;
      ++implicit;
    }
  llvm::SmallVector<mlir::TypedAttr> origins;
  for (ParamDeclAttr decl :
       decls.drop_back(std::min(implicit, decls.size())))
    if (llvm::isa<LIT::OriginSetType>(strip(decl.getType())))
      origins.push_back(asMutableOrigin(ParamDeclRefAttr::get(
          context, decl.getName(), decl.getType())));
  if (extra)
    origins.push_back(asMutableOrigin(extra));
  return LIT::OriginSetAttr::get(context, origins);
}

/// Whether an argument of \p convention is given up to the callee rather
/// than lent to it.
static bool transfersOwnership(uint32_t convention) {
  return convention == uint32_t(ArgConvention::owned) ||
         convention == uint32_t(ArgConvention::owned_in_mem) ||
         convention == uint32_t(ArgConvention::deinit_mem);
}

mlir::TypedAttr V::ZADO::getCallOriginSet(mlir::Operation *call) {
  // An argument moved into the coroutine is its own, not borrowed: its
  // origin stays out of the set, or keeping the coroutine would keep a
  // value alive that the call has consumed.
  llvm::SmallPtrSet<mlir::Attribute, 4> moved;
  auto async = llvm::dyn_cast<LIT::AsyncCallOp>(call);
  if (async) {
    auto generator =
        llvm::dyn_cast<GeneratorType>(strip(async.getCallee().getType()));
    auto callee = generator
                      ? llvm::dyn_cast<FuncType>(strip(generator.getResultType()))
                      : FuncType();
    if (callee) {
      llvm::ArrayRef<uint32_t> conventions = callee.getArgConventions();
      for (auto [index, operand] : llvm::enumerate(call->getOperands()))
        if (index < conventions.size() &&
            transfersOwnership(conventions[index]))
          if (auto ref = llvm::dyn_cast<LIT::RefType>(operand.getType()))
            moved.insert(ref.getOrigin());
    }
  }
  llvm::SmallVector<mlir::TypedAttr> origins;
  // What the call borrows through its reference arguments' origins, then
  // the origins of the references it is passed.
  if (async)
    for (mlir::Attribute origin : async.getImplicitOrigins().getValue())
      if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(origin);
          typed && !moved.contains(typed))
        origins.push_back(typed);
  for (mlir::Value operand : call->getOperands())
    if (auto ref = llvm::dyn_cast<LIT::RefType>(operand.getType());
        ref && !moved.contains(ref.getOrigin()))
      origins.push_back(ref.getOrigin());
  return LIT::OriginSetAttr::get(call->getContext(), origins);
}

mlir::Type V::ZADO::getCoroutineType(DeclNode *context, const ASTNode *node,
                                     GeneratorType callee,
                                     mlir::TypedAttr originSet) {
  ParserSession &session = context->getSession();
  llvm::SMLoc at = node->getLoc();
  auto func = callee ? llvm::dyn_cast<FuncType>(strip(callee.getResultType()))
                     : FuncType();
  bool raises = func && func.hasFlag(FuncTypeFlags::Throws);
  mlir::Type coroutine;
  if (DeclNode *root = session.getRootDecl()) {
    ModuleEntry *module =
        session.importModule("std.builtin.coroutine", root, at);
    if (module && module->decl && !module->decl->isInvalid())
      coroutine = session.lookupTypeInModule(
          raises ? "RaisingCoroutine" : "Coroutine", module->decl, at);
  }
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(strip(coroutine));
  DeclNode *decl =
      structType ? lookupDeclOfType(structType, session) : nullptr;
  if (!decl) {
    session.emitError(at,
                      "internal error: could not find builtin 'Coroutine' type");
    return {};
  }

  CallSiteInfo site(context, node);
  site.bindMode = 1;
  mlir::Type resultType = func ? LIT::getFnResultType(func) : mlir::Type();
  addKeywordOperand(site, node,
                    resultType ? getTypeValueAttr(resultType)
                               : mlir::TypedAttr(),
                    {});
  addKeywordOperand(site, node, originSet, {});
  LIT::TypeSignatureType signature = structType.getSignature();
  ParamInf state(site, signature.getParamTypes(),
                 signature.getParamListAttrs(), /*allowConversions=*/true,
                 decl, /*quiet=*/false);
  InferredParams inferred = state.inferForStruct();
  if (!inferred.values)
    return {};
  return structType.bindUnboundParams(inferred.values.getValue());
}

UValue V::ZADO::emitCoroutineResult(ExprEmitter &emitter, mlir::Operation *call,
                                    const ASTNode *node, GeneratorType callee,
                                    LValue &dest) {
  mlir::Type type = getCoroutineType(emitter.getOwner(), node, callee,
                                     getCallOriginSet(call));
  if (!type || call->getNumResults() != 1) {
    dest.finalize(emitter);
    return {};
  }
  CallOperands operands(
      CallKind::ImplicitConvert, node, std::move(dest),
      {{UValue::ssa(UValue::OwnedRegister, call->getResult(0)), node}});
  return emitConstructorCall(emitter, type, operands);
}
