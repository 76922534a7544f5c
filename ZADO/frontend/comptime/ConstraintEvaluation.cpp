//===- ConstraintEvaluation.cpp - Propositions of constraints -------------===//
//
// `a and b` and `a or b` over compile-time values are emitted as conditional
// selections, whose operands repeat the condition. The implication check
// reasons about conjunctions and disjunctions, so the selections are turned
// back into them, keeping the written form for messages.
//
// A list of constraints is decided against the evidence of a scope: the
// constraints known in it and in every scope around it, taken together.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/comptime/ConstraintEvaluation.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace V;
using namespace V::ZADO;

// Rewrites emitted boolean selections as conjunctions and disjunctions, and decides constraints
// against what a scope knows. The check joins the propositions known along the scope chain into
// one evidence value, asks the implication check about each constraint, then reports the false
// ones or hands back the undecided ones. A separate helper explains on a caller's diagnostic why a
// constraint could not be decided. The rewriting compares operands with `==`, which is exact
// because MLIR keeps one instance of equal attributes.
mlir::TypedAttr
V::ZADO::normalizeConstraintProposition(mlir::TypedAttr proposition) {
  mlir::TypedAttr value = proposition;
  auto extract = llvm::dyn_cast_or_null<LIT::StructExtractAttr>(value);
  if (extract)
    value = extract.getStructValue();
  auto select = llvm::dyn_cast_or_null<ParamOperatorAttr>(value);
  if (!select || select.getOpcode() != POC::cond ||
      select.getOperands().size() != 3)
    return proposition;
  mlir::TypedAttr condition = select.getOperands()[0];
  mlir::TypedAttr ifTrue = select.getOperands()[1];
  mlir::TypedAttr ifFalse = select.getOperands()[2];
  if (extract) {
    // The extraction wraps the whole selection, so it is moved onto both arms first. Only then can
    // an arm equal the condition, which is a plain boolean and not the struct.
    ifTrue = LIT::getStructExtract(ifTrue, extract.getField(),
                                   extract.getType());
    ifFalse = LIT::getStructExtract(ifFalse, extract.getField(),
                                    extract.getType());
  }
  POC opcode;
  // `a and b` arrives as cond(a, b, a): the false arm repeats the condition, giving and_(b, a). `a
  // or b` arrives as cond(a, a, b), giving or_(a, b).
  if (condition == ifFalse)
    opcode = POC::and_;
  else if (condition == ifTrue)
    opcode = POC::or_;
  else
    return proposition;
  // The arms are normalized only after the comparison above, since a rewritten arm is wrapped in
  // sugar and would no longer equal the raw condition.
  mlir::TypedAttr normalized = ParamOperatorAttr::get(
      opcode, {normalizeConstraintProposition(ifTrue),
               normalizeConstraintProposition(ifFalse)});
  return SugarAttr::get(SugarKind::preserved, {}, proposition, normalized);
}

/// The conjunction of the constraints known in \p scope and the scopes
/// around it, innermost first; true when there are none.
static mlir::TypedAttr collectEvidence(DeclNode *scope,
                                       mlir::MLIRContext *context) {
  llvm::SmallVector<mlir::TypedAttr> propositions;
  for (DeclNode *decl = scope; decl; decl = decl->getParent())
    for (mlir::Attribute attr : decl->getScopeConstraints())
      if (auto constraint = llvm::dyn_cast<ConstraintAttr>(attr))
        propositions.push_back(constraint.getProposition());
  if (propositions.empty())
    return SIMDAttr::getScalar(context, 1);
  // A single proposition is used as it is, without a one-operand conjunction around it.
  if (propositions.size() == 1)
    return propositions.front();
  return ParamOperatorAttr::get(context, POC::and_, propositions,
                                propositions.front().getType());
}

