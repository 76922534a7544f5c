//===- ParamLists.cpp - Compile-time parameter lists resolved -------------===//
//
// Each entry of a bracketed list becomes a parameter declaration with a
// node in the declaration's scope, so that later entries, the run-time
// signature and the body can name it. A failing entry is reported and gets
// the error type, and the loop goes on, so that one pass reports every
// error of the list.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

/// The passing kind an entry is recorded with.
static uint32_t getPassingKind(const ParamSyntax &entry) {
  // The convention decides before the keyword handling does, so an entry marked byref_result or
  // byref_error is recorded as implicit even when its handling says KeywordOnly.
  if (entry.implicitConvention == uint32_t(ArgConvention::byref_result) ||
      entry.implicitConvention == uint32_t(ArgConvention::byref_error))
    return uint32_t(PassingKind::implicit);
  switch (entry.kwArgHandling) {
  case KwArgHandling::Inferred:
    return uint32_t(PassingKind::inferred);
  case KwArgHandling::PositionalOnly:
    return uint32_t(PassingKind::pos);
  case KwArgHandling::PositionalOrKeyword:
    return uint32_t(PassingKind::pos_or_kw);
  case KwArgHandling::KeywordOnly:
    return uint32_t(PassingKind::kw);
  }
  // The switch has no default, so control gets here only for a value outside its four cases, which
  // then counts as positional-or-keyword.
  return uint32_t(PassingKind::pos_or_kw);
}

// The lists go in side by side, and index i in each of them describes the same parameter. The
// read_mem convention is given only when some parameter is variadic; an empty list therefore gets
// none.
PogListAttr ResolvedParamList::getPogList() const {
  mlir::MLIRContext *context = session->getContext();
  bool variadic = llvm::any_of(variadicKinds, [](VariadicKind kind) {
    return kind != VariadicKind::not_vararg;
  });
  return PogListAttr::getFromSignature(
      context, names, passingKinds,
      variadic ? std::optional<uint32_t>(uint32_t(ArgConvention::read_mem))
               : std::nullopt,
      variadicKinds, defaults, constraintLists, bodyConstraints);
}

// Appends one parameter that the source does not spell out, such as the origin that a `ref`
// argument leaves open. Seven parallel lists grow by one element here; leaving one out would shift
// the later parameters against their names or defaults. The returned reference uses the same
// nested name as the declaration, so that types built from it point at this parameter.
mlir::TypedAttr ResolvedParamList::addImplicitParam(llvm::SMLoc loc,
                                                    llvm::StringRef name,
                                                    mlir::Type type) {
  mlir::StringAttr nested = decl->makeNestedName(
      mlir::StringAttr::get(session->getContext(), name));
  auto paramDecl = ParamDeclAttr::get(session->getContext(), nested, type);
  paramDecls.push_back(paramDecl);
  names.push_back(nested);
  passingKinds.push_back(uint32_t(PassingKind::implicit));
  locations.push_back(loc);
  variadicKinds.push_back(VariadicKind::not_vararg);
  // A null default means that the parameter has none.
  defaults.push_back({});
  constraintLists.emplace_back();
  return ParamDeclRefAttr::get(session->getContext(), nested, type);
}

