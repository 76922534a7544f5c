//===- ImplicitParams.cpp - Parameters hoisted out of parametric types ----===//
//
// A type written in a signature may leave compile-time values open: a struct
// named without its parameters, a generator, a function type whose capture
// origins are not bound. Each open value becomes a hidden parameter of the
// enclosing signature, so that every use site binds it by inference like
// any other parameter, and the written type is rebuilt over references to
// those parameters.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// The parameters hoisted out of one type, kept apart from the list until
/// the walk is done so that they can be inserted together where the mode
/// puts them.
class ImplicitParamBuilder {
public:
  ImplicitParamBuilder(ResolvedParamList &list, bool implicitMode,
                       llvm::SMLoc loc, mlir::StringAttr baseName)
      : session(*list.session), list(list),
        binder(list.session->makeParamBinder()), implicitMode(implicitMode),
        loc(loc), baseName(baseName) {}

  /// Creates one parameter of \p type named after the base name and
  /// \p name, and answers a reference to it.
  mlir::TypedAttr addParam(mlir::Type type, llvm::StringRef name,
                           llvm::ArrayRef<ConstraintAttr> constraints);
  /// Hoists every open parameter of \p type (a struct type); null after
  /// a report.
  LIT::StructType addStructParams(LIT::StructType type);
  /// Hoists the input parameters of \p generator and keeps its body
  /// constraints; the references of the new parameters, or none after a
  /// report.
  std::optional<llvm::SmallVector<mlir::TypedAttr>>
  addGeneratorParams(GeneratorType generator);

  bool hasError() const { return error; }
  bool empty() const { return names.empty(); }
  /// Inserts the new parameters into the list: implicit ones at its end,
  /// inferred ones after its leading inferred parameters.
  void mergeInto();

private:
  /// Whether a parameter \p name exists; its passing kind when it is one of
  /// this builder's or the list's.
  std::optional<uint32_t> findPassingKind(mlir::StringAttr name) const;
  /// The inferred-mode check that \p type only uses inferred parameters;
  /// the type to give the parameter.
  mlir::Type checkDependencies(mlir::Type type);

  ParserSession &session;
  ResolvedParamList &list;
  ParamBinder binder;
  bool implicitMode;
  llvm::SMLoc loc;
  mlir::StringAttr baseName;
  bool error = false;

  llvm::SmallVector<mlir::StringAttr> names;
  llvm::SmallVector<ParamDeclAttr> paramDecls;
  llvm::SmallVector<llvm::SmallVector<ConstraintAttr>> constraintLists;
  llvm::SmallVector<ConstraintAttr> bodyConstraints;
};

} // namespace

std::optional<uint32_t>
ImplicitParamBuilder::findPassingKind(mlir::StringAttr name) const {
  uint32_t kind = implicitMode ? uint32_t(PassingKind::implicit)
                               : uint32_t(PassingKind::inferred);
  for (ParamDeclAttr decl : paramDecls)
    if (decl.getName() == name)
      return kind;
  for (auto [decl, passingKind] :
       llvm::zip(list.paramDecls, list.passingKinds))
    if (decl.getName() == name)
      return passingKind;
  return std::nullopt;
}

