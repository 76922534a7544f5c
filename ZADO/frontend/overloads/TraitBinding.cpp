//===- TraitBinding.cpp - Type values bound to trait-bounded parameters ----===//
//
// A parameter whose type is "some type conforming to these traits" accepts
// struct types, other trait-bounded types, MLIR types and function
// literals. Whether a type satisfies such a bound is a question of
// conformance; MLIR types and functions have no declaration of their own
// and conform through the standard library's stub struct `__MLIRType`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/TraitBinding.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/frontend/emit/UValue.h"

using namespace V;
using namespace V::ZADO;

static mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false)
              : mlir::Type();
}

static mlir::Type stripMeta(mlir::Type type) {
  return type ? strip(getMetaTypeOfType(type)) : mlir::Type();
}

/// The struct type a type value's type denotes: the struct a meta type
/// wraps, looked through one more meta type; null for anything else.
static mlir::Type getDenotedStruct(mlir::Type type) {
  auto meta = llvm::dyn_cast_or_null<LIT::MetaType>(type);
  if (!meta)
    return {};
  mlir::Type inner = strip(meta.getType());
  if (auto innerMeta = llvm::dyn_cast_or_null<LIT::MetaType>(inner))
    inner = strip(innerMeta.getType());
  return llvm::isa_and_nonnull<LIT::StructType>(inner) ? inner : mlir::Type();
}

/// Whether \p sourceMeta, the meta type of a value's type, says the value
/// denotes a struct type. An instance of a struct, whose meta type is one
/// level shallower, is not a type and binds to no trait bound.
static bool isMetaOfStructMeta(mlir::Type sourceMeta) {
  auto meta = llvm::dyn_cast_or_null<LIT::MetaType>(sourceMeta);
  return meta && isStructMetaType(strip(meta.getType()));
}

/// The function-literal generator \p type is the meta type of, or null.
static GeneratorType getFuncLiteralOfMeta(mlir::Type type) {
  auto meta = llvm::dyn_cast_or_null<LIT::MetaType>(type);
  if (!meta || !LIT::isFuncLiteralGenerator(meta.getType()))
    return {};
  return llvm::dyn_cast<GeneratorType>(meta.getType());
}

static bool conforms(mlir::Type type, LIT::TraitType traits,
                     ParserSession &session,
                     llvm::ArrayRef<mlir::TypedAttr> facts = {}) {
  return type && traits &&
         checkTypeConformsTo(type, traits, session, facts) ==
             ConformanceAnswer::Conforms;
}

/// The declaration of the stub struct `__MLIRType` of `std.builtin._stubs`,
/// importing that module when needed; null when it is not a struct.
static DeclNode *lookupMLIRTypeStub(ParserSession &session, llvm::SMLoc loc) {
  DeclNode *module =
      session.importModule("std.builtin._stubs", session.getRootDecl(), loc)
          ->decl;
  if (!module || module->isInvalid())
    return nullptr;
  LookupResult result =
      session.lookupNameInScope("__MLIRType", loc, module,
                                /*walkOuterScopes=*/false,
                                /*resolveAllFound=*/true);
  if (!result.found() || result.decls.empty())
    return nullptr;
  DeclNode *decl = result.decls.front();
  return decl->getOp() && llvm::isa<LIT::StructDeclOp>(decl->getOp())
             ? decl
             : nullptr;
}

/// Whether MLIR types satisfy \p traits: whether the stub standing for them
/// conforms.
static bool stubConformsTo(ParserSession &session, llvm::SMLoc loc,
                           LIT::TraitType traits) {
  DeclNode *stub = lookupMLIRTypeStub(session, loc);
  if (!stub)
    return false;
  auto structOp = llvm::cast<LIT::StructDeclOp>(stub->getOp());
  return conforms(structOp.getStructType(), traits, session,
                  collectScopeFacts(stub));
}

