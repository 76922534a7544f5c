//===- ArgumentPassing.cpp - Passing call arguments by convention ---------===//
//
// The error slot is found from the IR the emitter is writing into, not from
// declarations: what can catch an error is decided by the `try` bodies and
// functions that enclose the call's block.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/ArgumentPassing.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V::ZADO;

/// The error argument of \p fn when it raises, else null.
static mlir::Value getRaisingFnErrorArg(LIT::FnOp fn) {
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!generator || !generator.getFuncType().hasFlag(FuncTypeFlags::Throws))
    return {};
  llvm::ArrayRef<uint32_t> conventions =
      generator.getFuncType().getArgConventions();
  mlir::Region &body = fn.getBodyRegion();
  if (body.empty())
    return {};
  for (auto [index, convention] : llvm::enumerate(conventions))
    if (convention == uint32_t(ArgConvention::byref_error) &&
        index < body.front().getNumArguments())
      return body.front().getArgument(index);
  return {};
}

mlir::Value V::ZADO::getCurrentErrorSlot(mlir::Block *block) {
  mlir::Operation *handler = LIT::findEnclosingErrorHandler(block);
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(handler))
    return getRaisingFnErrorArg(fn);
  if (auto tryOp = llvm::dyn_cast_or_null<LIT::TryOp>(handler))
    return tryOp.getErrorRef();
  return {};
}

/// The `lit.fn` whose body holds \p block, or null.
static LIT::FnOp getEnclosingFn(mlir::Block *block) {
  mlir::Operation *op = block ? block->getParentOp() : nullptr;
  if (!op)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn;
  return op->getParentOfType<LIT::FnOp>();
}

mlir::Value V::ZADO::prepareErrorSlot(ExprEmitter &emitter,
                                      const ASTNode *callNode,
                                      mlir::Type inputType) {
  auto errorRef = llvm::dyn_cast<LIT::RefType>(inputType);
  if (!errorRef)
    return {};
  mlir::Type errorType = errorRef.getElementType();
  ParserSession &session = emitter.getSession();
  llvm::SMLoc pos = callNode->getLoc();

  // Nothing is ever raised: the callee gets a slot of its own.
  if (llvm::isa<NeverType>(
          stripSugarFromParamType(errorType, /*aliasesOnly=*/false))) {
    mlir::Operation *var = emitter.emitVarDecl(
        "__never_error__", errorType, emitter.getLoc(pos), VarDeclKind::synth);
    return var ? var->getResult(0) : mlir::Value();
  }

  mlir::Block *block = emitter.getBuilder().getInsertionBlock();
  mlir::Value slot = getCurrentErrorSlot(block);
  if (!slot) {
    ParserDiagnostic diagnostic = session.emitError(
        pos, "cannot call function that may raise in a context that cannot "
             "raise");
    diagnostic << callNode->getSourceRange();
    diagnostic.attachNote(pos) << "try surrounding the call in a 'try' block";
    if (LIT::FnOp fn = getEnclosingFn(block))
      diagnostic.attachNote(fn.getLoc())
          << "or mark surrounding function as 'raises'";
    return {};
  }

  auto slotType = llvm::cast<LIT::RefType>(slot.getType());
  mlir::Type slotError = slotType.getElementType();
  if (llvm::isa<LIT::UnresolvedType>(slotError)) {
    // The first raising call fixes the error type of its context.
    slot.setType(slotType.withElementType(errorType));
    return slot;
  }
  if (typesAreEquivalent(slotError, errorType))
    return slot;
  ParserDiagnostic diagnostic =
      session.emitError(pos, "cannot call function that may raise ");
  diagnostic.appendType(errorType)
      << " in context that supports an error type of ";
  diagnostic.appendType(slotError) << callNode->getSourceRange();
  return {};
}

//===----------------------------------------------------------------------===//
// Passing by convention
//===----------------------------------------------------------------------===//