mlir::Type ImplicitParamBuilder::checkDependencies(mlir::Type type) {
  llvm::SmallVector<ParamDeclRefAttr> refs;
  llvm::SmallPtrSet<mlir::Attribute, 4> seen;
  type.walk([&](ParamDeclRefAttr ref) {
    if (seen.insert(ref).second)
      refs.push_back(ref);
  });
  mlir::Type errorType = session.getTypeCheckErrorType();
  for (ParamDeclRefAttr ref : refs) {
    std::optional<uint32_t> kind = findPassingKind(ref.getName());
    if (kind) {
      if (*kind == uint32_t(PassingKind::inferred))
        continue;
      ParserDiagnostic diagnostic = session.emitError(loc, "");
      if (llvm::isa<ParamListType>(type)) {
        diagnostic << "element type parameter ";
        diagnostic.appendType(llvm::cast<ParamListType>(type).getElementType());
        diagnostic << " must be an 'inferred' parameter";
      } else {
        diagnostic << "inferred parameter of type ";
        diagnostic.appendType(type);
        diagnostic << " cannot depend on non-inferred parameter ";
        diagnostic.appendQuotedName(mlir::StringAttr::get(
            session.getContext(),
            getDisplayName(ref.getName().getValue(), /*lastComponent=*/true)));
      }
      type = errorType;
      error = true;
      continue;
    }
    // Parameters of enclosing declarations are fixed for this signature.
    if (isDeclaredByEnclosingDecl(list.decl, ref.getName()))
      continue;
    ParserDiagnostic diagnostic =
        session.emitError(loc, "INTERNAL ERROR: inferred parameter of type ");
    diagnostic.appendType(type);
    diagnostic << " depends on unresolved parameter ";
    diagnostic.appendQuotedName(ref.getName());
    diagnostic << "; please file a compiler bug";
    type = errorType;
  }
  return type;
}

mlir::TypedAttr
ImplicitParamBuilder::addParam(mlir::Type type, llvm::StringRef name,
                               llvm::ArrayRef<ConstraintAttr> constraints) {
  mlir::MLIRContext *context = session.getContext();
  type = binder.substituteType(type, 0);
  if (!type)
    type = session.getTypeCheckErrorType();
  if (!implicitMode)
    type = checkDependencies(type);
  mlir::StringAttr nested = list.decl->makeNestedName(mlir::StringAttr::get(
      context, baseName.getValue() + "." + name));
  auto decl = ParamDeclAttr::get(context, nested, type);
  names.push_back(nested);
  paramDecls.push_back(decl);
  llvm::SmallVector<ConstraintAttr> &copied = constraintLists.emplace_back();
  for (ConstraintAttr constraint : constraints) {
    // Constraints of the inner scope speak of its parameters by position.
    auto rewritten = llvm::dyn_cast_or_null<ConstraintAttr>(
        binder.substituteAttr(constraint, 0));
    copied.push_back(rewritten ? rewritten : constraint);
  }
  auto ref = ParamDeclRefAttr::get(context, nested, type);
  binder.appendPositional(ref);
  return ref;
}

LIT::StructType ImplicitParamBuilder::addStructParams(LIT::StructType type) {
  // The signature of a struct type lists its open parameters only.
  LIT::TypeSignatureType signature = type.getSignature();
  PogListAttr pogs = signature.getParamListAttrs();
  llvm::SmallVector<mlir::TypedAttr> refs;
  for (auto [index, paramType] : llvm::enumerate(signature.getParamTypes())) {
    PogMetadataAttr pog = pogs.getPogs()[index];
    refs.push_back(
        addParam(paramType, pog.getName().getValue(), pog.getConstraints()));
  }
  if (error)
    return {};
  return type.bindUnboundParams(refs);
}

std::optional<llvm::SmallVector<mlir::TypedAttr>>
ImplicitParamBuilder::addGeneratorParams(GeneratorType generator) {
  PogListAttr pogs = generator.getPogListAttr();
  llvm::SmallVector<mlir::TypedAttr> refs;
  for (auto [index, paramType] : llvm::enumerate(generator.getInputParams())) {
    PogMetadataAttr pog = pogs ? pogs.getPogs()[index] : PogMetadataAttr();
    refs.push_back(addParam(paramType,
                            pog ? pog.getName().getValue() : llvm::StringRef(),
                            pog ? pog.getConstraints()
                                : llvm::ArrayRef<ConstraintAttr>()));
  }
  if (pogs)
    for (ConstraintAttr constraint : pogs.getBodyConstraints())
      if (auto rewritten = llvm::dyn_cast_or_null<ConstraintAttr>(
              binder.substituteAttr(constraint, 0)))
        bodyConstraints.push_back(rewritten);
  if (error)
    return std::nullopt;
  return refs;
}