DeclNode *V::ZADO::findClosureTraitDecl(ParserSession &session,
                                        LIT::TraitType traits) {
  if (!traits)
    return nullptr;
  for (mlir::SymbolRefAttr symbol : traits.getTraits()) {
    DeclNode *decl = lookupDeclBySymbol(symbol, session);
    if (!decl || decl->isInvalid())
      continue;
    auto trait = llvm::dyn_cast_or_null<LIT::TraitDeclOp>(decl->getOp());
    if (trait && trait.getDefinesClosure())
      return decl;
  }
  return nullptr;
}

FuncTypeGeneratorType V::ZADO::getClosureTraitSignature(ParserSession &session,
                                                        mlir::Type type,
                                                        bool withOwnParams) {
  auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(strip(type));
  DeclNode *closure = traits ? findClosureTraitDecl(session, traits) : nullptr;
  if (!closure)
    return {};
  mlir::TypeAttr signature =
      llvm::cast<LIT::TraitDeclOp>(closure->getOp()).getClosureSignatureAttr();
  auto funcType =
      signature ? llvm::dyn_cast<FuncTypeGeneratorType>(signature.getValue())
                : FuncTypeGeneratorType();
  // A signature over parameters of the trait's own is known only with the
  // values a conforming type gives them.
  bool namesParams = false;
  if (funcType && !withOwnParams)
    funcType.walk([&](ParamDeclRefAttr) { namesParams = true; });
  return namesParams ? FuncTypeGeneratorType() : funcType;
}

bool V::ZADO::functionSatisfiesTrait(ParserSession &session, DeclNode *use,
                                     llvm::SMLoc loc, mlir::TypedAttr symbol,
                                     LIT::AnyTraitType bound) {
  LIT::TraitType traits = bound.getTraitType();
  // A function stands for a closure of its own type: it satisfies the
  // closure trait of that type (its wrapper has the lifecycle traits).
  if (DeclNode *closure = findClosureTraitDecl(session, traits)) {
    auto trait = llvm::cast<LIT::TraitDeclOp>(closure->getOp());
    auto funcType = symbol ? llvm::dyn_cast<FuncTypeGeneratorType>(
                                 strip(symbol.getType()))
                           : FuncTypeGeneratorType();
    mlir::TypeAttr signature = trait.getClosureSignatureAttr();
    if (!funcType || !signature)
      return false;
    // Its own closure trait, or one of a signature it binds to as a function
    // value (through a thunk where results or arguments travel otherwise).
    return getFunctionTypeTraitKey(funcType).type == signature.getValue() ||
           ArgumentBinder::bindArgument(
               UValue::param(UnknownAttr::get(funcType.getContext(), funcType)),
               /*node=*/nullptr, signature.getValue(), use, session);
  }
  return stubConformsTo(session, loc, traits);
}