// Serves compile-time parameters and run-time arguments alike. A null result means that the entry
// has no default and needs none; an UnknownAttr stands for a default that failed, that is missing
// after an optional entry, or that an optional variadic entry implies. On failure the entry's
// hasError is set, which callers can test afterwards.
mlir::TypedAttr
V::ZADO::resolveParamDefault(llvm::MutableArrayRef<ParamSyntax> entries,
                             unsigned index, mlir::Type type,
                             ExprEmitter &emitter, bool forParams) {
  ParserSession &session = emitter.getSession();
  mlir::MLIRContext *context = session.getContext();
  ParamSyntax &entry = entries[index];
  // Looks only at entries before this one and skips inferred ones, so a default on an inferred
  // parameter does not force the positional entries after it to have one.
  auto hasEarlierDefault = [&] {
    for (const ParamSyntax &earlier : entries.take_front(index))
      if (earlier.kwArgHandling != KwArgHandling::Inferred &&
          earlier.initExpr)
        return true;
    return false;
  };

  if (entry.initExpr) {
    ExprContextKind exprContext = forParams ? ExprContextKind::InDefaultParameter
                                        : ExprContextKind::InDefaultArgument;
    mlir::TypedAttr value =
        emitter.emitExprAsComptimeValue(entry.initExpr, exprContext, type);
    // The expression may come out with a type other than the declared one and is then converted.
    // Against the error type no conversion is tried, since the type's own failure has been
    // recorded already. A failed conversion leaves null and falls into the error branch below.
    if (value && value.getType() != type &&
        type != session.getTypeCheckErrorType()) {
      UValue converted = UValue::param(value);
      value = emitter.probeConversion(converted, entry.initExpr, exprContext,
                                      type);
    }
    if (!value) {
      entry.hasError = true;
      return UnknownAttr::get(context, type);
    }
    return value;
  }
  // A variadic entry after an optional one is optional itself.
  if (entry.vararg != VariadicKind::not_vararg && hasEarlierDefault())
    return UnknownAttr::get(context, session.getNoneType());
  // These entries may lack a default even after an optional one, because they are not filled by
  // position: in `a = 1, *, b` the keyword-only b stays required.
  if (entry.kwArgHandling == KwArgHandling::Inferred ||
      entry.kwArgHandling == KwArgHandling::KeywordOnly ||
      entry.implicitConvention == uint32_t(ArgConvention::byref_result) ||
      entry.implicitConvention == uint32_t(ArgConvention::byref_error) ||
      entry.vararg != VariadicKind::not_vararg)
    return {};
  // Only plain positional entries are left. In `a = 1, b` the entry b finds the default of a and
  // is reported; in `a, b = 1` the entry a finds nothing before it and is simply required.
  if (!hasEarlierDefault())
    return {};
  llvm::StringRef word = forParams ? "parameter" : "argument";
  ParserDiagnostic diagnostic = session.emitError(
      entry.loc, "required positional " + word +
                     " follows optional positional " + word +
                     "; change the ordering");
  if (entry.typeExpr)
    diagnostic << entry.typeExpr->getSourceRange();
  // The search for earlier defaults reads initExpr, not the substitute returned here, so in `a =
  // 1, b, c` both b and c are reported on account of a.
  entry.hasError = true;
  return UnknownAttr::get(context, type);
}

// Turns an expression into a scalar boolean attribute in three steps: emit it, resolve it to a
// type where it names one, and convert it to a condition if it is a compile-time value of another
// type. Null means failure, and callers must drop the constraint.
mlir::TypedAttr V::ZADO::emitConstraintProposition(ExprEmitter &emitter,
                                                   const ASTNode *expr,
                                                   llvm::SMLoc loc) {
  constexpr ExprContextKind kContext = ExprContextKind::InRequiresClause;
  UValue value = emitter.emitExpr(expr, kContext);
  if (!value) {
    emitter.getSession().emitError(loc, "failed to emit constraint expression");
    return {};
  }
  value = emitter.resolveToType(value, expr, kContext);
  // A compile-time `Bool` (or anything else that converts to a condition)
  // stands for the boolean it holds: a constraint states a proposition.
  if (value.is(UValue::Param) && !isScalarBoolSIMD(value.getTypeInfo())) {
    value = emitter.convertToCondition(value, expr, kContext);
    if (!value)
      return {};
  }
  mlir::TypedAttr proposition =
      emitter.probeConversion(value, expr, kContext);
  // A null proposition passes by this test without a further message and is returned as null.
  if (proposition && !isScalarBoolSIMD(proposition.getType())) {
    emitter.getSession().emitError(loc, "failed to emit constraint expression");
    return {};
  }
  return proposition ? normalizeConstraintProposition(proposition)
                     : proposition;
}

