//===- CallBinding.cpp - Laying a call's operands on the callee's inputs --===//
//
// Overload resolution has already checked that the operands fit; binding
// builds the values each input receives, in input order: the next
// positional operand, else the operand named after the input, else the
// input's default. A positional variadic input takes every remaining
// positional operand, gathered into an array the list type is built from.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CheckedCalls.h"

#include "ZADO/frontend/calls/ArgumentOrigins.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/StringSet.h"

using namespace V;
using namespace V::ZADO;

static FuncType getCalleeFuncType(const CallContext &call) {
  return llvm::cast<FuncTypeGeneratorType>(call.calleeType).getFuncType();
}

/// \p value as a value of \p target that a read may use: unchanged when it
/// already has that type.
static UValue convertForRead(CallContext &call, const UValue &value,
                             const ASTNode *node, mlir::Type target) {
  if (!target || typesAreEquivalent(value.getTypeInfo(), target))
    return value;
  return call.emitter.convertToType(value, node,
                                    ExprContextKind::InCallArgument, target);
}

/// The target of a reference convention: the value's memory, seen through
/// \p target.
static UValue convertForReference(CallContext &call, const UValue &value,
                                  const ASTNode *node, mlir::Type target) {
  ExprEmitter &emitter = call.emitter;
  if (!emitter.hasIRBuilder()) {
    if (value.is(UValue::Param) || value.is(UValue::ComptimeBorrowedMemory) ||
        value.is(UValue::ComptimeOwnedMemory))
      return value;
    return emitter.emitDynamicValueError(node);
  }
  mlir::Value memory = value.getMemoryValueOrNull();
  if (!memory)
    memory = emitter.getMemoryOrigin(value, node, ExprContextKind::InRefArgument);
  if (!memory)
    return {};
  auto want = llvm::dyn_cast<LIT::RefType>(target);
  auto have = llvm::cast<LIT::RefType>(memory.getType());
  if (want && want.hasMutability(false) && !have.hasMutability(false))
    memory = createRefImmut(emitter.getBuilder(), emitter.getNodeLoc(node),
                            memory);
  if (target && memory.getType() != target)
    memory = emitter.rebindValue(memory, target, node->getLoc());
  return memory ? UValue::fromSSAValue(memory) : UValue();
}

UValue V::ZADO::convertArgumentForInput(CallContext &call, const UValue &value,
                                        const ASTNode *node, unsigned index,
                                        uint32_t convention, mlir::Type type) {
  FuncType funcType = getCalleeFuncType(call);
  if (funcType.isArgPosVariadic(index)) {
    type = getPosVariadicInfo(
               LIT::getValueTypeForConvention(type, convention))
               .elementType;
    convention = funcType.getVariadicConvention(index);
  }
  auto elementOf = [](mlir::Type ref) {
    auto refType = llvm::dyn_cast_or_null<LIT::RefType>(ref);
    return refType ? refType.getElementType() : ref;
  };
  switch (ArgConvention(convention)) {
  case ArgConvention::read:
    return convertForRead(call, value, node, type);
  case ArgConvention::read_mem:
    return convertForRead(call, value, node, elementOf(type));
  case ArgConvention::owned:
    llvm::report_fatal_error("internal error: an owned argument reached the "
                             "binding of call arguments");
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return call.emitter.convertToType(value, node,
                                      ExprContextKind::InCallArgument,
                                      elementOf(type));
  case ArgConvention::mut:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return value;
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return convertForReference(call, value, node, type);
  }
  return {};
}

/// A value of \p type made by its constructor from \p operand alone.
static UValue constructFromSingleOperand(CallContext &call, mlir::Type type,
                                         const UValue &operand,
                                         const ASTNode *node) {
  CallOperands operands(CallKind::TypeCall, node,
                        LValue(ExprContextKind::InCallArgument),
                        {{operand, node}});
  return emitConstructorCall(call.emitter, type, operands);
}

