//===- Assignments.cpp - Assignments and the patterns on their left -------===//
//
// An assignment emits no store of its own: it works out where the value
// goes (an existing place, or a target still to be emitted once the value's
// type is known) and emits the right side into it, so that the value is
// built in place. `var` and `ref` patterns declare the names they meet; a
// typed pattern gives its name a declared type.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

/// Places a value can be stored into.
static bool isAssignable(const UValue &value) {
  return value.is(UValue::DynamicLValue) || value.is(UValue::MutableMemory) ||
         value.is(UValue::RefSlot);
}

static bool isDeclaringPattern(const ASTNode *node) {
  return node->getKind() == ExprKind::VarPat ||
         node->getKind() == ExprKind::RefPat;
}

static llvm::StringRef getPatternWord(const ASTNode *node) {
  return node->getKind() == ExprKind::VarPat ? "'var'" : "'ref'";
}

/// Whether \p pattern is a `var` pattern on a name that the scope the
/// pattern would declare it in already holds as a place that can be
/// assigned: a local variable, or an argument passed `mut` or owned. The
/// pattern then names that place instead of declaring the name again. Any
/// other declaration of the name, and a `ref` pattern (a reference is bound
/// once; assigning through it would write what it refers to), are left to
/// the redefinition check.
static bool namesExistingVariable(const UnaryOpExpr *pattern,
                                  ExprEmitter &emitter) {
  if (pattern->getKind() != ExprKind::VarPat)
    return false;
  const auto *ref =
      llvm::dyn_cast<DeclRefExpr>(stripParens(pattern->operand));
  DeclNode *scope = emitter.getOwner();
  if (!ref || !scope)
    return false;
  llvm::ArrayRef<DeclNode *> found = scope->lookupMember(ref->name);
  return !found.empty() && llvm::all_of(found, [](DeclNode *decl) {
    if (isVarDecl(decl->getOp()))
      return true;
    auto kind = UValue::Kind(decl->getSSAValueKind());
    return decl->getSSAValue() && !decl->getOp() &&
           (kind == UValue::MutableMemory || kind == UValue::RefSlot);
  });
}

static void warnPatternDeclaresNothing(const ASTNode *pattern,
                                       ExprEmitter &emitter) {
  emitter.getSession().emitWarning(
      pattern->getLoc(), getPatternWord(pattern) +
                             " pattern didn't declare a new variable, it can "
                             "be removed");
}

/// `name: Type` emitted as the place it declares or names.
static PatternTargetResult emitTypedPattern(const BinOpExpr *node,
                                            PatternMode mode,
                                            ExprEmitter &emitter) {
  mlir::Type type = emitter.resolveTypeExpr(node->rhs);
  if (!type)
    return {};
  LValue dest =
      LValue::initializerType(type, ExprContextKind::InTypePattern, mode);
  return {emitter.emitMutableExpr(node->lhs, dest)};
}

PatternTargetResult V::ZADO::emitAsPatternTarget(const ASTNode *node,
                                                 ExprEmitter &emitter,
                                                 PatternMode mode) {
  ParserSession &session = emitter.getSession();
  switch (node->getKind()) {
  case ExprKind::Paren:
    return emitAsPatternTarget(llvm::cast<ParenExpr>(node)->subExpr, emitter,
                               mode);
  case ExprKind::DeclRef: {
    LValue dest(ExprContextKind::InAssignment, mode);
    return emitNameReference(llvm::cast<DeclRefExpr>(node)->name, node,
                             emitter.getOwner(), dest, emitter,
                             /*patternTarget=*/true);
  }
  case ExprKind::AttributeRef: {
    LValue dest(ExprContextKind::InAssignment, mode);
    return {emitAttributeRef(llvm::cast<AttributeRefExpr>(node), dest,
                             emitter)};
  }
  case ExprKind::Subscript: {
    LValue dest(ExprContextKind::InAssignment, mode);
    return {emitSubscript(llvm::cast<SubscriptExpr>(node), dest, emitter)};
  }
  case ExprKind::TypePattern:
    return emitTypedPattern(llvm::cast<BinOpExpr>(node), mode, emitter);
  case ExprKind::Tuple:
    return emitTupleAsPatternTarget(llvm::cast<TupleExpr>(node), emitter,
                                    mode);
  default:
    break;
  }
  if (!isDeclaringPattern(node))
    return PatternTargetResult::deferred(node);

  const auto *pattern = llvm::cast<UnaryOpExpr>(node);
  if (mode != PatternMode::None) {
    session.emitWarning(node->getLoc(), "nested 'var' or 'ref' patterns are "
                                        "redundant, remove the outer pattern");
    return PatternTargetResult::deferred(node);
  }
  PatternMode inner = node->getKind() == ExprKind::VarPat ? PatternMode::Var
                                                          : PatternMode::Ref;
  if (namesExistingVariable(pattern, emitter))
    inner = PatternMode::None;
  PatternTargetResult operand =
      emitAsPatternTarget(pattern->operand, emitter, inner);
  if (operand.node == pattern->operand)
    return PatternTargetResult::deferred(node);
  if (operand.node)
    return PatternTargetResult::deferred(session.create<UnaryOpExpr>(
        node->getKind(), pattern->loc, const_cast<ASTNode *>(operand.node)));
  if (operand.value)
    warnPatternDeclaresNothing(node, emitter);
  return operand;
}

