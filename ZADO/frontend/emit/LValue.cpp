//===- LValue.cpp - Where an expression's value goes ----------------------===//

#include "ZADO/frontend/emit/LValue.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Models where an expression's value goes: an existing place, a target not emitted yet, a new
// variable, or merely a type. The factories set the alternative and the one field that belongs to
// it. Whoever produces the value then asks for an expected type or for memory, and at that point a
// new variable or pending target can turn into a place, because the value's type is known by then.
// If no value comes, finalize closes the destination. The classes at the end serve places reached
// through code: they answer read and write by emitting calls, field accesses or errors.
LValue LValue::place(UValue place, ExprContextKind context) {
  LValue result(context);
  result.alternative = Place;
  result.placeValue = std::move(place);
  return result;
}

// The target stays unemitted until getExpectedType, synthesize, getMutableAddress or finalize
// needs it. Only the pointer is kept, so the node must outlive the destination.
LValue LValue::pendingNode(const ASTNode *node, ExprContextKind context) {
  LValue result(context);
  result.alternative = PendingNode;
  result.node = node;
  return result;
}

// The declaration's element type is filled in when the value's type is known. Until then getType
// and getExpectedType both answer null, so the initializer is emitted without a type to aim for.
LValue LValue::newVar(mlir::Operation *varDecl, ExprContextKind context) {
  LValue result(context);
  result.alternative = NewVar;
  result.varDecl = varDecl;
  return result;
}

LValue LValue::expectedType(mlir::Type type, ExprContextKind context) {
  LValue result(context);
  result.alternative = ExpectedType;
  result.type = type;
  return result;
}

// Tells a target the type of the value it is about to receive, as opposed to a type the value
// should take. That is why getExpectedType returns nothing for this alternative, while getType
// returns the type.
LValue LValue::initializerType(mlir::Type type, ExprContextKind context,
                               PatternMode mode) {
  LValue result(context, mode);
  result.alternative = InitializerType;
  result.type = type;
  return result;
}

// Use this when the type may be null or failed; expectedType stores whatever it is given.
LValue LValue::forType(mlir::Type type, ExprContextKind context) {
  // A type that already failed counts as no type: its errors are reported.
  if (!type || isTypeCheckErrorType(type))
    return LValue(context);
  return expectedType(type, context);
}

// Call this when the value failed to emit. Places and plain types need no work and are just
// dropped; in each case the destination ends up empty.
void LValue::finalize(ExprEmitter &emitter) {
  mlir::Type errorType = emitter.getSession().getTypeCheckErrorType();
  if (is(NewVar) && varDecl && isVarDecl(varDecl)) {
    // The variable never received a value; the error type keeps its uses
    // quiet.
    setVarDeclElementType(varDecl, errorType);
  } else if (is(PendingNode) && node) {
    // The target still gets its own diagnostics.
    const ASTNode *target = node;
    reset();
    // The error type stands in for the type of the value that never came, just as it does for a
    // new variable above.
    LValue targetDest = initializerType(errorType, context);
    (void)emitter.emitMutableExpr(target, targetDest);
  }
  reset();
}

// Only looks, in contrast to getExpectedType, which may emit a pending target. A pending node or
// new variable yields null, since its type still depends on the value.
mlir::Type LValue::getType() const {
  switch (alternative) {
  case ExpectedType:
  case InitializerType:
    return type;
  case Place:
    return placeValue.getMutableReferentType();
  default:
    return {};
  }
}

/// The type a value of \p type becomes at run time.
static mlir::Type getMaterializedType(mlir::Type type, ExprEmitter &emitter) {
  // A type without such a counterpart is returned unchanged.
  if (mlir::Type target =
          getNonMaterializableTarget(type, emitter.getSession()))
    return target;
  return type;
}