ConstraintCheckResult
V::ZADO::checkConstraints(DeclNode *scope,
                          llvm::ArrayRef<ConstraintAttr> constraints,
                          llvm::ArrayRef<ConstraintAttr> declared,
                          ConstraintErrorEmitter emitError,
                          llvm::SmallVectorImpl<ConstraintAttr> *deferred,
                          ParamBinder *binder) {
  if (constraints.empty())
    return ConstraintCheckResult::Satisfied;
  mlir::MLIRContext *context = constraints.front().getContext();
  mlir::TypedAttr evidence = collectEvidence(scope, context);
  llvm::SmallVector<std::pair<size_t, ConstraintAttr>> violated;
  llvm::SmallVector<ConstraintAttr> undecided;
  // Each constraint is tested against the scope's evidence alone; one that holds does not help to
  // prove a later one in the list.
  for (auto [index, constraint] : llvm::enumerate(constraints)) {
    mlir::TypedAttr proposition = constraint.getProposition();
    if (binder)
      if (mlir::TypedAttr bound = binder->substituteTypedAttr(proposition))
        proposition = bound;
    switch (LIT::paramConstraintImplies(evidence, proposition)) {
    case LIT::PropositionAnswer::Implied:
      break;
    case LIT::PropositionAnswer::Refuted:
      // The index is kept so that the message can quote the entry at the same place in `declared`,
      // before any substitution.
      violated.push_back({index, constraint});
      break;
    case LIT::PropositionAnswer::Unknown:
      // Handed back with the bound values already in place, but still at the location where the
      // constraint was written.
      undecided.push_back(
          ConstraintAttr::get(context, proposition, constraint.getLoc()));
      break;
    }
  }
  // One false constraint settles the result, so undecided ones found beside it are not handed
  // back. All false ones share a single error, with a note for each.
  if (!violated.empty()) {
    ParserDiagnostic &diagnostic = emitError(std::nullopt);
    diagnostic << "violated constraint" << (violated.size() > 1 ? "s" : "");
    for (auto [index, constraint] : violated) {
      ConstraintAttr written =
          index < declared.size() ? declared[index] : constraint;
      diagnostic.attachParamValueNote(mlir::Location(constraint.getLoc()),
                                      written.getProposition())
          << "constraint declared here evaluated to False, expected ";
      diagnostic.appendTypeValue(written.getProposition());
    }
    return ConstraintCheckResult::Violated;
  }
  if (!undecided.empty()) {
    // New entries are added after those already in the list. Without a list they are dropped, and
    // only the result tells the caller.
    if (deferred)
      deferred->append(undecided.begin(), undecided.end());
    return ConstraintCheckResult::Deferred;
  }
  return ConstraintCheckResult::Satisfied;
}

void V::ZADO::noteConstraintNeedsEvidence(DeclResolver &resolver,
                                          ParserDiagnostic &diagnostic,
                                          ConstraintAttr constraint) {
  diagnostic.attachNote(mlir::Location(constraint.getLoc()))
      << "constraint declared here needs evidence for ";
  diagnostic.appendTypeValue(constraint.getProposition());
  // Each distinct call is named once, innermost calls first.
  llvm::SmallVector<DeclNode *> callees;
  mlir::AttrTypeWalker walker;
  // Collects the functions called directly by symbol. The walk visits operands before the
  // operation that holds them, so f(g(x)) lists g before f. Calls whose declaration is not found
  // get no note.
  walker.addWalk([&](ParamOperatorAttr op) {
    if (op.getOpcode() != POC::apply || op.getOperands().empty())
      return;
    auto callee = llvm::dyn_cast<SymbolConstantAttr>(op.getOperands().front());
    if (!callee)
      return;
    if (DeclNode *decl =
            resolver.lookupFunctionDeclBySymbol(callee.getSymbol()))
      callees.push_back(decl);
  });
  walker.walk(constraint.getProposition());
  for (DeclNode *decl : callees)
    diagnostic.attachDeclNote(decl)
        << "cannot evaluate call to non-builtin function declared here";
}
