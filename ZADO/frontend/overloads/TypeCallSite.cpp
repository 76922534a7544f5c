//===- TypeCallSite.cpp - The call site of a type used as a callee --------===//
//
// Constructing a type, converting to it or calling one of its members must
// see the parameters the type already has as if they were written at the
// call: they become keyword bindings under the parameter names, and a trait
// adds `_Self`. The struct's parameter metadata supplies defaults.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/OverloadResolution.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

void V::ZADO::addKeywordOperand(CallSiteInfo &site, const ASTNode *node,
                                mlir::TypedAttr value,
                                mlir::StringAttr keyword) {
  site.operands.addOperand(keyword, value ? UValue::param(value) : UValue(),
                           node,
                           keyword ? PassKind::Keyword : PassKind::Positional);
}

/// Whether \p type is a parameter of trait type written as a type (`T` of
/// `[T: Maker]`), which has no declaration of its own to ask.
static bool isTraitTypedParam(mlir::Type type) {
  auto param = llvm::dyn_cast_or_null<ParamType>(strip(type));
  return param && llvm::isa<LIT::TraitType>(strip(param.getParam().getType()));
}

CallSiteInfo V::ZADO::makeTypeCallSite(DeclNode *context, mlir::Type type,
                                       const ASTNode *node,
                                       LIT::TraitType selfTrait) {
  CallSiteInfo site(context, node);
  ParserSession &session = *site.parser;
  mlir::MLIRContext *ctx = type.getContext();
  DeclNode *decl = lookupDeclOfType(type, session);
  mlir::Operation *declOp = decl ? decl->getOp() : nullptr;
  if (auto structOp = llvm::dyn_cast_or_null<LIT::StructDeclOp>(declOp))
    if (PogListAttr pogs = structOp.getSignature().getParamListAttrs())
      llvm::append_range(site.fallbackParams, pogs.getPogs());

  // Named only for a trait's own call site: most calls construct a struct.
  auto selfName = [&] { return mlir::StringAttr::get(ctx, "_Self"); };
  if (llvm::isa_and_nonnull<LIT::TraitDeclOp>(declOp)) {
    mlir::TypedAttr value = getTypeValueAttr(type);
    if (auto param = llvm::dyn_cast_or_null<ParamType>(
            strip(getMetaTypeOfType(type))))
      if (auto anyTrait = llvm::dyn_cast<LIT::AnyTraitType>(
              strip(param.getParam().getType())))
        value = UpcastAttr::get(ctx, getMetaTypeOfType(anyTrait.getTraitType()),
                                value);
    addKeywordOperand(site, node, value, selfName());
  } else if ((decl && llvm::isa_and_nonnull<LIT::TraitType>(
                          getDeclValueType(decl))) ||
             isTraitTypedParam(type)) {
    mlir::TypedAttr value = getTypeValueAttr(type);
    if (selfTrait)
      value = UpcastAttr::get(ctx, getMetaTypeOfType(selfTrait), value);
    addKeywordOperand(site, node, value, selfName());
  }

  mlir::Type owner = type;
  if (auto param = llvm::dyn_cast<ParamType>(strip(type)))
    owner = param.getParam().getType();
  llvm::ArrayRef<mlir::TypedAttr> values = getGeneratorOrStructInfo(owner);
  auto signature = llvm::dyn_cast_or_null<LIT::TypeSignatureType>(
      getStructSignatureOfType(getStructSelfType(owner, session)));
  PogListAttr pogs = signature ? signature.getParamListAttrs() : PogListAttr();
  if (!pogs)
    return site;
  bool isGenerator = llvm::isa<GeneratorType>(strip(type));
  for (auto [value, pog] : llvm::zip(values, pogs.getPogs())) {
    mlir::TypedAttr binding = value;
    auto ref = llvm::dyn_cast<ParamIndexRefAttr>(value);
    if (ref && ref.getDepth() == 0 && isGenerator)
      binding = UnboundAttr::get(ctx, ref.getType());
    addKeywordOperand(site, node, binding, pog.getName());
  }
  return site;
}