BoundDecision V::ZADO::typeSatisfiesBound(ParserSession &session,
                                          llvm::SMLoc loc, mlir::Type source,
                                          mlir::Type bound, DeclNode *use) {
  if (!source || !bound)
    return BoundDecision::NotApplicable;
  auto decide = [](bool value) {
    return value ? BoundDecision::True : BoundDecision::False;
  };
  if (isSameTypeIgnoringSugar(source, bound))
    return BoundDecision::True;
  mlir::Type strippedBound = strip(bound), strippedSource = strip(source);
  if (llvm::isa<TypeType>(strippedBound))
    return decide(isTypeDenotingType(source));
  // A struct bounds nothing: its kind is a struct's meta type, which is no
  // trait, and it is no trait itself. Most bounds asked about are the
  // struct an argument is matched against, answered without uniquing that
  // meta type.
  if (llvm::isa<LIT::StructType>(strippedBound))
    return BoundDecision::NotApplicable;

  if (auto metaTrait =
          llvm::dyn_cast_or_null<LIT::AnyTraitType>(stripMeta(bound))) {
    LIT::TraitType traits = metaTrait.getTraitType();
    if (llvm::isa<NonStructTypeType>(strippedSource))
      return decide(stubConformsTo(session, loc, traits));
    // A function value (a symbol of a function type) binds to the closure
    // trait of its type through its function-pointer wrapper.
    if (FuncTypeGeneratorType::classof(strippedSource) &&
        findClosureTraitDecl(session, traits))
      return decide(functionSatisfiesTrait(
          session, use, loc, UnknownAttr::get(source.getContext(), source),
          metaTrait));
    mlir::Type sourceMeta = stripMeta(source);
    if (!isMetaOfStructMeta(sourceMeta) &&
        !llvm::isa_and_nonnull<LIT::AnyTraitType>(sourceMeta)) {
      if (GeneratorType literal = getFuncLiteralOfMeta(strippedSource))
        return decide(functionSatisfiesTrait(
            session, use, loc, literal.getFuncLiteralSymbolConstant(),
            metaTrait));
      return BoundDecision::NotApplicable;
    }
    if (!lookupDeclOfType(source, session))
      return BoundDecision::False;
    // A struct with a fitting `__call__` conforms to a closure trait without
    // declaring it: the conformance is made here.
    if (DeclNode *closure = findClosureTraitDecl(session, traits))
      (void)session.getClosureBuilder().checkCallConformanceStrict(
          source, closure, loc);
    return decide(conforms(source, traits, session, collectScopeFacts(use)));
  }

  if (auto trait = llvm::dyn_cast<LIT::AnyTraitType>(strippedBound)) {
    if (auto outer = llvm::dyn_cast<LIT::MetaType>(strippedSource))
      if (GeneratorType literal = getFuncLiteralOfMeta(strip(outer.getType())))
        return decide(functionSatisfiesTrait(
            session, use, loc, literal.getFuncLiteralSymbolConstant(), trait));
    // The kind of a function or MLIR type: such types meet a trait through
    // the stub that stands for them, as their values do above.
    if (llvm::isa<NonStructTypeType>(strippedSource))
      return decide(stubConformsTo(session, loc, trait.getTraitType()));
    mlir::Type sourceTraits;
    if (auto sourceTrait = llvm::dyn_cast<LIT::AnyTraitType>(strippedSource))
      sourceTraits = sourceTrait.getTraitType();
    else
      sourceTraits = getDenotedStruct(strippedSource);
    if (!sourceTraits)
      return BoundDecision::NotApplicable;
    return decide(conforms(sourceTraits, trait.getTraitType(), session,
                           collectScopeFacts(use)));
  }
  return BoundDecision::NotApplicable;
}

//===----------------------------------------------------------------------===//
// Binding values
//===----------------------------------------------------------------------===//

static mlir::TypedAttr reportExistential(ParserSession &session,
                                         const ASTNode *node) {
  session.emitError(node->getLoc(), "existentials are not supported yet!")
      << node->getSourceRange();
  return {};
}

/// "<prefix><type> to trait <traits>" at \p node; null.
static mlir::TypedAttr reportCannotBind(ParserSession &session,
                                        const ASTNode *node,
                                        llvm::StringRef prefix, mlir::Type type,
                                        LIT::TraitType traits) {
  ParserDiagnostic diagnostic = session.emitError(node->getLoc(), prefix);
  diagnostic.appendType(type);
  diagnostic << " to trait ";
  diagnostic.appendType(traits);
  diagnostic << node->getSourceRange();
  return {};
}

mlir::TypedAttr V::ZADO::bindTypeToTrait(ExprEmitter &emitter,
                                         const UValue &value,
                                         const ASTNode *node,
                                         LIT::TraitType traits) {
  ParserSession &session = emitter.getSession();
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr() : nullptr;
  if (!attr)
    return reportExistential(session, node);
  mlir::Type type = attrToType(attr);
  // A struct whose `__call__` fits a closure trait conforms to it here.
  if (DeclNode *closure = findClosureTraitDecl(session, traits))
    (void)session.getClosureBuilder().checkCallConformanceStrict(
        type, closure, node->getLoc());
  // An undecided conformance binds: the constraints that decide it are
  // checked where the bound value is used.
  if (checkTypeConformsTo(type, traits, session,
                          collectScopeFacts(emitter.getOwner())) ==
      ConformanceAnswer::DoesNotConform)
    return reportCannotBind(session, node, "cannot bind type ", type, traits);
  // The parameter receives the type seen as a value of the trait.
  return UpcastAttr::getFolded(traits, attr);
}

