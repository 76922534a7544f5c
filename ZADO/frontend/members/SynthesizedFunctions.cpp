//===- SynthesizedFunctions.cpp - Functions no source text spells ---------===//
//
// A synthesised function is built exactly as the parser would build the
// same signature written out: its reference arguments' named origins become
// the implicit origin parameters after the explicit ones, and the generator
// refers to them as implicit origins. Equal descriptions give equal symbol
// names, which is how a second declaration of one member is recognised and
// skipped.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/members/SynthesizedFunctions.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/frontend/calls/AsyncCalls.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/FunctionSymbolNames.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/SymbolTable.h"

using namespace V::ZADO;

StructMemberSynthesizer::StructMemberSynthesizer(DeclNode *structDecl)
    : session(structDecl->getSession()), structDecl(structDecl),
      structOp(structDecl->getOp()) {}

/// The origin parameter a memory argument of type \p type names, or null.
static ParamDeclAttr getNamedOriginDecl(mlir::Type type) {
  auto ref = llvm::dyn_cast<LIT::RefType>(type);
  if (!ref)
    return {};
  mlir::TypedAttr origin = ref.getOrigin();
  if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
    origin = cast.getOperand();
  auto named = llvm::dyn_cast_or_null<ParamDeclRefAttr>(origin);
  return named ? ParamDeclAttr::get(named.getContext(), named.getName(),
                                    named.getType())
               : ParamDeclAttr();
}

/// The op named \p symName among the symbols where \p builder inserts.
static mlir::Operation *lookupExistingSymbol(ParserSession &session,
                                             mlir::OpBuilder &builder,
                                             mlir::StringAttr symName) {
  mlir::Block *block = builder.getInsertionBlock();
  mlir::Operation *tableOp = block ? block->getParentOp() : nullptr;
  if (!tableOp)
    return nullptr;
  if (tableOp->hasTrait<mlir::OpTrait::SymbolTable>())
    return session.getSymbolTables().lookupSymbolIn(tableOp, symName);
  for (mlir::Operation &op : *block)
    if (op.getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()) == symName)
      return &op;
  return nullptr;
}

LIT::FnOp V::ZADO::buildSynthesizedFnOp(ParserSession &session,
                                        DeclNode *parent,
                                        const SynthesizedFnShape &shape,
                                        mlir::OpBuilder &builder) {
  mlir::MLIRContext *context = session.getContext();

  // Implicit origins of the types become named origin parameters.
  ImplicitOriginNamer namer;
  llvm::SmallVector<mlir::Type> inputs;
  for (mlir::Type type : shape.argTypes) {
    mlir::Type named = namer.substituteType(type, 0);
    if (!named)
      return {};
    inputs.push_back(named);
  }

  llvm::SmallVector<ParamDeclAttr> implicitOrigins;
  auto isDeclared = [&](ParamDeclAttr decl) {
    return llvm::is_contained(shape.explicitParams, decl) ||
           llvm::is_contained(implicitOrigins, decl);
  };
  for (auto [type, convention] : llvm::zip(inputs, shape.argConventions))
    if (LIT::lendsMemory(convention))
      if (ParamDeclAttr decl = getNamedOriginDecl(type);
          decl && !isDeclared(decl))
        implicitOrigins.push_back(decl);

  auto metadata = LIT::FnMetadataAttr::get(
      context, implicitOrigins.size(),
      makeSignatureOriginSet(shape.paramPogList, shape.explicitParams,
                             context),
      /*disabled=*/false);
  llvm::SmallVector<mlir::Type, 1> results;
  if (shape.resultType)
    results.push_back(shape.resultType);
  auto functionType = mlir::FunctionType::get(context, inputs, results);
  // A synthesised function has no subprogram of its own, so its location
  // must not be scoped by whatever debug scope is current (the file being
  // resolved when a library struct's members are made).
  mlir::Location loc =
      DebugInfo::stripDebugInfoFromLocation(session.getLoc(shape.loc));
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      shape.explicitParams, functionType, shape.argConventions,
      shape.funcTypeFlags, metadata,
      shape.paramPogList ? shape.paramPogList : PogListAttr::getEmpty(context),
      [&] { return mlir::emitError(loc); },
      shape.argPogList ? shape.argPogList : PogListAttr::getEmpty(context));
  auto fullGenerator = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
      LIT::abstractImplicitOriginDecls(generator, implicitOrigins));
  if (!fullGenerator)
    return {};

  mlir::StringAttr symName =
      buildFnSymbolName(shape.name, parent, fullGenerator,
                        &session.symbolTypeTexts);
  if (!shape.symbolSuffix.empty())
    symName = mlir::StringAttr::get(context, symName.getValue() +
                                                 shape.symbolSuffix);
  if (lookupExistingSymbol(session, builder, symName))
    return {};

  auto fn = LIT::FnOp::createFromGenerator(builder, loc, symName, shape.name,
                                           fullGenerator);
  const LIT::SpecialFnInfo &info =
      LIT::getSpecialFnInfoForKind(shape.specialFnKind);
  if (info.flags & LIT::MayBeStatic)
    fn.setIsStatic(true);
  llvm::SmallVector<ParamDeclAttr> params(shape.explicitParams);
  llvm::append_range(params, implicitOrigins);
  if (!params.empty())
    fn.setParamsAttr(ParamDeclArrayAttr::get(context, params));
  if (shape.specialFnKind)
    fn.setSpecialFnKindValue(shape.specialFnKind);
  fn.setSynthetic(true);
  fn.setFunctionType(functionType);
  fn.setInlineLevel(shape.inlineLevel);

  mlir::Region &body = fn.getBodyRegion();
  if (body.empty())
    body.emplaceBlock();
  for (mlir::Type input : inputs)
    body.front().addArgument(input, loc);
  return fn;
}

std::pair<LIT::FnOp, DeclNode *>
V::ZADO::declareSynthesizedFunction(ParserSession &session, DeclNode *parent,
                                    const SynthesizedFnShape &shape,
                                    mlir::OpBuilder &builder) {
  LIT::FnOp fn = buildSynthesizedFnOp(session, parent, shape, builder);
  if (!fn)
    return {};
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *node = resolver.createResolvedDecl(fn, {}, shape.name, shape.loc,
                                               parent);
  if (PogListAttr pogs = shape.paramPogList) {
    llvm::SmallVector<mlir::Attribute> constraints(
        pogs.getBodyConstraints().begin(), pogs.getBodyConstraints().end());
    for (PogMetadataAttr pog : pogs.getPogs())
      llvm::append_range(constraints, pog.getConstraints());
    node->addUniqueDependencies(constraints);
  }
  resolver.insertDeclOp(fn, node);
  return {fn, node};
}
