//===- DeclParamEvalContext.cpp - Evaluating parameters over declarations -===//
//
// While the front end runs, most declarations a parameter expression names
// are still waiting to be resolved, so the session's evaluation context
// answers through the declaration resolver: the struct behind a type value
// is completed before its fields or conformances are read, a conformance
// entry is completed before its witnesses are, and questions about traits
// are decided from the declarations of the types involved.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/SharedParseState.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITParamEvalContext.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

mlir::Operation *
DeclParamEvalContext::lookupDeclOpForSymbol(mlir::SymbolRefAttr symbol) {
  DeclNode *decl =
      symbol ? session.getDeclResolver().findDeclBySymbol(symbol) : nullptr;
  return decl ? decl->getOp() : nullptr;
}

std::optional<StructGeneratorRecord>
DeclParamEvalContext::lookupStructGenerator(mlir::Attribute attr) {
  auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(attr);
  if (!typed)
    return std::nullopt;
  DeclResolver &resolver = session.getDeclResolver();
  if (LIT::StructType structType = LIT::getTypeParamStructType(typed)) {
    DeclNode *decl = resolver.findDeclBySymbol(structType.getSymbol());
    if (!decl ||
        !resolver.resolveDecl(decl, DeclNode::Complete, decl->getLoc()))
      return std::nullopt;
    StructGeneratorRecord record;
    record.op = decl->getOp();
    record.decl =
        llvm::dyn_cast_or_null<StructDeclInterface>(record.op);
    record.paramValues.assign(structType.getParams().begin(),
                              structType.getParams().end());
    return record;
  }
  // A struct generator made earlier in the session is read as it stands;
  // nothing is resolved for it.
  auto ref = llvm::dyn_cast_or_null<TypeGeneratorRefAttr>(
      getTypeGeneratorRefOrInstance(typed));
  if (!ref)
    return std::nullopt;
  DeclNode *decl = resolver.findDeclBySymbol(ref.getSymbol());
  if (!decl || !llvm::isa_and_nonnull<StructGeneratorOp>(decl->getOp()))
    return std::nullopt;
  StructGeneratorRecord record;
  record.op = decl->getOp();
  record.decl = llvm::cast<StructDeclInterface>(record.op);
  record.paramValues.assign(ref.getParamValues().begin(),
                            ref.getParamValues().end());
  return record;
}

mlir::Operation *DeclParamEvalContext::lookupConformance(mlir::StringAttr name,
                                                         mlir::Operation *place) {
  if (!place || !name)
    return nullptr;
  DeclResolver &resolver = session.getDeclResolver();
  if (llvm::isa<LIT::StructDeclOp>(place)) {
    DeclNode *structDecl = resolver.lookupDeclForOp(place);
    llvm::ArrayRef<DeclNode *> found =
        structDecl ? structDecl->lookupMember(name) : llvm::ArrayRef<DeclNode *>();
    if (found.empty() ||
        !resolver.resolveDecl(found.front(), DeclNode::Complete,
                              found.front()->getLoc()))
      return nullptr;
    return found.front()->getOp();
  }
  if (place->getNumRegions() == 0)
    return nullptr;
  for (mlir::Block &block : place->getRegion(0))
    for (mlir::Operation &op : block)
      if (auto conformance = llvm::dyn_cast<ConformanceOp>(op))
        if (conformance.getSymNameAttr() == name)
          return conformance;
  return nullptr;
}

void DeclParamEvalContext::withBinder(
    llvm::ArrayRef<ParamDeclAttr> decls, llvm::ArrayRef<mlir::TypedAttr> values,
    llvm::function_ref<void(ParamBinder &)> callback) {
  ParamBinder binder = ParamBinder::init(decls, values);
  binder.setEvaluator(this);
  callback(binder);
}

mlir::Operation *DeclParamEvalContext::lookupGenerator(mlir::SymbolRefAttr symbol) {
  DeclNode *decl =
      symbol ? session.getDeclResolver().lookupFunctionDeclBySymbol(symbol)
             : nullptr;
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  return llvm::isa_and_nonnull<FuncInterface>(op) ? op : nullptr;
}

/// The scalar boolean constant \p value.
static mlir::TypedAttr getBoolConstant(mlir::MLIRContext *context, bool value) {
  return SIMDAttr::get(
      context, {SIMDElementValue(llvm::APInt(1, value), DTypeCodes::Bool)},
      llvm::cast<SIMDType>(SIMDType::getScalarBool(context)));
}

