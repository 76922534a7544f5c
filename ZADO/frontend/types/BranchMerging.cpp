//===- BranchMerging.cpp - One type for two values that meet --------------===//
//
// The arms of a conditional expression and the elements of a collection
// literal flow into one place and need one type. A type may decide it
// through `__merge_with__`; otherwise the direction in which exactly one
// value converts wins, then the type the context expects, then the types
// the two values become when they cannot be materialised themselves. A
// merge that could go either way is ambiguous rather than decided by the
// order of the arms.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/types/BranchMerging.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;

// Resolution happens here and emission later: the callee returned is what mergeBranchValues calls
// once decideMerge has settled the type. A null callee is the one sign of "no usable method",
// whether the type has no such member or no overload fits, and callers test nothing else.
MergeMethod V::ZADO::lookupMergeWith(ExprEmitter &emitter, const UValue &value,
                                     const ASTNode *node, mlir::Type type,
                                     mlir::Type other) {
  OverloadSet set = lookupMemberOverloadSet(emitter.getOwner(), type,
                                            "__merge_with__", node,
                                            CallKind::MethodCall);
  if (set.functions.empty())
    return {};
  // The other value's type goes into the overload set's site as the keyword `other_type`, not
  // among the call operands. It therefore takes part in choosing the callee, and the later call
  // needs only the receiver.
  addKeywordOperand(set.site, node, getTypeValueAttr(other),
                    mlir::StringAttr::get(type.getContext(), "other_type"));
  CallOperands operands(CallKind::MethodCall, node, LValue(),
                        {{value, node}});
  // Diagnostics are off because a method that does not fit is no error here: decideMerge then goes
  // on to its other rules.
  auto callee = llvm::dyn_cast_or_null<mlir::TypedAttr>(
      set.resolveCall(operands, /*emitDiagnostics=*/false, emitter));
  if (!callee)
    return {};
  return {callee, getFunctionGeneratorResultType(callee.getType())};
}

namespace {
// Each failure has its own value because reportMergeFailure picks the message and the note from
// it.
enum class MergeOutcome {
  Merged,
  Ambiguous,
  Incompatible,
  DisagreeingMethods,
  NoImplicitConversion,
};

/// What two values merge to: the type, and the `__merge_with__` methods
/// that decide it; or why they do not.
struct MergeDecision {
  // Starts as success, so decideMerge writes it only where a merge fails.
  MergeOutcome outcome = MergeOutcome::Merged;
  // Null for Ambiguous and Incompatible. For NoImplicitConversion it holds the type that one value
  // could not reach, which the error message names.
  mlir::Type merged;
  // A non-null callee also obliges mergeBranchValues to emit that call. Both stay null when the
  // two types are equivalent, since the methods are not looked up then.
  MergeMethod leftMethod, rightMethod;
};
} // namespace

/// The type \p left and \p right merge to: their own when they agree, else
/// what their `__merge_with__` methods say, else \p expected when both
/// convert to it, else the direction in which exactly one converts, else
/// the types they become when they cannot be materialised.
static MergeDecision decideMerge(ExprEmitter &emitter, const UValue &left,
                                 const ASTNode *leftNode, const UValue &right,
                                 const ASTNode *rightNode,
                                 mlir::Type expected) {
  ParserSession &session = emitter.getSession();
  DeclNode *use = emitter.getOwner();
  // Asks whether a value could be passed where \p to is wanted, without replacing the value. A
  // null type answers false, so callers may pass an optional type straight in.
  auto binds = [&](const UValue &value, const ASTNode *node, mlir::Type to) {
    return to && ArgumentBinder::bindArgument(value, node, to, use, session);
  };
  mlir::Type leftType = left.getTypeInfo(), rightType = right.getTypeInfo();
  MergeDecision decision;
  MergeOutcome &outcome = decision.outcome;
  mlir::Type &merged = decision.merged;
  MergeMethod &leftMethod = decision.leftMethod;
  MergeMethod &rightMethod = decision.rightMethod;
  // Tested before any lookup, so two values of one type never call `__merge_with__`. Equivalent
  // types may still be spelled differently; the left spelling is taken, and mergeBranchValues
  // rebinds the right value to it.
  if (typesAreEquivalent(leftType, rightType)) {
    merged = leftType;
    return decision;
  }
  leftMethod = lookupMergeWith(emitter, left, leftNode, leftType, rightType);
  rightMethod = lookupMergeWith(emitter, right, rightNode, rightType, leftType);
  // With methods on both sides neither outranks the other, so their results must agree. If left
  // gives C and right gives D, the merge fails even if C converts to D.
  if (leftMethod.callee && rightMethod.callee) {
    merged = leftMethod.resultType;
    if (!typesAreEquivalent(leftMethod.resultType, rightMethod.resultType))
      outcome = MergeOutcome::DisagreeingMethods;
  } else if (leftMethod.callee) {
    // A lone method is binding. If it gives C and the right value does not convert to C, the merge
    // fails here and neither the expected type nor a direct conversion is tried.
    merged = leftMethod.resultType;
    if (!binds(right, rightNode, merged))
      outcome = MergeOutcome::NoImplicitConversion;
  } else if (rightMethod.callee) {
    merged = rightMethod.resultType;
    if (!binds(left, leftNode, merged))
      outcome = MergeOutcome::NoImplicitConversion;
  } else if (expected && binds(left, leftNode, expected) &&
             binds(right, rightNode, expected)) {
    merged = expected;
  } else {
    // Both directions are tested before choosing, so swapping the arms cannot change the type.
    // With types A and B: only A to B gives B, only B to A gives A, both are ambiguous, and
    // neither falls through to the materialised types.
    bool leftToRight = binds(left, leftNode, rightType);
    bool rightToLeft = binds(right, rightNode, leftType);
    if (leftToRight && rightToLeft) {
      outcome = MergeOutcome::Ambiguous;
    } else if (leftToRight || rightToLeft) {
      merged = leftToRight ? rightType : leftType;
    } else {
      mlir::Type leftTarget = getNonMaterializableTarget(leftType, session);
      mlir::Type rightTarget = getNonMaterializableTarget(rightType, session);
      // Only the opposite value is tested against each target. That a value converts to its own
      // target is assumed here; should that conversion fail later, mergeBranchValues ends with an
      // empty value and returns false.
      bool toLeftTarget = leftTarget && binds(right, rightNode, leftTarget);
      bool toRightTarget = rightTarget && binds(left, leftNode, rightTarget);
      if (toLeftTarget && toRightTarget) {
        // Two values that each reach the other's target are ambiguous only if the targets differ.
        // If both become C, the merge is simply C.
        if (typesAreEquivalent(leftTarget, rightTarget))
          merged = leftTarget;
        else
          outcome = MergeOutcome::Ambiguous;
      } else if (toLeftTarget || toRightTarget) {
        merged = toLeftTarget ? leftTarget : rightTarget;
      } else {
        outcome = MergeOutcome::Incompatible;
      }
    }
  }
  return decision;
}