mlir::TypedAttr V::ZADO::bindMLIRTypeToTrait(ExprEmitter &emitter,
                                             const UValue &value,
                                             const ASTNode *node,
                                             LIT::TraitType traits) {
  ParserSession &session = emitter.getSession();
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr() : nullptr;
  if (!attr)
    return reportExistential(session, node);
  if (getFuncLiteralOfMeta(strip(attr.getType())))
    attr = UpcastAttr::getFolded(NonStructTypeType::get(session.getContext()),
                                 attr);
  mlir::Type denoted =
      TypeParamAttr::getIfTypeParam(attr) ? attrToType(attr) : mlir::Type();
  DeclNode *stub = lookupMLIRTypeStub(session, node->getLoc());
  if (!stub) {
    session.emitError(node->getLoc(), "malformed builtin._stubs.__MLIRType")
        << node->getSourceRange();
    return {};
  }
  auto structOp = llvm::cast<LIT::StructDeclOp>(stub->getOp());
  if (!conforms(structOp.getStructType(), traits, session)) {
    return reportCannotBind(session, node, "cannot bind MLIR type ", denoted,
                            traits);
  }
  if (auto param = llvm::dyn_cast_or_null<ParamType>(strip(denoted)))
    return UpcastAttr::getFolded(traits, param.getParam());
  // The stub's parameter is a plain type value; a value of a narrower kind
  // (an MLIR or function type) is seen as one, or the instance has no
  // signature.
  auto signature = llvm::cast<LIT::TypeSignatureType>(structOp.getSignature());
  if (signature.getParamTypes().size() == 1)
    attr = UpcastAttr::getFolded(signature.getParamTypes().front(), attr);
  LIT::StructType stubType = structOp.getStructType({attr});
  if (!stubType || !stubType.getSignature()) {
    session.emitError(node->getLoc(), "malformed builtin._stubs.__MLIRType")
        << node->getSourceRange();
    return {};
  }
  return TypeParamAttr::getWithSugared(stubType, denoted, traits);
}

mlir::Type V::ZADO::getFunctionClosureType(ParserSession &session,
                                           DeclNode *scope, llvm::SMLoc loc,
                                           mlir::TypedAttr symbol,
                                           DeclNode *closureTrait) {
  // Its function-pointer wrapper, of the trait's signature when the
  // function's own type only converts to it.
  FuncTypeGeneratorType asType;
  auto funcType =
      symbol ? llvm::dyn_cast<FuncTypeGeneratorType>(strip(symbol.getType()))
             : FuncTypeGeneratorType();
  mlir::TypeAttr signature = llvm::cast<LIT::TraitDeclOp>(closureTrait->getOp())
                                 .getClosureSignatureAttr();
  if (funcType && signature &&
      getFunctionTypeTraitKey(funcType).type != signature.getValue())
    asType = llvm::dyn_cast<FuncTypeGeneratorType>(signature.getValue());
  return session.getClosureBuilder().convertFunctionToClosure(scope, loc,
                                                              symbol, asType);
}