/// The type a type value stands for: the type it holds unless that is a
/// parameter, whose bound (the value's own type) says more.
static mlir::Type getStaticTypeOfTypeValue(mlir::TypedAttr value) {
  if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(
          stripSugarAttr(value, /*aliasesOnly=*/false))) {
    mlir::Type held =
        stripSugarFromParamType(typeParam.getValue(), /*aliasesOnly=*/false);
    if (held && !llvm::isa<ParamType>(held))
      return held;
  }
  return value.getType();
}

std::optional<mlir::Attribute>
DeclParamEvalContext::evaluate(mlir::TypedAttr value) {
  if (!value)
    return std::nullopt;
  mlir::TypedAttr stripped = stripSugarAttr(value, /*aliasesOnly=*/false);
  if (auto conforms = llvm::dyn_cast<TypeConformsToTraitAttr>(stripped)) {
    if (std::optional<mlir::TypedAttr> folded = LIT::foldConformanceByBound(
            conforms, [&](mlir::SymbolRefAttr symbol) {
              return lookupDeclOpForSymbol(symbol);
            }))
      return mlir::Attribute(*folded);
    // A struct conforms through its own list and through the extensions
    // the program imports, which only the declarations know of; the
    // struct's own conformance entries leave the extensions out.
    if (LIT::StructType structType =
            LIT::getTypeParamStructType(conforms.getTypeValue())) {
      auto query = LIT::TraitType::get(value.getContext(),
                                       conforms.getTraitSymbols(), {});
      switch (checkTypeConformsTo(structType, query, session, {})) {
      case ConformanceAnswer::Conforms:
        return mlir::Attribute(getBoolConstant(value.getContext(), true));
      case ConformanceAnswer::DoesNotConform:
        return mlir::Attribute(getBoolConstant(value.getContext(), false));
      case ConformanceAnswer::Undecided:
        break;
      }
    }
    // Left to the attribute's own evaluation, which reads the struct's
    // conformance entries through this context.
    return std::nullopt;
  }
  if (auto refined = llvm::dyn_cast<IsRefinedTypeAttr>(stripped)) {
    auto target = llvm::dyn_cast_or_null<TypeParamAttr>(
        stripSugarAttr(refined.getTargetType(), /*aliasesOnly=*/false));
    auto trait = target ? llvm::dyn_cast<LIT::TraitType>(stripSugarFromParamType(
                              target.getValue(), /*aliasesOnly=*/false))
                        : LIT::TraitType();
    if (!trait)
      return std::nullopt;
    switch (checkTypeConformsTo(getStaticTypeOfTypeValue(refined.getSourceType()),
                                trait, session, {})) {
    case ConformanceAnswer::Conforms:
      return mlir::Attribute(getBoolConstant(value.getContext(), true));
    case ConformanceAnswer::DoesNotConform:
      return mlir::Attribute(getBoolConstant(value.getContext(), false));
    case ConformanceAnswer::Undecided:
      return std::nullopt;
    }
  }
  auto downcast = llvm::dyn_cast<DowncastAttr>(stripped);
  if (!downcast)
    return std::nullopt;
  if (mlir::TypedAttr folded = LIT::foldDowncastOfStruct(downcast))
    return mlir::Attribute(folded);
  auto target = llvm::dyn_cast<LIT::TraitType>(
      stripSugarFromParamType(downcast.getType(), /*aliasesOnly=*/false));
  if (!target)
    return std::nullopt;
  mlir::TypedAttr input = downcast.getInputTypeValue();
  if (checkTypeConformsTo(getStaticTypeOfTypeValue(input), target, session,
                          {}) == ConformanceAnswer::Conforms)
    return mlir::Attribute(UpcastAttr::getFolded(downcast.getType(), input));
  auto source = llvm::dyn_cast<LIT::TraitType>(
      stripSugarFromParamType(input.getType(), /*aliasesOnly=*/false));
  if (!source)
    return std::nullopt;
  // The value is known to have its own traits and the target's: it is seen
  // through the composition of both.
  llvm::SmallVector<mlir::SymbolRefAttr> both(source.getTraits());
  llvm::append_range(both, target.getTraits());
  LIT::sortAttributeList(both);
  auto combined = LIT::TraitType::get(value.getContext(), both, {});
  return mlir::Attribute(UpcastAttr::getFolded(
      downcast.getType(),
      DowncastAttr::get(value.getContext(), combined, input)));
}