/// An immutable reference of the compile-time origin to \p type.
static LIT::RefType getComptimeRefType(mlir::MLIRContext *context,
                                       mlir::Type type) {
  return LIT::RefType::getWithAddressSpace(
      type, LIT::ComptimeOriginAttr::getWithMutability(context, false), 0);
}

/// The compile-time reference a variadic input receives for \p element,
/// converted (\p converted) to a value of \p elementType: a constant is
/// placed in compile-time memory, compile-time memory is passed as it is;
/// seen as \p target. Null after reporting a run-time value.
static mlir::TypedAttr getComptimeElementRef(CallContext &call,
                                             const CallOperand &element,
                                             const UValue &converted,
                                             mlir::Type elementType,
                                             mlir::Type target) {
  mlir::TypedAttr attr;
  if (converted.is(UValue::Param))
    attr = StoreToMemAttr::get(
        converted.getAttr(),
        getComptimeRefType(call.emitter.getContext(), elementType));
  else if (converted.is(UValue::ComptimeBorrowedMemory) ||
           converted.is(UValue::ComptimeOwnedMemory))
    attr = converted.getAttr();
  if (!attr) {
    call.emitter.emitDynamicValueError(element.node);
    return {};
  }
  return rebindToType(attr, target);
}

/// The elements of a `*args` list or pack that the callee may write are
/// arguments of the call like any other: no storage may reach it through
/// two of them. \p passed holds the reference passed for each of
/// \p elements, before it is seen with the list's one origin, which names
/// a variable passed twice only once.
static void checkElementAliasing(CallContext &call, uint32_t elementConvention,
                                 llvm::ArrayRef<const CallOperand *> elements,
                                 llvm::ArrayRef<mlir::Value> passed) {
  if (passed.size() < 2 ||
      (elementConvention != uint32_t(ArgConvention::mut) &&
       elementConvention != uint32_t(ArgConvention::ref) &&
       elementConvention != uint32_t(ArgConvention::mutref)))
    return;
  llvm::SmallVector<BoundArgument, 4> arguments;
  for (const CallOperand *element : elements)
    arguments.push_back({element->value, element->node});
  ArgumentOriginTracker tracker(
      call.emitter, call.callee, CallKind::DirectCall, call.callNode,
      arguments,
      LIT::isFuncTypeNestedOriginExclusivityCheckingDisabled(
          getCalleeFuncType(call)));
  for (auto [index, value] : llvm::enumerate(passed))
    tracker.recordArgument(index, value, elementConvention);
}