/// The context the right side is emitted in: a `var` initializer when the
/// target, through parentheses and typed patterns, is a `var` pattern.
static ExprContextKind getAssignmentContext(const ASTNode *target) {
  while (true) {
    if (const auto *paren = llvm::dyn_cast<ParenExpr>(target))
      target = paren->subExpr;
    else if (target->getKind() == ExprKind::TypePattern)
      target = llvm::cast<BinOpExpr>(target)->lhs;
    else
      break;
  }
  return isDeclaringPattern(target) && target->getKind() == ExprKind::VarPat
             ? ExprContextKind::InVarInitializer
             : ExprContextKind::InAssignment;
}

std::optional<LValue> V::ZADO::emitAssignmentDest(const ASTNode *target,
                                                  ExprEmitter &emitter) {
  PatternTargetResult result =
      emitAsPatternTarget(target, emitter, PatternMode::None);
  if (result.value && !isAssignable(result.value)) {
    ParserDiagnostic diagnostic = emitter.getSession().emitError(
        target->getLoc(), "expression must be mutable in assignment");
    diagnostic << target->getSourceRange();
    emitter.getSession().getClosureBuilder().noteOwnedCapture(diagnostic,
                                                              result.value);
    noteReadOnlyArgument(diagnostic, result.value);
    return std::nullopt;
  }
  ExprContextKind context = getAssignmentContext(target);
  return result.value ? LValue::place(result.value, context)
                      : LValue::pendingNode(result.node, context);
}

UValue V::ZADO::emitAssignment(const BinOpExpr *node, LValue &dest,
                               ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  std::optional<LValue> valueDest = emitAssignmentDest(node->lhs, emitter);
  if (!valueDest)
    return {};
  UValue value = emitter.emitExprIntoDest(node->rhs, *valueDest);
  if (!value) {
    // Later uses of the assignment's value stay silent.
    mlir::Type error = session.getTypeCheckErrorType();
    value = UValue::param(llvm::cast<mlir::TypedAttr>(
        mlir::Attribute(UnknownAttr::get(error.getContext(), error))));
  }
  return emitter.emitIntoDest(value, node, dest);
}

UValue V::ZADO::emitPatternValue(const ASTNode *node, LValue &dest,
                                 ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (node->getKind() == ExprKind::TypePattern) {
    PatternTargetResult target = emitTypedPattern(
        llvm::cast<BinOpExpr>(node), dest.getPatternMode(), emitter);
    return target.value ? emitter.emitIntoDest(target.value, node, dest)
                        : UValue();
  }
  const auto *pattern = llvm::cast<UnaryOpExpr>(node);
  // A typed pattern around a `var` pattern reaches the name here.
  if (namesExistingVariable(pattern, emitter)) {
    warnPatternDeclaresNothing(node, emitter);
    dest.setPatternMode(PatternMode::None);
  } else {
    dest.setPatternMode(node->getKind() == ExprKind::VarPat ? PatternMode::Var
                                                            : PatternMode::Ref);
  }
  UValue value = emitter.emitExprIntoDest(pattern->operand, dest);
  if (!value || isAssignable(value))
    return value;
  session.emitError(node->getLoc(),
                    getPatternWord(node) +
                        " patterns are only valid on the left side of an "
                        "assignment");
  return {};
}
