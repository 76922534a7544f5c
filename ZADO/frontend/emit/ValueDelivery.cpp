//===- ValueDelivery.cpp - Handing values to their destinations -----------===//
//
// The one pipeline through which every produced value reaches what asked
// for it: unresolved values are resolved against the destination, values
// are converted or re-typed, routed into places, and borrowed.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

// Delivers values to destinations, with emitIntoDest as the common end of the conversion, copy and
// borrow paths. It resolves, converts and retypes the value, then returns or stores it, and resets
// the destination so that the value is not delivered twice. resolveForDest and emitIntoDest call
// each other without looping, because emitIntoDest sends over only unresolved values and those go
// to the overload or initializer code. The helpers that take a type build their own destination
// and finalize it on failure, sometimes after an inner step has done so, so finalizing twice has
// to be harmless.
UValue ExprEmitter::emitIntoDest(const UValue &value, const ASTNode *node,
                                 LValue &dest) {
  if (!value) {
    dest.finalize(*this);
    return {};
  }
  // Tested before the unresolved check, so without a destination an overload set or literal comes
  // back still unresolved.
  if (dest.is(LValue::NoDest))
    return value;
  if (dest.is(LValue::InitializerType)) {
    dest.reset();
    return value;
  }
  if (value.isUnresolved())
    return resolveForDest(value, node, dest);

  UValue current = value;
  mlir::Type valueType = current.getTypeInfo();
  // A place served by code takes the value as it is: its write converts
  // what it stores, and a tuple of places says why a value does not unpack.
  bool servedByCode =
      dest.is(LValue::Place) && dest.getPlace().getDynamicLValue();
  mlir::Type expected =
      servedByCode ? mlir::Type() : dest.getExpectedType(valueType, *this);
  if (expected && !typesAreEquivalent(expected, valueType)) {
    current = emitValueConversion(*this, current, node, expected, dest);
    // The conversion was given the destination too and may have used it up. Going on would deliver
    // the result a second time.
    if (dest.is(LValue::NoDest) || !current)
      return current;
    valueType = current.getTypeInfo();
  }
  // The types are equivalent here but not identical, so the value is only retyped; a memory value
  // keeps its reference and changes the element type.
  if (expected && expected != valueType) {
    mlir::Type newType = expected;
    if (current.isMemory())
      newType =
          llvm::cast<LIT::RefType>(current.getMLIRType()).withElementType(
              expected);
    current = rebindUValue(current, node, newType);
    if (!current)
      return {};
    valueType = current.getTypeInfo();
  }

  switch (dest.getAlternative()) {
  // No store is emitted: the result is a read-only view of the memory the value already sits in. A
  // value without an SSA reference gives the empty value.
  case LValue::Taken:
    dest.reset();
    return UValue::ssa(UValue::BorrowedMemory,
                       current.getMemoryValueOrNull());
  case LValue::ExpectedType:
    dest.reset();
    return current;
  default: {
    // Read before the reset below, since the store still needs the context.
    ExprContextKind context = dest.getContext();
    UValue place = dest.synthesize(node->getLoc(), valueType,
                                   /*acceptAnyType=*/true,
                                   /*requireMemory=*/false, *this);
    if (!place) {
      dest.finalize(*this);
      return {};
    }
    dest.reset();
    return storeIntoLValue(current, node, place, context);
  }
  }
}

UValue ExprEmitter::resolveForDest(const UValue &value, const ASTNode *node,
                                   LValue &dest) {
  if (!value)
    return {};
  if (OverloadSetRecord *set = value.getOverloadSet())
    return resolveOverloadSetForDest(*this, *set, dest);
  if (value.is(UValue::Initializer))
    return emitInitializer(value, dest);
  if (dest.is(LValue::NoDest))
    return value;
  return emitIntoDest(value, node, dest);
}

