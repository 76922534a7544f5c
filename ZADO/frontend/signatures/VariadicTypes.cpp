//===- VariadicTypes.cpp - The library types of variadic arguments --------===//
//
// `*args: T`, `*args: Ts` and `**kwargs: T` are not received as the written
// type but as instances of library structs: a list of values of one element
// type, a pack over a type list, a keyword dictionary. The compiler only
// knows which values the struct's parameters take; their names and order
// beyond those are the library's, so the struct is instantiated by
// inferring its parameters like a call's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/overloads/CallInference.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

/// The prelude struct \p name, when it is declared with \p numParams
/// parameters; null after a report (\p malformed, or none when the lookup
/// reported).
static LIT::StructType lookupVariadicStruct(llvm::StringRef name,
                                            unsigned numParams,
                                            DeclNode *scope, llvm::SMLoc loc,
                                            DeclNode *&decl,
                                            llvm::StringRef malformed = {}) {
  ParserSession &session = scope->getSession();
  mlir::Type type = session.lookupPreludeType(name, scope, loc);
  if (type == session.getTypeCheckErrorType())
    return {};
  decl = type ? lookupDeclOfType(type, session) : nullptr;
  auto structDecl =
      decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp())
           : LIT::StructDeclOp();
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(type);
  if (!structDecl || !structType ||
      structDecl.getParamDecls().size() != numParams) {
    session.emitError(loc, malformed.empty() ? "malformed " + name
                                             : malformed.str());
    return {};
  }
  return structType;
}

/// \p structType with its parameters inferred from the bindings of \p site;
/// null after a report.
static mlir::Type instantiateFromBindings(LIT::StructType structType,
                                          DeclNode *structDecl,
                                          CallSiteInfo &site) {
  LIT::TypeSignatureType signature = structType.getSignature();
  ParamInf state(site, signature.getParamTypes(),
                 signature.getParamListAttrs(), /*allowConversions=*/true,
                 structDecl, /*quiet=*/false);
  InferredParams inferred = state.inferForStruct();
  if (!inferred.values)
    return {};
  return structType.bindUnboundParams(inferred.values.getValue());
}

/// The bindings every variadic struct takes: whether its elements are
/// mutable, and their origin, inferred at each call.
static void addElementBindings(CallSiteInfo &site, const ParamSyntax &entry) {
  mlir::MLIRContext *context = site.parser->getContext();
  bool mutableElements = entry.convention != ParamConvention::Unspec &&
                         entry.convention != ParamConvention::Read;
  addKeywordOperand(site, entry.typeExpr,
                    SIMDAttr::getScalar(context, mutableElements),
                    mlir::StringAttr::get(context, "elt_is_mutable"));
  addKeywordOperand(site, entry.typeExpr,
                    UnboundAttr::get(context, LIT::UnresolvedType::get(context)),
                    mlir::StringAttr::get(context, "origin"));
}

static mlir::TypedAttr isOwnedFlag(mlir::MLIRContext *context,
                                   const ParamSyntax &entry) {
  return SIMDAttr::getScalar(context,
                             entry.convention == ParamConvention::Var);
}

/// The element type a variadic entry names, with the compile-time values it
/// leaves open hoisted into implicit parameters of the declaration.
static mlir::Type resolveElementType(ParamSyntax &entry, ExprEmitter &emitter,
                                     ResolvedParamList &params) {
  mlir::Type element =
      emitter.resolveTypeExpr(entry.typeExpr, /*allowParametric=*/true);
  return hoistGeneratorParams(entry.name, element, params,
                              /*implicitMode=*/true, entry.loc,
                              /*expandGenerators=*/true);
}

mlir::Type V::ZADO::resolveVariadicListType(ParamSyntax &entry,
                                            ExprEmitter &emitter,
                                            ResolvedParamList &params) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  mlir::Type element = resolveElementType(entry, emitter, params);
  if (!element)
    return {};
  DeclNode *decl = nullptr;
  LIT::StructType list =
      lookupVariadicStruct("VariadicList", 5, params.decl, entry.loc, decl);
  if (!list)
    return {};
  CallSiteInfo site(params.decl, entry.typeExpr);
  addElementBindings(site, entry);
  addKeywordOperand(site, entry.typeExpr, getTypeValueAttr(element), {});
  addKeywordOperand(site, entry.typeExpr, isOwnedFlag(context, entry), {});
  return instantiateFromBindings(list, decl, site);
}

/// The element trait of a pack's type list, when \p type is a
/// `ParameterList` or `TypeList` instance.
static mlir::TypedAttr getTypeListElement(mlir::Type type) {
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(
      type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type);
  if (!structType || structType.getParams().empty())
    return {};
  llvm::StringRef name = structType.getName().getValue();
  if (name != "ParameterList" && name != "TypeList")
    return {};
  mlir::TypedAttr element = structType.getParams().front();
  return llvm::isa<UnboundAttr>(element) ? mlir::TypedAttr() : element;
}