/// The list a positional variadic input receives from \p elements: an array
/// of them in a temporary, handed to the list type's constructor.
static UValue packPositionalVariadic(CallContext &call, unsigned index,
                                     mlir::Type inputType,
                                     llvm::ArrayRef<const CallOperand *> elements) {
  ExprEmitter &emitter = call.emitter;
  FuncType funcType = getCalleeFuncType(call);
  uint32_t convention = funcType.getArgConventions()[index];
  uint32_t elementConvention = funcType.getVariadicConvention(index);
  mlir::Type listType = LIT::getValueTypeForConvention(inputType, convention);
  PosVariadicInfo info = getPosVariadicInfo(listType);
  if (!info.elementType)
    return {};
  mlir::MLIRContext *context = emitter.getContext();

  if (elements.empty()) {
    // No element: a list over no memory at all.
    auto array = POP::ArrayType::get(int64_t(0), info.elementType);
    auto origin = LIT::OriginUnionAttr::getNormalized(
        {}, LIT::OriginType::get(context, false));
    auto ref = LIT::RefType::getWithAddressSpace(array, origin, 0);
    return constructFromSingleOperand(call, listType,
                                      UValue::param(PointerAttr::get(0, ref)),
                                      call.callNode);
  }
  if (!emitter.hasIRBuilder()) {
    // At compile time the elements are constants in compile-time memory,
    // the list an array of references to them, stored there too.
    mlir::Type elementRef =
        info.origin ? mlir::Type(LIT::RefType::getWithAddressSpace(
                          info.elementType, info.origin, 0))
                    : info.elementType;
    llvm::SmallVector<mlir::TypedAttr, 4> references;
    for (const CallOperand *element : elements) {
      UValue converted = convertArgumentForInput(
          call, element->value, element->node, index, convention, inputType);
      if (!converted)
        return {};
      mlir::TypedAttr ref = getComptimeElementRef(call, *element, converted,
                                                  info.elementType, elementRef);
      if (!ref)
        return {};
      references.push_back(ref);
    }
    auto arrayType = POP::ArrayType::get(int64_t(references.size()), elementRef);
    auto array = POP::ArrayAttr::getIfValid(context, references, arrayType);
    if (!array) {
      emitter.getSession().emitError(call.callNode->getLoc(),
                                     "internal error: the arguments of this "
                                     "call do not form an array");
      return {};
    }
    return constructFromSingleOperand(
        call, listType,
        UValue::comptimeMemory(
            UValue::ComptimeBorrowedMemory,
            StoreToMemAttr::get(array, getComptimeRefType(context, arrayType))),
        call.callNode);
  }

  // Each element is passed as the list holds it: a reference of the list's
  // origin, which a `mut` list makes mutable.
  mlir::Type elementRef =
      info.origin ? mlir::Type(LIT::RefType::getWithAddressSpace(
                        info.elementType, info.origin, 0))
                  : mlir::Type();
  llvm::SmallVector<mlir::Value, 4> values, elementRefs;
  for (const CallOperand *element : elements) {
    UValue converted = convertArgumentForInput(
        call, element->value, element->node, index, convention, inputType);
    if (!converted)
      return {};
    mlir::Value passed = prepareCallArgument(call, converted, element->node,
                                             /*fromDefault=*/false,
                                             elementConvention, elementRef);
    if (!passed)
      return {};
    elementRefs.push_back(passed);
    // An element may be a temporary that only the list points to. The
    // callee reaches the elements of a list only through references, owned
    // or not, and cannot take them, so the caller destroys them after the
    // call.
    if (llvm::isa<LIT::RefType>(passed.getType()))
      call.keptAlive.push_back(passed);
    // The list is over one origin: each element reference is seen with it.
    if (auto ref = llvm::dyn_cast<LIT::RefType>(passed.getType());
        ref && info.origin && ref.getOrigin() != info.origin) {
      passed = emitter.rebindValue(passed, ref.withOrigin(info.origin),
                                   call.callNode->getLoc());
      if (!passed)
        return {};
    }
    values.push_back(passed);
  }
  checkElementAliasing(call, elementConvention, elements, elementRefs);
  mlir::OpBuilder &builder = emitter.getBuilder();
  auto arrayOp = POP::ArrayCreateOp::create(builder, call.loc, values);
  mlir::Operation *var =
      emitter.emitVarDecl("__passed_varargs__", arrayOp.getType(), call.loc,
                          VarDeclKind::synth);
  if (!var)
    return {};
  createRefStore(builder, call.loc, arrayOp.getResult(), var->getResult(0));
  call.keptAlive.push_back(var->getResult(0));
  return constructFromSingleOperand(
      call, listType, UValue::ssa(UValue::OwnedMemory, var->getResult(0)),
      call.callNode);
}

