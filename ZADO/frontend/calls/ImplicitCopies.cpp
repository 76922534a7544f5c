//===- ImplicitCopies.cpp - Copying operands a call may not consume -------===//
//
// Binding may find that an argument takes ownership of, or a reference to,
// an operand the call may not consume as it is: a variable read, a borrowed
// reference, a temporary bound to a reference. Once the callee is chosen
// those operands are replaced by values the call can take, and the call is
// bound again over them. A value outside the default address space is
// loaded first, which only a trivially copyable value allows.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/OverloadResolution.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/SmallSet.h"

using namespace V;
using namespace V::ZADO;

/// The convention of argument \p index of \p callee; the element convention
/// at a variadic position.
static uint32_t getArgConvention(FuncType callee, int64_t index) {
  llvm::ArrayRef<uint32_t> conventions = callee.getArgConventions();
  if (index < 0 || static_cast<size_t>(index) >= conventions.size())
    return 0;
  if (callee.isArgPosVariadic(index) || callee.isArgPackVariadic(index))
    return callee.getVariadicConvention(index);
  return conventions[index];
}

/// The copy of the value slot of the operands themselves: a place of
/// \p type made from it.
static bool copyResultSlot(CallOperands &operands, mlir::Type type,
                           ExprEmitter &emitter) {
  ExprContextKind context = operands.dest.getContext();
  UValue place = operands.dest.synthesize(operands.getLoc(), type,
                                          /*acceptAnyType=*/false,
                                          /*requireMemory=*/true, emitter);
  if (!place || !place.isMemoryAddress())
    return false;
  operands.dest = LValue::place(
      UValue::ssa(UValue::MutableMemory, place.getMemoryValueOrNull()),
      context);
  return true;
}

bool V::ZADO::emitImplicitCopies(llvm::ArrayRef<PendingCopy> copies,
                                 FuncType callee, CallOperands &operands,
                                 ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  constexpr ExprContextKind context = ExprContextKind::InCallArgument;
  llvm::SmallSet<int64_t, 4> handled;
  for (const PendingCopy &copy : copies) {
    if (!handled.insert(copy.operandIndex).second)
      continue;
    if (copy.operandIndex == -2) {
      if (!copyResultSlot(operands, copy.type, emitter))
        return false;
      continue;
    }
    if (copy.operandIndex < 0 ||
        static_cast<size_t>(copy.operandIndex) >= operands.operands.size())
      return false;
    CallOperand &operand = operands.operands[copy.operandIndex];
    const ASTNode *node = operand.node ? operand.node : operands.node;
    uint32_t convention = getArgConvention(callee, copy.argumentIndex);

    // A function name collected into a borrowed pack is still its overload
    // set: the copy is of the function value it resolves to.
    if (OverloadSetRecord *record = operand.value.getOverloadSet();
        record && !operand.value.getTypeInfo()) {
      OverloadSet set =
          makeOverloadSet(*record, node, CallKind::DirectCall, emitter);
      auto resolved = llvm::dyn_cast_or_null<mlir::TypedAttr>(
          set.resolveAsValue(copy.type, emitter.getOwner()));
      if (!resolved)
        return false;
      operand.value = UValue::param(resolved);
    }

    if (DynamicLValue *lvalue = operand.value.getDynamicLValue()) {
      LValue dest(context);
      operand.value = lvalue->read(dest, emitter);
      if (!operand.value)
        return false;
      if (operand.value.isMemory())
        continue;
    }

    if (operand.value.isMemory()) {
      auto ref = llvm::dyn_cast_or_null<LIT::RefType>(
          operand.value.getMLIRType());
      if (ref && !ref.isInDefaultAddressSpace()) {
        if (!isTriviallyCopyable(ref.getElementType(), node->getLoc(),
                                 session)) {
          session.emitError(node->getLoc(),
                            "non-implicitly trivially copyable value cannot "
                            "be copied from a non-default address space")
              << node->getSourceRange();
          return false;
        }
        mlir::Value loaded = emitter.loadIntoRegister(operand.value, node,
                                                      context);
        operand.value = UValue::ssa(UValue::OwnedRegister, loaded);
        if (!operand.value)
          return false;
      }
    }

    if (emitter.hasIRBuilder()) {
      // A reference argument needs the copy in memory as well: a temporary
      // of its own, which the callee reads through the reference.
      bool byReference = convention == 6 || convention == 7;
      // A variadic list or pack holds references to its elements: each copy
      // is a temporary of the element's type, whose own origin the list's
      // origin then names. A copy left in a register would be stored by
      // the call with no origin but the any-origin, which keeps every
      // value of the caller alive across the call.
      bool variadicElement =
          copy.argumentIndex >= 0 &&
          (callee.isArgPosVariadic(copy.argumentIndex) ||
           callee.isArgPackVariadic(copy.argumentIndex));
      if (convention == 3 || variadicElement ||
          (byReference && !operand.value.isMemory())) {
        mlir::Value temporary = emitter.emitAnonymousTemporary(
            operand.value, node, context, copy.type);
        operand.value = UValue::ssa(UValue::OwnedMemory, temporary);
      } else {
        LValue dest(context);
        operand.value = emitter.copyValue(operand.value, node, dest);
      }
      if (!operand.value)
        return false;
      continue;
    }
    UValue probed = operand.value;
    mlir::TypedAttr value =
        emitter.probeConversion(probed, node, context, copy.type);
    if (!value)
      return false;
    operand.value = UValue::comptimeMemory(
        UValue::ComptimeOwnedMemory,
        makeComptimeMemoryRef(value, /*isMutable=*/convention == 3));
  }
  return true;
}