// Can change the destination: once the value's type is given, a pending target is emitted and the
// alternative becomes Place. Later calls then take the Place branch, so the target's code is
// emitted once however often the type is asked for.
mlir::Type LValue::getExpectedType(mlir::Type valueType,
                                   ExprEmitter &emitter) {
  switch (alternative) {
  case ExpectedType:
    return type;
  case PendingNode: {
    // A target that failed to emit has reported; the value goes nowhere.
    if (!node)
      reset();
    // A null value type asks without committing. The node stays pending, and the caller can ask
    // again when the value's type is known.
    if (!valueType || !node)
      return {};
    const ASTNode *target = node;
    LValue targetDest = initializerType(
        getMaterializedType(valueType, emitter), context);
    UValue targetPlace = emitter.emitMutableExpr(target, targetDest);
    // The reset comes before the failure test, so a target that could not be emitted is forgotten
    // and its errors are not reported again by a second attempt.
    reset();
    if (!targetPlace)
      return {};
    alternative = Place;
    placeValue = targetPlace;
    return placeValue.getMutableReferentType();
  }
  case Place:
    return placeValue.getMutableReferentType();
  default:
    return {};
  }
}

// A new variable has an address even before its element type is set. Pending targets, plain types
// and places without mutable memory give null.
mlir::Value LValue::getMutableMemoryValue() const {
  if (is(Place) && placeValue.is(UValue::MutableMemory))
    return placeValue.getMemoryValueOrNull();
  if (is(NewVar) && varDecl)
    return varDecl->getResult(0);
  return {};
}

// A destination with no address yet counts as being in the default space. Sugar is stripped first
// so that a reference type behind an alias is still recognized.
bool LValue::isOutsideDefaultAddressSpace() const {
  mlir::Value address = getMutableMemoryValue();
  if (!address)
    return false;
  auto refType = llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(address.getType(), /*aliasesOnly=*/false));
  return refType && !refType.isInDefaultAddressSpace();
}

/// A slot declared by `bind` receives its first value: it becomes `bound`
/// and holds values of \p type.
static UValue bindSlot(const UValue &slot, mlir::Type type) {
  // Succeeds once per slot: the kind changes to `bound` below, so a second call returns empty. A
  // block argument has no defining operation and is turned down as well.
  mlir::Operation *decl = slot.getMemoryValueOrNull().getDefiningOp();
  if (!decl || !isVarDecl(decl) ||
      getVarDeclKind(decl) != LIT::VarDeclKind::bind)
    return {};
  setVarDeclKind(decl, LIT::VarDeclKind::bound);
  setVarDeclElementType(decl, type);
  return UValue::ssa(UValue::MutableMemory, decl->getResult(0));
}

// Finds storage for a value of the given type, preferring the destination itself. If the held
// place is handed out, the alternative becomes Taken, which tells the caller that the value
// already lands where it belongs. If an anonymous variable is returned, the destination is not
// Taken and the value must still be moved there. The result is empty on failure.
UValue LValue::synthesize(llvm::SMLoc position, mlir::Type valueType,
                          bool acceptAnyType, bool requireMemory,
                          ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (is(NewVar)) {
    mlir::Operation *decl = varDecl;
    setVarDeclElementType(decl, getMaterializedType(valueType, emitter));
    *this = place(UValue::ssa(UValue::MutableMemory, decl->getResult(0)),
                  context);
  } else if (is(PendingNode)) {
    (void)getExpectedType(valueType, emitter);
    // The slot is bound before the checks below, because an unbound one is not mutable memory and
    // would fail when memory is required.
    if (is(Place) && placeValue.is(UValue::RefSlot))
      if (UValue bound = bindSlot(placeValue, valueType))
        placeValue = bound;
  }

  if (is(Place)) {
    UValue held = placeValue;
    // Accepting any type skips the conversion test altogether, so the caller takes on any mismatch
    // between the place's type and the value's.
    bool typeFits =
        acceptAnyType ||
        canImplicitlyConvertParam(held.getMutableReferentType(), valueType,
                                  session);
    // A place without an address of its own, such as one served by methods, passes only when the
    // caller does not insist on memory.
    bool memoryFits = !requireMemory || (held.is(UValue::MutableMemory) &&
                                         held.getMemoryValueOrNull());
    if (held && typeFits && memoryFits) {
      // The place was copied out first because the destination is emptied here; Taken then keeps
      // it from being handed out twice.
      reset();
      alternative = Taken;
      return held;
    }
  }

  // Also reached when a place exists but did not fit. That place stays in the destination, and the
  // value goes into a temporary first.
  if (emitter.hasIRBuilder()) {
    mlir::Type varType = valueType;
    // The variable normally has the value's type. When the expected type is equivalent, though
    // perhaps written differently, or any type is accepted, it is declared with the expected type,
    // so the result already carries the type the destination asked for.
    if (is(ExpectedType) && type &&
        (acceptAnyType || typesAreEquivalent(type, valueType)))
      varType = type;
    mlir::Operation *decl =
        emitter.emitVarDecl("anonymous*", varType, emitter.getLoc(position),
                            LIT::VarDeclKind::synth);
    if (!decl)
      return {};
    return UValue::ssa(UValue::MutableMemory, decl->getResult(0));
  }

  // Without a builder there is nowhere to put a variable. For a register-passable type T the
  // message reads "cannot synthesize lvalue of register-passable type T", followed by the suffix
  // for the emitter's context.
  reset();
  ParserDiagnostic diagnostic =
      session.emitError(position, "cannot synthesize lvalue of ");
  diagnostic << (isRegisterPassable(valueType, position, session)
                     ? "register-passable "
                     : "non-register-passable ")
             << "type ";
  appendType(diagnostic, valueType)
      << getExprContextSuffix(emitter.getContextKind());
  return {};
}