mlir::Value V::ZADO::checkAddressSpaceCopy(ExprEmitter &emitter,
                                           const ASTNode *node,
                                           ExprContextKind context,
                                           mlir::Value memory) {
  if (!memory)
    return {};
  auto ref = llvm::dyn_cast<LIT::RefType>(memory.getType());
  if (!ref || ref.isInDefaultAddressSpace())
    return memory;
  ParserSession &session = emitter.getSession();
  if (!isTriviallyCopyable(ref.getElementType(), node->getLoc(), session)) {
    session.emitError(node->getLoc(),
                      "non-implicitly trivially copyable value cannot be "
                      "copied from a non-default address space")
        << node->getSourceRange();
    return {};
  }
  mlir::Value loaded = emitter.loadIntoRegister(
      UValue::ssa(UValue::BorrowedMemory, memory), node, context);
  if (!loaded)
    return {};
  return emitter.emitAnonymousTemporary(
      UValue::ssa(UValue::OwnedRegister, loaded), node, context);
}

/// Whether two references lie in the same address space.
static bool inSameAddressSpace(mlir::Type lhs, mlir::Type rhs) {
  auto a = llvm::dyn_cast_or_null<LIT::RefType>(lhs);
  auto b = llvm::dyn_cast_or_null<LIT::RefType>(rhs);
  return a && b &&
         isSameAttrIgnoringSugar(a.getAddressSpace(), b.getAddressSpace());
}

/// The `mut` path: a variable is passed in place; anything else goes through
/// a temporary that is written back to the lvalue it came from.
static mlir::Value passMutable(CallContext &call, const UValue &value,
                               const ASTNode *node, uint32_t convention,
                               mlir::Type inputType) {
  ExprEmitter &emitter = call.emitter;
  const ExprContextKind context = ExprContextKind::InCallArgument;
  bool isLValue = value.is(UValue::DynamicLValue) ||
                  value.is(UValue::MutableMemory) || value.is(UValue::RefSlot);
  if (value.is(UValue::MutableMemory) &&
      inSameAddressSpace(value.getMemoryValueOrNull().getType(), inputType))
    return value.getMemoryValueOrNull();

  UValue current = value;
  if (llvm::isa<LIT::TypeCheckErrorType>(value.getTypeOrCandidateType()))
    return {};
  if (V::ZADO::DynamicLValue *lvalue = value.getDynamicLValue()) {
    LValue dest(context);
    current = lvalue->read(dest, emitter);
    if (!current)
      return {};
  }
  if (current.is(UValue::MutableMemory) &&
      convention == uint32_t(ArgConvention::mut))
    if (auto ref = llvm::dyn_cast<LIT::RefType>(
            current.getMemoryValueOrNull().getType());
        ref && ref.isInDefaultAddressSpace())
      return current.getMemoryValueOrNull();

  mlir::Value temporary = emitter.emitAnonymousTemporary(current, node, context);
  if (!temporary)
    return {};
  if (isLValue)
    call.writebacks.push_back({value, context, temporary});
  return checkAddressSpaceCopy(emitter, node, context, temporary);
}

/// Adds the origins \p origin stands for to \p origins: a union its
/// members, a mutability cast its operand, the any-origin nothing.
static void collectDestOrigins(mlir::TypedAttr origin,
                               llvm::SmallPtrSetImpl<mlir::Attribute> &origins) {
  if (!origin)
    return;
  origin = stripSugarAttr(origin, /*aliasesOnly=*/false);
  if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
    return collectDestOrigins(cast.getOperand(), origins);
  if (auto join = llvm::dyn_cast<LIT::OriginUnionAttr>(origin)) {
    for (mlir::TypedAttr member : join.getOperands())
      collectDestOrigins(member, origins);
    return;
  }
  if (llvm::isa<LIT::AnyOriginAttr>(origin))
    return;
  origins.insert(origin);
}

/// \p origin without its mutability casts.
static mlir::TypedAttr stripOriginCasts(mlir::TypedAttr origin) {
  while (auto cast = llvm::dyn_cast_or_null<LIT::OriginMutCastAttr>(origin))
    origin = cast.getOperand();
  return origin;
}