mlir::Type V::ZADO::resolveVariadicPackType(ParamSyntax &entry,
                                            ExprEmitter &emitter,
                                            ResolvedParamList &params) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  mlir::TypedAttr pack = emitter.emitExprAsComptimeValue(
      entry.typeExpr, ExprContextKind::InTypeSpecification);
  if (!pack)
    return {};
  mlir::Type packType = hoistGeneratorParams(
      entry.name, pack.getType(), params, /*implicitMode=*/true, entry.loc,
      /*expandGenerators=*/true);
  if (!packType)
    return {};
  if (!typesAreEquivalent(packType, pack.getType()))
    pack = UnknownAttr::get(context, packType);
  mlir::TypedAttr elementTrait = getTypeListElement(packType);
  if (!elementTrait) {
    session.emitError(entry.typeExpr->getLoc(),
                      "pack argument type list must reference a variadic "
                      "list")
        << entry.typeExpr->getSourceRange();
    return {};
  }
  DeclNode *decl = nullptr;
  LIT::StructType packStruct =
      lookupVariadicStruct("VariadicPack", 7, params.decl, entry.loc, decl);
  if (!packStruct)
    return {};
  CallSiteInfo site(params.decl, entry.typeExpr);
  addElementBindings(site, entry);
  addKeywordOperand(site, entry.typeExpr, elementTrait,
                    mlir::StringAttr::get(context, "element_trait"));
  addKeywordOperand(site, entry.typeExpr, isOwnedFlag(context, entry), {});
  mlir::Type traitType = getTypeFromTypeParamAttr(elementTrait);
  addKeywordOperand(
      site, entry.typeExpr,
      LIT::UnpackedAttr::get(context, pack, /*isKeyword=*/false,
                             traitType ? traitType : elementTrait.getType()),
      {});
  return instantiateFromBindings(packStruct, decl, site);
}

mlir::Type V::ZADO::resolveKwargsDictType(ParamSyntax &entry,
                                          mlir::Type valueType,
                                          ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  DeclNode *collections =
      session.importModule("std.collections", session.getRootDecl(), entry.loc)
          ->decl;
  mlir::Type type =
      session.lookupTypeInModule("OwnedKwargsDict", collections, entry.loc);
  auto dict = llvm::dyn_cast_or_null<LIT::StructType>(type);
  if (type == session.getTypeCheckErrorType())
    dict = {};
  else if (!dict || dict.getSignature().getParamTypes().size() != 1) {
    session.emitError(entry.loc,
                      "internal compiler error: OwnedKwargsDict type has "
                      "unexpected parameter signature; please file a bug");
    dict = {};
  }
  if (!dict || entry.hasError) {
    entry.hasError = true;
    return {};
  }
  UValue value = UValue::param(getTypeValueAttr(valueType));
  mlir::TypedAttr converted = emitter.probeConversion(
      value, entry.typeExpr, ExprContextKind::InTypeSpecification,
      dict.getSignature().getParamTypes().front());
  if (!converted) {
    entry.hasError = true;
    return {};
  }
  return dict.bindUnboundParams({converted});
}

mlir::Type V::ZADO::resolveVariadicParamType(ParamSyntax &entry,
                                             ExprEmitter &emitter,
                                             ResolvedParamList &params) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  mlir::Type element = resolveElementType(entry, emitter, params);
  if (!element)
    return {};
  // Values of types are listed by type; types themselves by the trait
  // they conform to.
  mlir::Type denoted = stripSugarFromParamType(getTypeOfTypeValue(element),
                                               /*aliasesOnly=*/false);
  bool ofValues = llvm::isa_and_nonnull<NonStructTypeType, LIT::TraitType>(
                      denoted) ||
                  (llvm::isa_and_nonnull<LIT::MetaType>(denoted) &&
                   llvm::isa<LIT::StructType>(
                       llvm::cast<LIT::MetaType>(denoted).getType()));
  llvm::StringRef name = ofValues ? "ParameterList" : "TypeList";
  llvm::StringRef first = ofValues ? "type" : "Trait";
  mlir::Type errorType = session.getTypeCheckErrorType();
  DeclNode *decl = nullptr;
  LIT::StructType list = lookupVariadicStruct(
      name, 2, params.decl, entry.loc, decl, "malformed ParameterList");
  if (!list)
    return {};
  CallSiteInfo site(params.decl, entry.typeExpr);
  addKeywordOperand(site, entry.typeExpr, getTypeValueAttr(element),
                    mlir::StringAttr::get(context, first));
  addKeywordOperand(site, entry.typeExpr,
                    UnboundAttr::get(context, LIT::UnresolvedType::get(context)),
                    mlir::StringAttr::get(context, "values"));
  mlir::Type bound = instantiateFromBindings(list, decl, site);
  if (!bound)
    return errorType;
  mlir::Type hoisted = hoistGeneratorParams(entry.name, bound, params,
                                            /*implicitMode=*/false, entry.loc,
                                            /*expandGenerators=*/true);
  return hoisted ? hoisted : errorType;
}