// The emitter has no builder, so the clause is evaluated at compile time within the scope's names.
// A constraint that was built is also entered among the scope's dependencies; a failed clause adds
// nothing and gives null.
ConstraintAttr V::ZADO::emitConstraintClause(const WhereClause &clause,
                                             DeclNode *scope) {
  ParserSession &session = scope->getSession();
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(scope, ExprContextKind::InRequiresClause);
  mlir::TypedAttr proposition =
      emitConstraintProposition(emitter, clause.expr, clause.loc);
  if (!proposition)
    return {};
  auto constraint = ConstraintAttr::get(session.getContext(), proposition,
                                        session.getLoc(clause.loc));
  scope->addUniqueDependencies({constraint});
  return constraint;
}

// Installs a list that collects the bindings met while types in the scope are resolved, and
// returns the one it replaces. Callers hand that one back when done, which lets uses nest. A null
// sink removes the map entry, so an absent sink and a cleared one look the same to lookup.
DeclResolver::BindingList *
DeclResolver::setBindingSink(DeclNode *scope, BindingList *sink) {
  BindingList *previous = bindingSinks.lookup(scope);
  if (sink)
    bindingSinks[scope] = sink;
  else
    bindingSinks.erase(scope);
  return previous;
}

// Runs after the argument and result types are resolved, when the list holds the bindings of the
// whole signature. The trailing clauses are emitted first, because a binding may be provable only
// from them.
void V::ZADO::resolveSignatureConstraints(ResolvedParamList &list) {
  ParserSession &session = *list.session;
  for (const WhereClause &clause : list.whereClauses)
    if (ConstraintAttr constraint = emitConstraintClause(clause, list.decl))
      list.bodyConstraints.push_back(constraint);

  // Every binding is proven from what the declaration states, its trailing
  // clauses included.
  for (auto [attr, loc] : list.bindings) {
    // The sink can hold null or other attributes besides constraints; those have nothing to prove.
    auto constraint = llvm::dyn_cast_or_null<ConstraintAttr>(attr);
    if (!constraint)
      continue;
    std::optional<ParserDiagnostic> pending;
    llvm::SmallVector<ConstraintAttr> undecided;
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    llvm::SMLoc bindingLoc = loc;
    ConstraintCheckResult result = checkConstraints(
        list.decl, {constraint}, {},
        [&](std::optional<llvm::SMLoc> at) -> ParserDiagnostic & {
          // The reset ends the earlier diagnostic before the next one is opened; emplace alone
          // would call emitError first and destroy the old one afterwards.
          pending.reset();
          pending.emplace(session.emitError(at ? *at : bindingLoc, ""));
          return *pending;
        },
        &undecided, /*binder=*/nullptr);
    if (result != ConstraintCheckResult::Deferred)
      continue;
    ParserDiagnostic diagnostic = session.emitError(
        loc, "invalid bindings in signature: lacking evidence to prove "
             "correctness");
    // Each undecided constraint gets its own note that spells out the proposition, so that the
    // user can write it into a `where` clause as shown.
    for (ConstraintAttr open : undecided) {
      noteConstraintNeedsEvidence(session.getDeclResolver(), diagnostic, open);
      diagnostic.attachNote(list.decl->getLoc())
          << "add a trailing 'where' clause that requires ";
      diagnostic.appendTypeValue(open.getProposition());
    }
  }
}