/// Each field base of \p origin, following field origins to their base.
static void forEachFieldBase(mlir::TypedAttr origin,
                             llvm::function_ref<void(mlir::TypedAttr)> fn) {
  while (auto field = llvm::dyn_cast_or_null<LIT::OriginFieldAttr>(
             stripSugarAttr(origin, /*aliasesOnly=*/false))) {
    origin = field.getBase();
    fn(origin);
  }
}

/// Whether the result of a raising callee may be built in \p address, the
/// destination of type \p element: when the callee raises, the place is
/// left uninitialised, so it must be a whole variable, not a field or a
/// view of one, and nothing after the raise may read what it held. That is
/// so when the value cannot be moved (there is no other way to build it),
/// when a raise leaves the function, and when the variable is fresh or
/// declared inside what the raise leaves.
static bool mayRaiseIntoPlace(ExprEmitter &emitter, mlir::Value address,
                              mlir::Type element, llvm::SMLoc loc) {
  mlir::Value root = getRootReference(address);
  if (root != address)
    return false;
  mlir::Operation *def = address.getDefiningOp();
  if (auto fromPointer = llvm::dyn_cast_or_null<LIT::RefFromPointerOp>(def))
    if (!fromPointer.getEndUninit())
      return false;
  if (!conformsToMovable(element, loc, emitter.getSession()))
    return true;
  mlir::Block *block = emitter.getBuilder().getInsertionBlock();
  mlir::Operation *owner = block ? block->getParentOp() : nullptr;
  if (llvm::isa_and_nonnull<LIT::FnOp>(owner))
    return true;
  if (!def || !isVarDecl(def))
    return false;
  return def->getResult(0).use_empty() ||
         (owner && owner->isProperAncestor(def));
}

/// The call's destination, when the result can be built in it directly:
/// it is memory of the result's type in the input's address space, and no
/// argument passed so far reaches it. The destination is then handed out.
/// A variable still to be declared by the destination (`var c = T(...)`)
/// is declared here, so that the value is constructed in it. Callees that
/// return a reference keep the temporary, which is always sound; a raising
/// callee builds in place only where a raise leaves nothing half-made
/// behind (`mayRaiseIntoPlace`).
static mlir::Value prepareResultInPlace(CallContext &call, LIT::RefType input) {
  if (!call.dest || !llvm::isa_and_nonnull<FuncTypeGeneratorType>(
                        call.calleeType))
    return {};
  FuncType funcType = llvm::cast<FuncTypeGeneratorType>(call.calleeType)
                          .getFuncType();
  if (funcType.hasFlag(FuncTypeFlags::RefResult))
    return {};
  LValue &dest = *call.dest;
  ExprEmitter &emitter = call.emitter;
  mlir::Type element = input.getElementType();
  if (dest.is(LValue::PendingNode)) {
    // A target that turns a literal's type into another (an untyped `var`
    // of an `IntLiteral` result) is declared with the converted type and
    // receives the value by conversion.
    if (getNonMaterializableTarget(element, emitter.getSession()))
      return {};
  } else if (!dest.is(LValue::Place) && !dest.is(LValue::NewVar)) {
    return {};
  }
  mlir::Value address = dest.getMutableAddress(element, emitter);
  auto ref = address ? llvm::dyn_cast<LIT::RefType>(address.getType())
                     : LIT::RefType();
  if (!ref || ref.getAddressSpace() != input.getAddressSpace() ||
      !typesAreEquivalent(ref.getElementType(), element))
    return {};
  if (funcType.hasFlag(FuncTypeFlags::Throws) &&
      !mayRaiseIntoPlace(emitter, address, element, call.callNode->getLoc()))
    return {};

  llvm::SmallPtrSet<mlir::Attribute, 4> origins, bases;
  collectDestOrigins(ref.getOrigin(), origins);
  for (mlir::Attribute origin : origins)
    forEachFieldBase(llvm::cast<mlir::TypedAttr>(origin),
                     [&](mlir::TypedAttr base) { bases.insert(base); });
  llvm::SmallVector<mlir::TypedAttr, 1> captures;
  if (mlir::TypedAttr captured = LIT::getFuncTypeCaptureOrigins(funcType))
    captures.push_back(captured);
  // A capturing function bound to one of the callee's parameters reads
  // what it captured during the call, whatever origins the parameter's
  // type names.
  DeclResolver &resolver = emitter.getSession().getDeclResolver();
  if (call.callee.is(UValue::Param) && call.callee.getAttr() &&
      resolver.hasCapturedStorage()) {
    mlir::AttrTypeWalker walker;
    walker.addWalk([&](ParamDeclRefAttr ref) {
      for (mlir::Value storage :
           resolver.getCapturedStorage(emitter.getOwner(), ref))
        if (auto captured = llvm::dyn_cast<LIT::RefType>(storage.getType()))
          captures.push_back(captured.getOrigin());
    });
    walker.walk(call.callee.getAttr());
  }
  for (mlir::TypedAttr reached :
       LIT::collectReachableAttrs(emitter.getSession().originFreeElements,
                                  call.passedTypes, captures)) {
    reached = stripOriginCasts(reached);
    bool aliases = origins.contains(reached) || bases.contains(reached);
    forEachFieldBase(reached, [&](mlir::TypedAttr base) {
      aliases |= bases.contains(base);
    });
    if (aliases)
      return {};
  }
  UValue place = dest.synthesize(call.callNode->getLoc(), element,
                                 /*acceptAnyType=*/false,
                                 /*requireMemory=*/true, emitter);
  return place.getMemoryValueOrNull();
}