mlir::Value LValue::synthesizeAddress(llvm::SMLoc position,
                                      mlir::Type valueType,
                                      ExprEmitter &emitter) {
  // Requiring memory rules out places served by code, and refusing arbitrary types means the
  // address can take the value after an implicit conversion at most.
  UValue result = synthesize(position, valueType, /*acceptAnyType=*/false,
                             /*requireMemory=*/true, emitter);
  return result.is(UValue::MutableMemory) ? result.getMemoryValueOrNull()
                                          : mlir::Value();
}

// Offers the destination's own address or null, and never makes a temporary as synthesize does.
// The place is not marked Taken. Null tells the caller to build the value elsewhere and store it
// afterwards.
mlir::Value LValue::getMutableAddress(mlir::Type valueType,
                                      ExprEmitter &emitter) {
  if (is(NewVar)) {
    mlir::Operation *decl = varDecl;
    setVarDeclElementType(decl, getMaterializedType(valueType, emitter));
    *this = place(UValue::ssa(UValue::MutableMemory, decl->getResult(0)),
                  context);
  } else if (is(PendingNode)) {
    const ASTNode *target = node;
    if (!target) {
      reset();
      return {};
    }
    LValue targetDest = initializerType(valueType, context);
    UValue targetPlace = emitter.emitMutableExpr(target, targetDest);
    if (!targetPlace) {
      finalize(emitter);
      return {};
    }
    *this = place(targetPlace, context);
  }
  if (!is(Place))
    return {};
  // Both conditions matter: a place whose type cannot take the value by implicit conversion gives
  // null even though it has an address.
  if (placeValue.is(UValue::MutableMemory) &&
      placeValue.getMemoryValueOrNull() &&
      canImplicitlyConvertParam(placeValue.getMutableReferentType(),
                                valueType, emitter.getSession()))
    return placeValue.getMemoryValueOrNull();
  // A `bind` slot has no type to compare until its first value, so it skips the test above and
  // takes the value's type. A slot that is not of that kind gives null.
  if (placeValue.is(UValue::RefSlot))
    if (UValue bound = bindSlot(placeValue, valueType)) {
      placeValue = bound;
      return bound.getMemoryValueOrNull();
    }
  return {};
}

//===----------------------------------------------------------------------===//
// Places served by code
//===----------------------------------------------------------------------===//

namespace {
// The place behind `_`: it takes a value and stores it nowhere, so writing works and reading is an
// error.
class DiscardPatternLValue : public DynamicLValue {
public:
  DiscardPatternLValue(mlir::Type type, const ASTNode *node)
      : DynamicLValue(type), node(node) {}