/// The error at \p loc that values of \p leftType and \p rightType do not
/// merge as \p decision says, with a note on how to settle it.
static void reportMergeFailure(ParserSession &session, llvm::SMLoc loc,
                               const MergeDecision &decision,
                               mlir::Type leftType, const ASTNode *leftNode,
                               mlir::Type rightType, const ASTNode *rightNode) {
  MergeOutcome outcome = decision.outcome;
  ParserDiagnostic diagnostic = session.emitError(loc, "");
  switch (outcome) {
  case MergeOutcome::Ambiguous:
    diagnostic << "ambiguous merge: left value has type ";
    diagnostic.appendType(leftType);
    diagnostic << " and right value has type ";
    diagnostic.appendType(rightType);
    diagnostic << ", and both convert to each other";
    break;
  case MergeOutcome::Incompatible:
    diagnostic << "value of type ";
    diagnostic.appendType(leftType);
    diagnostic << " is not compatible with value of type ";
    diagnostic.appendType(rightType);
    break;
  case MergeOutcome::DisagreeingMethods:
  case MergeOutcome::NoImplicitConversion:
    diagnostic << "value of types ";
    diagnostic.appendType(leftType);
    diagnostic << " and ";
    diagnostic.appendType(rightType);
    if (outcome == MergeOutcome::DisagreeingMethods) {
      diagnostic << " have '__merge_with__' methods that disagree on "
                    "common type";
    } else {
      diagnostic << " cannot be merged to type ";
      diagnostic.appendType(decision.merged);
    }
    break;
  case MergeOutcome::Merged:
    break;
  }
  // The ranges of both values are attached before the notes, so they mark the main error.
  diagnostic << leftNode->getSourceRange() << rightNode->getSourceRange();
  switch (outcome) {
  case MergeOutcome::Ambiguous:
    diagnostic.attachNote(loc)
        << "you could disambiguate by casting the left value to ";
    diagnostic.appendType(rightType);
    diagnostic << leftNode->getSourceRange();
    diagnostic.attachNote(loc) << "or cast the right value to ";
    diagnostic.appendType(leftType);
    diagnostic << rightNode->getSourceRange();
    break;
  case MergeOutcome::DisagreeingMethods:
    diagnostic.attachNote(loc) << "one returns ";
    diagnostic.appendType(decision.leftMethod.resultType);
    diagnostic << " and the other returns ";
    diagnostic.appendType(decision.rightMethod.resultType);
    break;
  case MergeOutcome::NoImplicitConversion:
    diagnostic.attachNote(loc);
    // The value without the method is the one that failed to convert: if the left method chose the
    // type, the right value is at fault, and the other way round.
    diagnostic.appendType(decision.leftMethod.callee ? rightType : leftType);
    diagnostic << " does not implicitly convert to ";
    diagnostic.appendType(decision.merged);
    break;
  default:
    break;
  }
}