mlir::Value V::ZADO::prepareCallArgument(CallContext &call, const UValue &value,
                                         const ASTNode *node, bool fromDefault,
                                         uint32_t convention,
                                         mlir::Type inputType) {
  ExprEmitter &emitter = call.emitter;
  ExprContextKind context = fromDefault ? ExprContextKind::InDefaultCallArgument
                                        : ExprContextKind::InCallArgument;
  switch (ArgConvention(convention)) {
  case ArgConvention::read:
    if (value.is(UValue::OwnedRegister) || value.is(UValue::BorrowedRegister))
      return value.getRegisterValueOrNull();
    return emitter.loadIntoRegister(value, node, context);
  case ArgConvention::read_mem: {
    mlir::Value memory = checkAddressSpaceCopy(
        emitter, node, context, emitter.emitBorrowedAddress(value, node, context));
    if (!memory)
      return {};
    auto ref = llvm::cast<LIT::RefType>(memory.getType());
    if (ref.hasMutability(false))
      return memory;
    return createRefImmut(emitter.getBuilder(), emitter.getNodeLoc(node),
                          memory);
  }
  case ArgConvention::owned:
    llvm::report_fatal_error("internal error: an owned argument reached the "
                             "passing of call arguments");
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return checkAddressSpaceCopy(
        emitter, node, context,
        emitter.emitAnonymousTemporary(value, node, context));
  case ArgConvention::mut:
    return passMutable(call, value, node, convention, inputType);
  case ArgConvention::ref:
  case ArgConvention::mutref:
    if (mlir::Value memory = value.getMemoryValueOrNull())
      return memory;
    return emitter.getMemoryOrigin(value, node, ExprContextKind::InRefArgument);
  case ArgConvention::byref_result: {
    if (value)
      return passMutable(call, value, node, convention, inputType);
    auto ref = llvm::dyn_cast<LIT::RefType>(inputType);
    if (!ref)
      return {};
    if (mlir::Value place = prepareResultInPlace(call, ref))
      return place;
    // Otherwise the result is made in a temporary of its own, which never
    // aliases an argument; the caller turns it into the call's value.
    mlir::Operation *var =
        emitter.emitVarDecl("__call_result_tmp__", ref.getElementType(),
                            call.loc, VarDeclKind::synth);
    return var ? var->getResult(0) : mlir::Value();
  }
  case ArgConvention::byref_error:
    return prepareErrorSlot(emitter, call.callNode, inputType);
  }
  return {};
}