  void print(llvm::raw_ostream &os) const override {
    os << "discard pattern, type=";
    printType(os, type);
  }

  UValue read(LValue &dest, ExprEmitter &emitter) override {
    emitter.getSession().emitError(node->getLoc(),
                                   "cannot read from discard pattern '_'")
        << node->getSourceRange();
    return {};
  }

  UValue write(const UValue &value, const ASTNode *valueNode,
               ExprEmitter &emitter) override {
    // A run-time value is used up here; a compile-time one is still checked
    // against the pattern's type.
    if (mlir::Value ssa = value.getSSAValueOrNull()) {
      // Marking the use inserts an operation, so a run-time value cannot be discarded where no
      // code is being built. The value is returned as it came, without conversion to the pattern's
      // type.
      if (!emitter.hasIRBuilder())
        return emitter.emitDynamicValueError(valueNode);
      createOwnershipUse(emitter.getBuilder(), emitter.getNodeLoc(valueNode),
                         ssa);
      return value;
    }
    return emitter.convertToType(value, valueNode,
                                 ExprContextKind::InAssignment, type);
  }

private:
  const ASTNode *node;
};

/// A stored field of a place that is itself reached through code (a
/// subscript or attribute served by methods): read as the field of the
/// place's value, written into the place's storage when reading it gives
/// memory that can be written (a getter returning a reference), else into
/// a copy that is then written back through the place.
class StoredAttrLValue : public DynamicLValue {
public:
  StoredAttrLValue(llvm::IntrusiveRefCntPtr<DynamicLValue> base,
                   mlir::Operation *field, mlir::Type type,
                   const ASTNode *node)
      : DynamicLValue(type), node(node), base(std::move(base)), field(field) {}

  void print(llvm::raw_ostream &os) const override {
    os << "stored attr '"
       << llvm::cast<LIT::StructFieldOp>(field).getDeclName().getValue()
       << " : ";
    base->print(os);
  }

  UValue read(LValue &dest, ExprEmitter &emitter) override {
    // Only the context is passed on. The caller's destination is meant for the field, and its type
    // would be wrong for the whole struct read here.
    LValue baseDest(dest.getContext());
    UValue current = base->read(baseDest, emitter);
    if (!current)
      return {};
    return emitStructFieldAccess(current, field, node, dest, emitter);
  }

  // For `a[i].x = v`, a getter that returns a reference leads to one read and a store into x. A
  // getter that returns a plain value leads to a read, a copy, a store into the copy's x, and a
  // write of the whole copy back to `a[i]`. The base is read in both cases, so its getter runs
  // even for a pure write.
  UValue write(const UValue &value, const ASTNode *valueNode,
               ExprEmitter &emitter) override {
    if (!emitter.hasIRBuilder())
      return emitter.emitDynamicValueError(node);
    const ExprContextKind context = ExprContextKind::InAttributeBaseValue;
    LValue baseDest(context);
    UValue current = base->read(baseDest, emitter);
    if (!current)
      return {};
    if (current.is(UValue::MutableMemory) && current.getMemoryValueOrNull()) {
      if (!storeIntoField(current, value, valueNode, emitter))
        return {};
      return UValue::ssa(UValue::BorrowedMemory,
                         current.getMemoryValueOrNull());
    }
    mlir::Value copy = emitter.emitAnonymousTemporary(current, node, context);
    if (!copy ||
        !storeIntoField(UValue::ssa(UValue::MutableMemory, copy), value,
                        valueNode, emitter))
      return {};
    // Must follow the store, or the old field value would be written back. The copy is handed over
    // as owned because nothing here uses it again. When the base is itself a stored field, the
    // same steps repeat one level further out.
    return base->write(UValue::ssa(UValue::OwnedMemory, copy), node, emitter);
  }

private:
  /// Stores \p value into the field of the struct in memory \p place.
  UValue storeIntoField(const UValue &place, const UValue &value,
                        const ASTNode *valueNode, ExprEmitter &emitter) {
    // Serves both the original storage and the temporary copy; the place passed in has to be
    // mutable memory so that the field's place can be written.
    const ExprContextKind context = ExprContextKind::InAttributeBaseValue;
    LValue fieldDest(context);
    UValue fieldPlace =
        emitStructFieldAccess(place, field, node, fieldDest, emitter);
    if (!fieldPlace)
      return {};
    return emitter.storeIntoLValue(value, valueNode, fieldPlace, context);
  }