// Works on a local result and moves it into the list only when no entry failed, so after a failure
// the caller's list is as it was, with isValid not set here. The syntax entries do change on the
// way: hasError is set and vararg is cleared on those whose type did not resolve.
void V::ZADO::resolveParamList(ResolvedParamList &list,
                               ParamListSyntax &syntax, DeclNode *decl) {
  ParserSession &session = decl->getSession();
  mlir::MLIRContext *context = session.getContext();
  mlir::Type errorType = session.getTypeCheckErrorType();
  DeclResolver &resolver = session.getDeclResolver();

  ResolvedParamList result;
  result.decl = decl;
  result.session = &session;
  result.whereClauses.assign(syntax.whereClauses.begin(),
                             syntax.whereClauses.end());
  bool failed = false;
  // Bindings in the parameters' types are proven with the signature's
  // constraints, once those are known.
  DeclResolver::BindingList *outerSink =
      resolver.setBindingSink(decl, &result.bindings);
  // Covers the early return for failed lists too. The guard is declared after the result and so is
  // destroyed before it, which takes the pointer to result.bindings out of the resolver while that
  // list still exists.
  auto restoreSink =
      llvm::make_scope_exit([&] { resolver.setBindingSink(decl, outerSink); });
  // The index counts written entries and fits syntax.entries only. The result's lists can be
  // longer: if entry 0 hoists one inferred parameter, its own data lands at position 1.
  for (auto [index, entry] : llvm::enumerate(syntax.entries)) {
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(decl, ExprContextKind::InTypeSpecification);
    mlir::Type type;
    if (!entry.typeExpr) {
      session.emitError(entry.loc, "parameters must always have a type");
      entry.hasError = true;
    } else if (entry.vararg != VariadicKind::not_vararg) {
      type = resolveVariadicParamType(entry, emitter, result);
    } else {
      type = emitter.resolveTypeExpr(entry.typeExpr, /*allowParametric=*/true);
    }
    if (!type) {
      type = errorType;
      // The kind is recorded below, and a variadic kind over the error type would make getPogList
      // treat the list as variadic.
      entry.vararg = VariadicKind::not_vararg;
      failed = true;
    } else {
      // Open values of the type become inferred parameters ahead of this
      // one, so that a use binds them from the value it passes.
      type = hoistGeneratorParams(entry.name, type, result,
                                  /*implicitMode=*/false, entry.loc,
                                  /*expandGenerators=*/false);
      if (!type) {
        type = errorType;
        failed = true;
      }
    }

    // The default is converted to the type as it stands after hoisting. The entry's own name is
    // declared further down, so a default can name earlier parameters but not its own.
    mlir::TypedAttr value =
        resolveParamDefault(syntax.entries, index, type, emitter,
                            /*forParams=*/true);
    failed |= entry.hasError;
    result.defaults.push_back(value);

    if (entry.convention != ParamConvention::Unspec) {
      session.emitError(entry.loc,
                        "parameters must always be passed by-value");
      failed = true;
    }

    // An unnamed parameter takes an empty name and gets no node, yet it still fills its place in
    // the lists.
    mlir::StringAttr name = entry.name
                                ? entry.name
                                : mlir::StringAttr::get(context, "");
    auto paramDecl =
        ParamDeclAttr::get(context, decl->makeNestedName(name), type);
    result.paramDecls.push_back(paramDecl);
    result.locations.push_back(entry.loc);
    result.passingKinds.push_back(getPassingKind(entry));
    result.names.push_back(name);
    result.variadicKinds.push_back(entry.vararg);
    if (entry.name)
      notifyParameterList(
          session,
          resolver.createResolvedDecl(
              nullptr,
              ParamDeclRefAttr::get(context, paramDecl.getName(), type),
              entry.name, entry.loc, decl),
          entry.loc);
    // One list is added per parameter even when it stays empty, to keep the indices aligned. The
    // clauses come after the parameter's node is made, so they can name the parameter itself.
    llvm::SmallVector<ConstraintAttr> &constraints =
        result.constraintLists.emplace_back();
    for (const WhereClause &clause : entry.whereClauses)
      if (ConstraintAttr constraint = emitConstraintClause(clause, decl))
        constraints.push_back(constraint);
    // A default must itself meet the parameter's constraints.
    if (value && !llvm::isa<UnknownAttr>(value) && !constraints.empty()) {
      // The binder puts the default in place of the parameter's name. With a default of 0 and a
      // constraint that n is above 0, the check sees 0 > 0 and is violated. A constraint that
      // cannot be decided yet does not fail the list.
      ParamBinder binder = session.makeParamBinder();
      binder.bindName(paramDecl.getName(), value);
      std::optional<ParserDiagnostic> pending;
      llvm::SMLoc entryLoc = entry.loc;
      if (checkConstraints(
              decl, constraints, {},
              [&](std::optional<llvm::SMLoc> at) -> ParserDiagnostic & {
                pending.emplace(
                    session.emitError(at ? *at : entryLoc, "default value "));
                return *pending;
              },
              /*deferred=*/nullptr, &binder) == ConstraintCheckResult::Violated)
        failed = true;
    }
  }
  if (failed)
    return;
  result.isValid = true;
  list = std::move(result);
}
