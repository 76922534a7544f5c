//===- ParamInference.cpp - The state of one parameter inference ----------===//
//
// A parameter's own constraints are checked when it is bound. Only a
// constraint that folds to true counts as proved: one that folds to false
// refutes the binding, and one that stays symbolic is recorded as unproven
// and refuses it too, so that a candidate is never taken as viable on a
// guess; overload resolution then tells the call it lacks evidence.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/ParamInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/overloads/CallInferenceInternal.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

ParamInferenceState::ParamInferenceState(DeclNode *contextDecl,
                                         ParserSession &session,
                                         llvm::ArrayRef<mlir::Type> paramTypes,
                                         PogListAttr paramList,
                                         llvm::SMLoc defaultLoc, bool quiet,
                                         EvidenceSink *evidenceSink)
    : evidenceSink(evidenceSink), session(session), contextDecl(contextDecl),
      paramTypes(paramTypes), paramList(paramList), defaultLoc(defaultLoc),
      quiet(quiet) {
  // Every parameter starts unbound. Filled in place: a binder assigned
  // from another moves its inline memo slot by slot.
  for (size_t index = 0, e = paramTypes.size(); index != e; ++index)
    binder.appendPositional(mlir::TypedAttr());
}

ParamInferenceState::~ParamInferenceState() {
  if (pending && quiet)
    pending->deactivate();
}

void ParamInferenceState::setBinding(unsigned index, mlir::TypedAttr value) {
  binder.setPositional(index, value);
}

mlir::Type ParamInferenceState::substitute(mlir::Type type) {
  return type ? binder.substituteType(type, 0) : type;
}

mlir::TypedAttr ParamInferenceState::substitute(mlir::TypedAttr value) {
  return value ? binder.substituteTypedAttr(value) : value;
}

std::optional<unsigned>
ParamInferenceState::findOpenParam(mlir::Attribute element) {
  std::optional<int64_t> index =
      findScopeParamIndex(session.scopeParamIndices, element);
  return index ? std::optional<unsigned>(*index) : std::nullopt;
}

std::optional<unsigned> ParamInferenceState::findOpenParam(mlir::Type element) {
  std::optional<int64_t> index =
      findScopeParamIndexInType(session.scopeParamIndices, element);
  return index ? std::optional<unsigned>(*index) : std::nullopt;
}

mlir::Type ParamInferenceState::replaceOpenParamsWithUnbound(mlir::Type type) {
  mlir::Type stripped =
      type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
  auto selfType = [&] {
    mlir::Type self = getStructSelfType(type, session);
    return self ? self : type;
  };
  if (!llvm::isa_and_nonnull<LIT::StructType>(stripped))
    return selfType();
  llvm::SmallVector<mlir::TypedAttr, 3> values;
  bool anyKept = false;
  mlir::MLIRContext *context = type.getContext();
  for (mlir::TypedAttr value : getGeneratorOrStructInfo(type)) {
    if (!findOpenParam(value)) {
      values.push_back(value);
      anyKept = true;
      continue;
    }
    mlir::Type valueType = value.getType();
    if (findOpenParam(valueType))
      valueType = ParamType::getFromParam(
          UnboundAttr::get(context, TypeType::get(context)));
    values.push_back(UnboundAttr::get(context, valueType));
  }
  DeclNode *decl = anyKept ? lookupDeclOfType(type, session) : nullptr;
  if (auto structOp = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
          decl ? decl->getOp() : nullptr))
    return structOp.getStructType(values);
  return selfType();
}

ParserDiagnostic &
ParamInferenceState::emitError(std::optional<llvm::SMLoc> loc) {
  if (pending)
    pending->deactivate();
  pending.reset();
  pending.emplace(session.emitError(loc.value_or(defaultLoc), ""));
  if (failureTextDropped)
    pending->deactivate();
  return *pending;
}

std::optional<ParserDiagnostic> ParamInferenceState::takePendingDiagnostic() {
  std::optional<ParserDiagnostic> taken = std::move(pending);
  pending.reset();
  return taken;
}

std::optional<bool> V::ZADO::getKnownTruth(mlir::Attribute proposition) {
  auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(proposition);
  value = value ? stripAllSugar(value) : value;
  if (auto integer = llvm::dyn_cast_or_null<mlir::IntegerAttr>(value))
    return !integer.getValue().isZero();
  if (auto boolean = llvm::dyn_cast_or_null<mlir::BoolAttr>(value))
    return boolean.getValue();
  // A boolean of the parameter domain: a scalar of the boolean DType.
  return LIT::getConstantTruth(value);
}

llvm::SmallVector<mlir::Attribute, 2>
ParamInferenceState::nameParams(llvm::ArrayRef<mlir::Attribute> constraints) {
  mlir::MLIRContext *context = session.getContext();
  ParamBinder namer =
      callinference::makeParamNamer(paramList, paramTypes, context);
  llvm::SmallVector<mlir::Attribute, 2> named;
  for (mlir::Attribute attr : constraints) {
    auto constraint = llvm::dyn_cast<ConstraintAttr>(attr);
    mlir::TypedAttr written =
        constraint ? namer.substituteTypedAttr(constraint.getProposition())
                   : mlir::TypedAttr();
    named.push_back(written ? ConstraintAttr::get(context, written,
                                                  constraint.getLoc())
                            : attr);
  }
  return named;
}

std::optional<bool>
ParamInferenceState::decideProposition(mlir::TypedAttr proposition) {
  mlir::TypedAttr substituted = substitute(proposition);
  if (std::optional<bool> truth = getKnownTruth(substituted))
    return truth;
  if (!substituted)
    return std::nullopt;
  // Substitution only puts the bound values in; a conformance of a
  // concrete type (a conditional conformance, a `where` over a struct's
  // parameters) is decided by evaluating it against the declarations.
  ParamBinder evaluator = session.makeParamBinder();
  return getKnownTruth(evaluator.substituteTypedAttr(substituted));
}

bool ParamInferenceState::bindParam(unsigned index, mlir::TypedAttr value,
                                    bool noConversion) {
  value = substitute(value);
  if (!value)
    return false;
  mlir::Type declared = substitute(paramTypes[index]);
  // A type value takes the parameter's type when that is an implicit
  // conversion (a struct type to the trait it is bound by, ...).
  if (!noConversion && isTypeDenotingType(value.getType()) &&
      !isSameTypeIgnoringSugar(value.getType(), declared) &&
      canImplicitlyConvertParam(value.getType(), declared, session)) {
    if (mlir::TypedAttr converted = convertParamValue(value, declared)) {
      value = converted;
      ++conversionCost;
    }
  }
  if (declared && value.getType() != declared &&
      !llvm::isa<UnboundAttr>(value))
    value = rebindToType(value, declared);
  setBinding(index, value);
  if (llvm::isa<UnboundAttr>(value) || !paramList ||
      index >= paramList.getPogs().size())
    return true;
  for (ConstraintAttr constraint : paramList.getPogs()[index].getConstraints()) {
    std::optional<bool> truth = decideProposition(constraint.getProposition());
    if (truth == true)
      continue;
    if (!truth)
      unprovenParamConstraints.push_back(constraint);
    return false;
  }
  return true;
}