  const ASTNode *node;
  // Shared ownership keeps a whole chain of nested places alive through its outermost link, while
  // the node and the field operation are only pointed to.
  llvm::IntrusiveRefCntPtr<DynamicLValue> base;
  mlir::Operation *field;
};

// A subscript or attribute served by special methods. The base and arguments are kept as call
// operands, and each access builds its own call from them.
class MemberLValue : public DynamicLValue {
public:
  MemberLValue(mlir::TypedAttr getter, mlir::StringAttr valueKeyword,
               CallOperands operands, mlir::Type type)
      : DynamicLValue(type), getter(getter), valueKeyword(valueKeyword),
        operands(std::move(operands)) {}

  bool isSubscript() const {
    return operands.node->getKind() == ExprKind::Subscript;
  }

  void print(llvm::raw_ostream &os) const override {
    os << (isSubscript() ? "(subscript): " : "(attribute): ");
    printType(os, type);
    os << ' ';
  }

  UValue read(LValue &dest, ExprEmitter &emitter) override {
    // A null getter marks a member that can be set but not read, so the error appears only when a
    // read is attempted.
    if (!getter) {
      ParserDiagnostic diagnostic = emitter.getSession().emitError(
          operands.getLoc(), "cannot read from set-only value of type ");
      appendType(diagnostic, type) << operands.node->getSourceRange();
      return {};
    }
    // Works on a copy so that the stored operands survive. A read followed by a write, as
    // StoredAttrLValue does, needs them twice. The caller's destination, by contrast, is moved
    // into the call and given up.
    CallOperands call = operands;
    call.dest = std::move(dest);
    return emitIndirectCall(emitter, UValue::param(getter), call);
  }

  UValue write(const UValue &value, const ASTNode *valueNode,
               ExprEmitter &emitter) override {
    CallOperands call = operands;
    call.dest = LValue(ExprContextKind::InAssignment);
    // The value goes by keyword, so its position does not depend on the number of index arguments:
    // `a[1, 2] = v` passes 1 and 2 as they were and v under the keyword.
    call.addOperand(valueKeyword, value, valueNode, PassKind::Keyword);
    return emitCallToNamedMember(
        emitter, isSubscript() ? "__setitem__" : "__setattr__", call);
  }

private:
  mlir::TypedAttr getter;
  mlir::StringAttr valueKeyword;
  CallOperands operands;
};
} // namespace

// The classes above are local to this file, so these three functions are how other code obtains
// them, seeing only the DynamicLValue interface.
llvm::IntrusiveRefCntPtr<DynamicLValue>
V::ZADO::makeDiscardPatternLValue(mlir::Type type, const ASTNode *node) {
  return llvm::makeIntrusiveRefCnt<DiscardPatternLValue>(type, node);
}

llvm::IntrusiveRefCntPtr<DynamicLValue>
V::ZADO::makeFieldOfLValue(llvm::IntrusiveRefCntPtr<DynamicLValue> base,
                           mlir::Operation *field, mlir::Type type,
                           const ASTNode *node) {
  return llvm::makeIntrusiveRefCnt<StoredAttrLValue>(std::move(base), field,
                                                     type, node);
}

// Pass a null getter for a set-only member. The setter is not supplied here: write looks it up by
// name, so a type that lacks one is noticed only when something is assigned.
llvm::IntrusiveRefCntPtr<DynamicLValue>
V::ZADO::makeMemberLValue(mlir::TypedAttr getter,
                          mlir::StringAttr valueKeyword, CallOperands operands,
                          mlir::Type type) {
  return llvm::makeIntrusiveRefCnt<MemberLValue>(getter, valueKeyword,
                                                 std::move(operands), type);
}