/// The pack a pack-variadic input receives from \p elements: a reference to
/// each, of the pack's origin, gathered by `lit.ref.pack.create` and handed
/// to the pack type's constructor.
static UValue packVariadicPack(CallContext &call, unsigned index,
                               mlir::Type inputType,
                               llvm::ArrayRef<const CallOperand *> elements) {
  ExprEmitter &emitter = call.emitter;
  ParserSession &session = emitter.getSession();
  FuncType funcType = getCalleeFuncType(call);
  uint32_t convention = funcType.getArgConventions()[index];
  uint32_t elementConvention = funcType.getVariadicConvention(index);
  mlir::Type packType = LIT::getValueTypeForConvention(inputType, convention);
  auto refPack =
      llvm::dyn_cast_or_null<LIT::RefPackType>(getVariadicPackRefType(packType));
  ParamListAttr types = refPack ? refPack.getVariadicList() : ParamListAttr();
  if (!types || types.getElements().size() != elements.size()) {
    session.emitError(call.callNode->getLoc(),
                      "internal error: the variadic pack of this call does not "
                      "have one element type per argument");
    return {};
  }
  // At compile time each element is a constant in compile-time memory and
  // the pack a constant of references to them.
  bool atCompileTime = !emitter.hasIRBuilder();
  llvm::SmallVector<mlir::TypedAttr, 4> constants;
  llvm::SmallVector<mlir::Value, 4> refs, elementRefs;
  for (auto [element, typeValue] : llvm::zip(elements, types.getElements())) {
    mlir::Type elementType = attrToType(typeValue);
    if (!elementType)
      return {};
    mlir::Type target = refPack.getElementRefType(elementType);
    UValue converted = convertArgumentForInput(
        call, element->value, element->node, index, elementConvention, target);
    if (!converted)
      return {};
    if (atCompileTime) {
      mlir::TypedAttr ref =
          getComptimeElementRef(call, *element, converted, elementType, target);
      if (!ref)
        return {};
      constants.push_back(ref);
      continue;
    }
    mlir::Value passed = prepareCallArgument(call, converted, element->node,
                                             /*fromDefault=*/false,
                                             elementConvention, target);
    if (!passed)
      return {};
    elementRefs.push_back(passed);
    // The elements of an owned pack become the callee's, which takes each
    // one from its address: the caller must not destroy them.
    if (elementConvention == uint32_t(ArgConvention::owned_in_mem) &&
        llvm::isa<LIT::RefType>(passed.getType()))
      call.consumedByCall.push_back(passed);
    // The pack is over one origin: each reference is seen with it.
    if (auto ref = llvm::dyn_cast<LIT::RefType>(passed.getType());
        ref && ref.getOrigin() != refPack.getOrigin()) {
      passed = emitter.rebindValue(passed, ref.withOrigin(refPack.getOrigin()),
                                   call.callNode->getLoc());
      if (!passed)
        return {};
    }
    // The pack holds references to the arguments, not the arguments.
    call.keptAlive.push_back(passed);
    refs.push_back(passed);
  }
  if (atCompileTime)
    return constructFromSingleOperand(
        call, packType,
        UValue::param(
            LIT::RefPackAttr::get(emitter.getContext(), constants, refPack)),
        call.callNode);
  checkElementAliasing(call, elementConvention, elements, elementRefs);
  auto pack = LIT::RefPackCreateOp::create(emitter.getBuilder(), call.loc,
                                           refPack, refs);
  return constructFromSingleOperand(
      call, packType, UValue::ssa(UValue::OwnedRegister, pack.getResult()),
      call.callNode);
}

/// Reports a variadic pack or keyword input, which binding does not build;
/// overload resolution refuses such candidates, so this is only reached by callees
/// made elsewhere.
/// A keyword dictionary is a run-time collection built into a temporary:
/// a compile-time call has nowhere to build it.
static void reportComptimeKeywordDict(CallContext &call) {
  call.emitter.getSession().emitError(
      call.callNode->getLoc(),
      "cannot call a function that collects keyword arguments ('**') at "
      "compile time");
}