void ImplicitParamBuilder::mergeInto() {
  list.bodyConstraints.append(bodyConstraints.begin(), bodyConstraints.end());
  if (names.empty())
    return;
  size_t position = list.paramDecls.size();
  uint32_t kind = uint32_t(PassingKind::implicit);
  if (!implicitMode) {
    kind = uint32_t(PassingKind::inferred);
    position = 0;
    while (position < list.passingKinds.size() &&
           list.passingKinds[position] == uint32_t(PassingKind::inferred))
      ++position;
  }
  size_t count = names.size();
  auto insert = [&](auto &target, auto value) {
    target.insert(target.begin() + position, count, value);
  };
  list.paramDecls.insert(list.paramDecls.begin() + position,
                         paramDecls.begin(), paramDecls.end());
  list.names.insert(list.names.begin() + position, names.begin(),
                    names.end());
  list.constraintLists.insert(list.constraintLists.begin() + position,
                              constraintLists.begin(), constraintLists.end());
  insert(list.passingKinds, kind);
  insert(list.variadicKinds, VariadicKind::not_vararg);
  insert(list.locations, llvm::SMLoc());
  insert(list.defaults, mlir::TypedAttr());
}

mlir::Type V::ZADO::hoistGeneratorParams(mlir::StringAttr name,
                                         mlir::Type type,
                                         ResolvedParamList &list,
                                         bool implicitMode, llvm::SMLoc loc,
                                         bool expandGenerators) {
  if (!type)
    return {};
  mlir::MLIRContext *context = type.getContext();
  if (!name)
    name = mlir::StringAttr::get(context, "");
  ImplicitParamBuilder builder(list, implicitMode, loc, name);
  mlir::Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  mlir::Type result = type;

  if (auto generator = llvm::dyn_cast<GeneratorType>(stripped);
      generator && FuncTypeGeneratorType::classof(generator)) {
    // Capture origins left open are inferred from what each use captures.
    FuncType fnType = llvm::cast<FuncTypeGeneratorType>(generator).getFuncType();
    mlir::TypedAttr origins = LIT::getFuncTypeCaptureOrigins(fnType);
    if (origins && llvm::isa<UnboundAttr>(origins)) {
      mlir::TypedAttr ref =
          builder.addParam(origins.getType(), "__origins__", {});
      result = generator.withResultType(
          LIT::withFuncTypeCaptureOrigins(fnType, ref));
    }
  } else if (auto generator = llvm::dyn_cast<GeneratorType>(stripped);
             generator && expandGenerators &&
             !generator.getInputParams().empty()) {
    if (auto refs = builder.addGeneratorParams(generator))
      if (GeneratorType bound = generator.bindParams(
              *refs, /*evaluator=*/nullptr, list.session->getLoc(loc)))
        result = bound.getResultType();
  } else if (auto paramType = llvm::dyn_cast<ParamType>(stripped);
             paramType &&
             llvm::isa<GeneratorType>(stripSugarFromParamType(
                 paramType.getParam().getType(), /*aliasesOnly=*/false))) {
    auto generator = llvm::cast<GeneratorType>(stripSugarFromParamType(
        paramType.getParam().getType(), /*aliasesOnly=*/false));
    if (auto refs = builder.addGeneratorParams(generator)) {
      auto mask = mlir::DenseBoolArrayAttr::get(
          context, llvm::SmallVector<bool>(refs->size(), true));
      if (mlir::TypedAttr bound =
              BindParamsAttr::get(paramType.getParam(), *refs, mask))
        result = ParamType::getFromParam(bound);
    }
  } else if (auto structType = llvm::dyn_cast<LIT::StructType>(stripped);
             structType && !structType.getSignature().isEmpty()) {
    result = builder.addStructParams(structType);
  } else if (auto meta = llvm::dyn_cast<LIT::MetaType>(stripped);
             meta && llvm::isa<LIT::StructType>(meta.getType()) &&
             !meta.getStructSignature().isEmpty()) {
    if (LIT::StructType bound = builder.addStructParams(
            llvm::cast<LIT::StructType>(meta.getType())))
      result = LIT::MetaType::get(bound);
    else
      result = {};
  }

  // The parameters stay even after an error, so that the list is whole.
  builder.mergeInto();
  if (builder.hasError())
    return {};
  return result;
}