UValue ExprEmitter::convertToDest(const UValue &value, const ASTNode *node,
                                  LValue &dest) {
  if (!value)
    return {};
  UValue current = value;
  if (current.isUnresolved()) {
    current = resolveForDest(current, node, dest);
    if (!current)
      return {};
  }
  // Compile-time values count as owned, so a parameter takes this path and gets the full set of
  // conversion rules. Other values are copied when the type fits and otherwise go to an implicit
  // constructor.
  if (current.asOwned())
    return emitIntoDest(current, node, dest);
  mlir::Type destType = dest.getType();
  if (!destType || typesAreEquivalent(destType, current.getTypeInfo()))
    return copyValue(current, node, dest);
  CallOperands operands(CallKind::ImplicitConvert, node, std::move(dest),
                        {{current, node}});
  return emitConstructorCall(*this, destType, operands);
}

// Emits no copy of its own: only the descriptor is duplicated, and emitIntoDest decides what is
// emitted.
UValue ExprEmitter::materializeValueCopy(const UValue &value,
                                         const ASTNode *node, LValue &dest) {
  UValue copy = value;
  return emitIntoDest(copy, node, dest);
}

UValue ExprEmitter::convertToType(const UValue &value, const ASTNode *node,
                                  ExprContextKind context, mlir::Type type) {
  LValue dest = LValue::forType(type, context);
  UValue result = convertToDest(value, node, dest);
  if (!result) {
    dest.finalize(*this);
    return {};
  }
  // copyValue does not promise an owned result, as with a read delegated to a dynamic place, so
  // the kind is tested after each copy. A borrowed trivial register comes back as an owned
  // register and ends the loop.
  while (!result.isOwned()) {
    LValue copyDest(context);
    result = copyValue(result, node, copyDest);
    if (!result) {
      dest.finalize(*this);
      return {};
    }
  }
  return result;
}

UValue ExprEmitter::resolveToType(const UValue &value, const ASTNode *node,
                                  ExprContextKind context, mlir::Type type) {
  LValue dest = LValue::forType(type, context);
  UValue result = resolveForDest(value, node, dest);
  if (!result)
    dest.finalize(*this);
  return result;
}

UValue ExprEmitter::borrowAsType(const UValue &value, const ASTNode *node,
                                 ExprContextKind context, mlir::Type type) {
  LValue dest = LValue::forType(type, context);
  UValue result = borrowValue(value, node, dest);
  if (!result)
    dest.finalize(*this);
  return result;
}

UValue ExprEmitter::borrowValue(const UValue &value, const ASTNode *node,
                                LValue &dest) {
  if (!value)
    return {};
  UValue current = value;
  if (DynamicLValue *lvalue = current.getDynamicLValue()) {
    current = lvalue->read(dest, *this);
    if (!current)
      return {};
  }
  if (current.isUnresolved()) {
    current = resolveForDest(current, node, dest);
    if (!current)
      return {};
  }
  // Delivery comes first, borrowing second. The recursion relies on emitIntoDest having used up
  // the destination; an empty result returns at once.
  if (!dest.is(LValue::NoDest)) {
    current = emitIntoDest(current, node, dest);
    return borrowValue(current, node, dest);
  }
  switch (current.getKind()) {
  case UValue::ParametricBorrowedMemory:
  case UValue::ComptimeBorrowedMemory:
    return current;
  // A trivial value can be viewed in its register. Others are spilled to a temporary, and the
  // borrow is a view of that memory.
  case UValue::OwnedRegister: {
    if (isTrivialRegisterPassable(current.getTypeInfo(), node->getLoc(),
                                  *session))
      return UValue::ssa(UValue::BorrowedRegister,
                         current.getRegisterValueOrNull());
    mlir::Value spilled =
        emitAnonymousTemporary(current, node, dest.getContext());
    return UValue::ssa(UValue::BorrowedMemory, spilled);
  }
  default:
    // Owned or mutable memory is narrowed to a read-only view of the same reference. What is left
    // passes only if it already counts as borrowed, such as a parameter.
    if (current.isMemory())
      return UValue::ssa(UValue::BorrowedMemory,
                         current.getMemoryValueOrNull());
    return current.asBorrowed();
  }
}