mlir::TypedAttr V::ZADO::bindFunctionToTrait(ExprEmitter &emitter,
                                             const UValue &value,
                                             const ASTNode *node,
                                             mlir::TypedAttr symbol,
                                             LIT::AnyTraitType bound) {
  ParserSession &session = emitter.getSession();
  if (DeclNode *trait = findClosureTraitDecl(session, bound.getTraitType())) {
    // First a value of the trait's function type: a thunk where the
    // function's results or arguments travel otherwise.
    if (FuncTypeGeneratorType signature =
            getClosureTraitSignature(session, bound.getTraitType());
        signature && symbol &&
        !typesAreEquivalent(symbol.getType(), signature)) {
      UValue function = UValue::param(symbol);
      symbol = emitter.probeConversion(function, node, emitter.getContextKind(),
                                       signature);
      if (!symbol)
        return {};
    }
    mlir::Type closure = getFunctionClosureType(session, emitter.getOwner(),
                                                node->getLoc(), symbol, trait);
    if (!closure) {
      session.emitError(node->getLoc(), "cannot use this function as a "
                                        "closure of type ")
              .appendType(bound.getTraitType())
          << node->getSourceRange();
      return {};
    }
    return bindTypeToTrait(emitter, UValue::param(getTypeValueAttr(closure)),
                           node, bound.getTraitType());
  }
  return bindMLIRTypeToTrait(emitter, value, node, bound.getTraitType());
}

std::pair<mlir::TypedAttr, bool>
V::ZADO::convertToTraitValue(ExprEmitter &emitter, const UValue &value,
                             const ASTNode *node, mlir::Type source,
                             mlir::Type target) {
  // A value converted to a struct is not bound to a trait: the struct's kind
  // is no trait, nor is the struct. Conversions to a struct are most of
  // those asked, answered without uniquing the struct's meta type.
  if (llvm::isa_and_nonnull<LIT::StructType>(strip(target)))
    return {{}, false};
  ParserSession &session = emitter.getSession();
  mlir::Type strippedSource = strip(source);
  if (auto metaTrait =
          llvm::dyn_cast_or_null<LIT::AnyTraitType>(stripMeta(target))) {
    LIT::TraitType traits = metaTrait.getTraitType();
    if (llvm::isa_and_nonnull<NonStructTypeType>(strippedSource))
      return {bindMLIRTypeToTrait(emitter, value, node, traits), true};
    if (FuncTypeGeneratorType::classof(strippedSource) &&
        value.is(UValue::Param) && findClosureTraitDecl(session, traits))
      return {
          bindFunctionToTrait(emitter, value, node, value.getAttr(), metaTrait),
          true};
    mlir::Type sourceMeta = stripMeta(source);
    if (isMetaOfStructMeta(sourceMeta) ||
        llvm::isa_and_nonnull<LIT::AnyTraitType>(sourceMeta))
      return {bindTypeToTrait(emitter, value, node, traits), true};
    if (GeneratorType literal = getFuncLiteralOfMeta(strippedSource))
      return {bindFunctionToTrait(emitter, value, node,
                                  literal.getFuncLiteralSymbolConstant(),
                                  metaTrait),
              true};
  }
  auto trait = llvm::dyn_cast_or_null<LIT::AnyTraitType>(strip(target));
  if (!trait)
    return {{}, false};
  if (auto outer = llvm::dyn_cast_or_null<LIT::MetaType>(strippedSource))
    if (GeneratorType literal = getFuncLiteralOfMeta(strip(outer.getType()))) {
      mlir::TypedAttr bound = bindFunctionToTrait(
          emitter, value, node, literal.getFuncLiteralSymbolConstant(), trait);
      if (!bound)
        return {{}, true};
      return {TypeParamAttr::get(bound.getType(), trait), true};
    }
  mlir::TypedAttr attr = value.is(UValue::Param) ? value.getAttr() : nullptr;
  if (!attr)
    return {reportExistential(session, node), true};
  mlir::Type sourceTraits;
  if (auto sourceTrait =
          llvm::dyn_cast_or_null<LIT::AnyTraitType>(strippedSource))
    sourceTraits = sourceTrait.getTraitType();
  else
    sourceTraits = getDenotedStruct(strippedSource);
  if (!sourceTraits || !conforms(sourceTraits, trait.getTraitType(), session))
    return {{}, false};
  return {TypeParamAttr::get(attrToType(attr), trait), true};
}