bool V::ZADO::mergeBranchValues(ExprEmitter &emitter,
                                std::optional<llvm::SMLoc> errorLoc,
                                UValue &left, const ASTNode *leftNode,
                                UValue &right, const ASTNode *rightNode,
                                llvm::function_ref<void(bool)> selectArm,
                                mlir::Type expected) {
  // An empty value ends the merge without a message, even when \p errorLoc is given.
  if (!left || !right)
    return false;
  ParserSession &session = emitter.getSession();
  auto select = [&](bool isLeft) {
    if (selectArm)
      selectArm(isLeft);
  };
  mlir::Type leftType = left.getTypeInfo(), rightType = right.getTypeInfo();
  MergeDecision decision =
      decideMerge(emitter, left, leftNode, right, rightNode, expected);
  // Up to here no code was emitted and neither value was changed, so after this failure a caller
  // still holds its original values. Later failures may leave one value converted and the other
  // empty.
  if (decision.outcome != MergeOutcome::Merged) {
    if (errorLoc)
      reportMergeFailure(session, *errorLoc, decision, leftType, leftNode,
                         rightType, rightNode);
    return false;
  }
  mlir::Type merged = decision.merged;
  const MergeMethod &leftMethod = decision.leftMethod;
  const MergeMethod &rightMethod = decision.rightMethod;

  auto callMergeWith = [&](UValue &value, const ASTNode *node,
                           const MergeMethod &method) {
    CallOperands operands(CallKind::MethodCall, node, LValue(),
                          {{value, node}});
    value = emitIndirectCall(emitter, UValue::param(method.callee), operands);
  };
  auto convert = [&](UValue &value, const ASTNode *node, mlir::Type to,
                     ExprContextKind reason) {
    value = emitter.convertToType(value, node, reason, to);
  };
  // Each step below calls select again, because the steps alternate between the arms and code must
  // land in the arm that owns the value.
  if (leftMethod.callee) {
    select(true);
    callMergeWith(left, leftNode, leftMethod);
  }
  if (rightMethod.callee) {
    select(false);
    callMergeWith(right, rightNode, rightMethod);
  }
  // Compares the type the value had on entry, not the one it has after `__merge_with__`. An empty
  // value from a failed call is skipped, and the final return reports it.
  if (left && !typesAreEquivalent(leftType, merged)) {
    select(true);
    convert(left, leftNode, merged, ExprContextKind::InOperatorArgument);
  }
  if (right && !typesAreEquivalent(rightType, merged)) {
    select(false);
    convert(right, rightNode, merged, ExprContextKind::InOperatorArgument);
  }
  // Only with an IR builder are values moved on to a type that can be materialised; without one
  // they keep the merged type, even if it cannot exist at run time.
  if (emitter.hasIRBuilder())
    if (mlir::Type target = getNonMaterializableTarget(merged, session)) {
      select(true);
      if (left)
        convert(left, leftNode, target, ExprContextKind::InIfExpressionValue);
      select(false);
      if (right)
        convert(right, rightNode, target,
                ExprContextKind::InIfExpressionValue);
    }
  // Equivalent types can still be different type objects. The right value is rebound to the left's
  // exact type, so that both arms end up identical.
  if (left && right && left.getTypeInfo() != right.getTypeInfo()) {
    select(false);
    mlir::Type to = left.getTypeInfo();
    // A value in memory has a reference type, so only its element type is exchanged; origin and
    // address space stay the right value's own.
    if (right.isMemory())
      if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(right.getMLIRType()))
        to = ref.withElementType(to);
    right = emitter.rebindUValue(right, rightNode, to);
  }
  return left && right;
}

LIT::RefType V::ZADO::mergeRefTypes(LIT::RefType a, LIT::RefType b) {
  // Also covers two null references, which give null back.
  if (a == b)
    return a;
  if (!a || !b || !typesAreEquivalent(a.getElementType(), b.getElementType()) ||
      a.getAddressSpace() != b.getAddressSpace())
    return {};
  auto originTypeOf = [](LIT::RefType ref) {
    return llvm::cast<LIT::OriginType>(
        stripSugarFromParamType(ref.getOrigin().getType(),
                                /*aliasesOnly=*/false));
  };
  // The `and` also works on mutabilities that are still parameters, which have no known truth
  // value yet. With known ones, mutable and immutable give immutable.
  mlir::TypedAttr mutability = ParamOperatorAttr::getBinary(
      POC::and_, originTypeOf(a).getIsMutable(), originTypeOf(b).getIsMutable());
  auto originType = LIT::OriginType::get(mutability);
  // Both origins are first cast to the common mutability, since the union is built with a single
  // origin type for its members.
  mlir::TypedAttr first = LIT::castOriginTo(a.getOrigin(), originType);
  mlir::TypedAttr second = LIT::castOriginTo(b.getOrigin(), originType);
  mlir::TypedAttr origin =
      LIT::OriginUnionAttr::getNormalized({first, second}, originType);
  return LIT::RefType::get(a.getElementType(), origin, a.getAddressSpace());
}