BoundCallArguments V::ZADO::bindCallArguments(CallContext &call,
                                              CallOperands &operands) {
  BoundCallArguments result;
  FuncType funcType = getCalleeFuncType(call);
  llvm::ArrayRef<mlir::Type> inputs = funcType.getInputs();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  PogListAttr pogs = funcType.getPogList();
  result.arguments.resize(inputs.size());
  result.fromDefault.resize(inputs.size());

  size_t cursor = 0;
  auto nextPositional = [&]() -> const CallOperand * {
    while (cursor < operands.operands.size() &&
           operands.operands[cursor].keyword)
      ++cursor;
    return cursor < operands.operands.size() ? &operands.operands[cursor]
                                             : nullptr;
  };
  llvm::SmallPtrSet<const CallOperand *, 4> usedKeywords;
  mlir::Value kwargsDict;

  for (auto [index, input] : llvm::enumerate(inputs)) {
    uint32_t convention = conventions[index];
    BoundArgument &bound = result.arguments[index];
    bound.node = operands.node;
    if (convention == uint32_t(ArgConvention::byref_result) ||
        convention == uint32_t(ArgConvention::byref_error))
      continue;
    bool isPack = funcType.isArgPackVariadic(index);
    if (isPack || funcType.isArgPosVariadic(index)) {
      // Every positional operand left goes into the list or pack.
      llvm::SmallVector<const CallOperand *, 4> elements;
      while (const CallOperand *operand = nextPositional()) {
        elements.push_back(operand);
        ++cursor;
      }
      if (!elements.empty() && elements.front()->passKind == PassKind::Star) {
        // A list or pack formed already is passed on whole.
        bound.value = elements.front()->value;
        bound.node = elements.front()->node;
      } else {
        bound.value =
            isPack ? packVariadicPack(call, index, input, elements)
                   : packPositionalVariadic(call, index, input, elements);
      }
      if (!bound.value)
        return result;
      continue;
    }
    if (funcType.isArgKwVariadic(index)) {
      // An empty dictionary now; the keywords no input takes go into it
      // once every input is bound.
      if (!call.emitter.hasIRBuilder()) {
        reportComptimeKeywordDict(call);
        return result;
      }
      mlir::Type dictType = LIT::getValueTypeForConvention(input, convention);
      CallOperands construct(
          CallKind::TypeCall, operands.node,
          LValue(ExprContextKind::InKeywordArgumentsDict));
      UValue dict = emitConstructorCall(call.emitter, dictType, construct);
      if (!dict)
        return result;
      mlir::Value temporary = call.emitter.emitAnonymousTemporary(
          dict, operands.node, ExprContextKind::InCallArgument);
      if (!temporary)
        return result;
      bound.value = UValue::ssa(UValue::OwnedMemory, temporary);
      kwargsDict = temporary;
      continue;
    }

    const CallOperand *operand = nextPositional();
    if (operand) {
      ++cursor;
    } else {
      mlir::StringAttr name = funcType.getArgName(index);
      for (const CallOperand &candidate : operands.operands)
        if (name && candidate.keyword == name) {
          operand = &candidate;
          usedKeywords.insert(&candidate);
          break;
        }
    }
    UValue value;
    if (operand) {
      bound.node = operand->node;
      value = operand->value;
    } else {
      mlir::TypedAttr fallback;
      if (pogs && index < pogs.getPogs().size())
        fallback = pogs.getPogs()[index].getDefaultValue();
      if (!fallback) {
        // Resolution lets no input go without a value; a callee built
        // elsewhere may still, and must not be called with a hole.
        call.emitter.getSession().emitError(
            operands.getLoc(), "internal error: no value for argument '" +
                                   funcType.getArgName(index).getValue() +
                                   "' of the call");
        return result;
      }
      value = UValue::param(fallback);
      result.fromDefault.set(index);
    }
    bound.value = convertArgumentForInput(call, value, bound.node, index,
                                          convention, input);
    if (!bound.value)
      return result;
  }

  // Keywords no input took, in operand order, are the dictionary's.
  if (kwargsDict) {
    ExprEmitter &emitter = call.emitter;
    for (const CallOperand &operand : operands.operands) {
      if (!operand.keyword || usedKeywords.contains(&operand))
        continue;
      LValue keyDest(ExprContextKind::InKeywordArgumentsDict);
      UValue key = emitStringLiteralValue(operand.keyword.getValue(),
                                          operand.node, keyDest, emitter);
      if (!key)
        return result;
      CallOperands insert(
          CallKind::MethodCall, operand.node,
          LValue(ExprContextKind::InKeywordArgumentsDict),
          {{UValue::ssa(UValue::MutableMemory, kwargsDict), operand.node},
           {key, operand.node},
           {operand.value, operand.node}});
      // A value _insert does not take is reported by that call alone.
      (void)emitCallToNamedMember(emitter, "_insert", insert);
    }
  }
  result.succeeded = true;
  return result;
}
