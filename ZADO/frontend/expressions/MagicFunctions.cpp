//===- MagicFunctions.cpp - The compiler's reserved functions -------------===//
//
// A few reserved names give source code direct access to the compiler:
// the type of an expression, memory seen as a reference and back, raw
// pointers as memory, a struct field by position, the enclosing function's
// name, and whether the code runs in the compile-time interpreter. The
// parser makes each use a MagicFunctionExpr; its emission is here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/StringExtras.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Emission for analysis only
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Each kind
//===----------------------------------------------------------------------===//

static bool checkArgCount(const MagicFunctionExpr *node, unsigned expected,
                          ExprEmitter &emitter) {
  // The emitters index `node->arguments` without looking at its size, so `emitMagicFunction` runs
  // this check first. The count must match exactly; a mismatch is reported once here and the
  // caller just returns an empty value.
  if (node->arguments.size() == expected)
    return true;
  emitter.getSession().emitError(
      node->getLoc(), "expected " + llvm::Twine(expected) +
                          " arguments, but this call has " +
                          llvm::Twine(node->arguments.size()) + " arguments")
      << node->getSourceRange();
  return false;
}

// The error type stands for something that has already been reported, so callers that see it
// return without a further message.
static bool isPoison(mlir::Type type, ParserSession &session) {
  return type == session.getTypeCheckErrorType();
}

/// `__get_mvalue_as_litref`, `__get_litref_as_mvalue`,
/// `__get_address_as_uninit_lvalue`, `__get_address_as_owned_value`.
static UValue emitMemoryView(const MagicFunctionExpr *node, LValue &dest,
                             ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  // The views below work on values and memory that exist at run time, so there must be a place to
  // insert operations. In a compile-time-only context the use is reported as a dynamic value.
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(node);
  ExprContextKind context = dest.getContext();
  const ASTNode *argument = node->arguments.front();
  UValue value = emitter.emitExprAndMaterialize(argument, context);
  if (!value)
    return {};
  switch (node->getKind()) {
  // The reference to the value's memory becomes the result itself, as a register value; nothing is
  // loaded through it. A value held in a register has no such reference and is refused.
  case ExprKind::GetMValueAsLitRef:
    if (!value.isMemory()) {
      session.emitError(node->getLoc(), "cannot use non-memory value")
          << node->getSourceRange();
      return {};
    }
    return emitter.emitIntoDest(
        UValue::ssa(UValue::OwnedRegister, value.getMemoryValueOrNull()), node,
        dest);
  // The opposite direction: the argument holds a reference, which is loaded and then handed on
  // through `fromSSAValue`. The type test looks through sugar, so an alias of a reference type
  // passes, while the message shows the type as written.
  case ExprKind::GetLitRefAsMValue: {
    mlir::Value loaded = emitter.loadIntoRegister(value, argument, context);
    if (!loaded || isPoison(loaded.getType(), session))
      return {};
    if (!llvm::isa<LIT::RefType>(
            stripSugarFromParamType(loaded.getType(), false))) {
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "operand isn't a '!lit.ref' type ");
      appendType(diagnostic, loaded.getType()) << node->getSourceRange();
      return {};
    }
    return emitter.emitIntoDest(UValue::fromSSAValue(loaded), node, dest);
  }
  // Serves the two address forms, which differ only in the `owned` flag below. Another node kind
  // arriving here would be handled as the uninitialized form, so a new memory view needs its own
  // case.
  default: {
    UValue converted = emitter.convertToType(value, argument, context);
    if (!converted || isPoison(converted.getType(), session))
      return {};
    mlir::Value loaded = emitter.loadIntoRegister(converted, argument, context);
    if (!loaded)
      return {};
    // The pointer test and the reference operation below both work on the plain type, so the value
    // itself is rebound to it and not merely inspected through its sugar.
    loaded = emitter.rebindValue(
        loaded, stripSugarFromParamType(loaded.getType(), false),
        argument->getLoc());
    if (!llvm::isa<PointerType>(loaded.getType())) {
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "operand must have '!zado.pointer<T>' type, not ");
      appendType(diagnostic, loaded.getType()) << node->getSourceRange();
      return {};
    }
    // The flag sets three things together. As owned, the memory holds a value at the start and
    // none at the end (startUninit false, endUninit true), and the result is `OwnedMemory`, whose
    // value is taken over. As an uninitialized lvalue it is the reverse: empty at the start,
    // filled at the end, and the result is `MutableMemory` to be stored into.
    bool owned = node->getKind() == ExprKind::GetAddressAsOwned;
    // The pointer type checked above gives no particular origin to use, so the reference is given
    // the mutable "any" origin.
    mlir::Value reference = LIT::RefFromPointerOp::create(
        emitter.getBuilder(), emitter.getNodeLoc(node), loaded,
        LIT::AnyOriginAttr::getWithMutability(emitter.getContext(), true),
        /*startUninit=*/!owned, /*endUninit=*/owned);
    return emitter.emitIntoDest(
        UValue::ssa(owned ? UValue::OwnedMemory : UValue::MutableMemory,
                    reference),
        node, dest);
  }
  }
}

/// `type_of(x)`: the type of `x`, emitted only to be looked at.
static UValue emitTypeOf(const MagicFunctionExpr *node, LValue &dest,
                         ExprEmitter &emitter) {
  // Only the callback sets this. It stays null when the argument could not be emitted, and the
  // function then returns quietly. The type is copied out because the emitted value is of no use
  // outside the scratch block.
  mlir::Type type;
  emitter.emitInScratchBlock(node->arguments.front(),
                             ExprContextKind::InOriginSpecifier,
                             [&](UValue &value, ExprEmitter &) {
                               type = value.getTypeInfo();
                             });
  if (!type)
    return {};
  return emitter.emitIntoDest(UValue::param(getTypeValueAttr(type)), node,
                              dest);
}

/// The origin \p value stands for: the one a compile-time value carries,
/// else the origin of the memory holding it; null after a report.
static mlir::TypedAttr getOriginOfValue(ExprEmitter &emitter,
                                        const UValue &value,
                                        const ASTNode *node) {
  // A compile-time value may itself be an origin. When it is not, the code falls through and asks
  // for the memory that holds it, as for any other value.
  if (value.is(UValue::Param))
    if (mlir::TypedAttr origin = asOriginValue(value.getAttr()))
      return origin;
  mlir::Value memory =
      emitter.getMemoryOrigin(value, node, ExprContextKind::InOriginSpecifier);
  if (!memory)
    return {};
  // The origin is part of the reference type, so no operation is needed to read it; sugar has to
  // come off first for the cast to see that type.
  auto ref = llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(memory.getType(), /*aliasesOnly=*/false));
  return ref ? ref.getOrigin() : mlir::TypedAttr();
}

/// `origin_of(a, b, ...)`: the `Origin` of the union of the arguments'
/// origins, emitted only to be looked at.
static UValue emitOriginOf(const MagicFunctionExpr *node, LValue &dest,
                           ExprEmitter &emitter) {
  llvm::SmallVector<mlir::TypedAttr> origins;
  UValue lastOriginValue;
  bool failed = false;
  // Arguments are handled one at a time, each in its own scratch block, and the first that fails
  // ends the whole expression. `emitted` tells a callback that never ran from one that ran but
  // found no origin.
  for (const ASTNode *argument : node->arguments) {
    bool emitted = false;
    emitter.emitInScratchBlock(argument, ExprContextKind::InOriginSpecifier,
                       [&](UValue &value, ExprEmitter &nested) {
                         emitted = true;
                         // Remembers an argument that already is an `Origin` value. Only a
                         // compile-time value is kept, as it rests on an attribute and remains
                         // usable after the scratch block is gone.
                         if (value.is(UValue::Param) &&
                             getOriginOfOriginStruct(
                                 value.getAttr().getType()))
                           lastOriginValue = value;
                         if (mlir::TypedAttr origin =
                                 getOriginOfValue(nested, value, argument))
                           origins.push_back(origin);
                         else
                           failed = true;
                       });
    // The argument's own emission, or the origin lookup, has reported.
    if (!emitted || failed)
      return {};
  }
  // With a single argument that is already an `Origin`, that value is returned as it stands:
  // `origin_of(o)` is `o`. In `origin_of(o, x)` there are two origins, so the remembered value is
  // ignored and the union is built.
  if (origins.size() == 1 && lastOriginValue)
    return emitter.emitIntoDest(lastOriginValue, node, dest);
  // The list may hold one origin, several, or none, since `origin_of()` without arguments is not
  // refused by the dispatcher.
  mlir::TypedAttr origin =
      LIT::OriginUnionAttr::get(emitter.getContext(), origins);
  mlir::TypedAttr value = emitter.makeOriginStruct(origin, node->getLoc());
  if (!value)
    return {};
  return emitter.emitIntoDest(UValue::param(value), node, dest);
}

/// The list of types a pack of types (`*Ts`) holds, when \p value names
/// one: a `TypeList` gives its `values`, a list of types is itself.
static mlir::TypedAttr getTypePackList(mlir::TypedAttr value) {
  mlir::Type type = stripSugarFromParamType(value.getType(),
                                            /*aliasesOnly=*/false);
  // A plain parameter list is settled here either way: one whose elements are types is returned
  // unchanged, one of other values gives null and is not tried as a `TypeList`.
  if (auto list = llvm::dyn_cast_or_null<ParamListType>(type))
    return isTypeDenotingType(list.getElementType()) ? value
                                                     : mlir::TypedAttr();
  // For the struct form the list is read out of the type's parameters, so the value itself is not
  // needed. Null tells the caller that this is no pack, which is not an error.
  auto [elementType, values] = getListParamInfo(type);
  if (!values || !elementType || !isTypeDenotingType(elementType))
    return {};
  return values;
}

/// `conforms_to(T, Trait)`: a `Bool` saying whether `T` conforms to every
/// trait of `Trait`, decided when `T` is known. For a pack of types
/// (`conforms_to(Ts, Trait)`), whether every type of the pack does.
static UValue emitConformsTo(const MagicFunctionExpr *node, LValue &dest,
                             ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  const ASTNode *typeArg = node->arguments[0];
  const ASTNode *traitArg = node->arguments[1];
  // Both arguments are emitted as compile-time values, so this function needs no IR builder and
  // can be used where only parameters are evaluated.
  mlir::TypedAttr typeValue =
      emitter.emitExprAsComptimeValue(typeArg, ExprContextKind::InConformsTo);
  if (!typeValue) {
    session.emitError(typeArg->getLoc(),
                      "expected a type for the first argument")
        << typeArg->getSourceRange();
    return {};
  }
  // The pack is tried first and replaces the value, so the attribute built at the end receives the
  // list itself. Only a value that is no pack has to be a single type.
  if (mlir::TypedAttr pack = getTypePackList(typeValue))
    typeValue = pack;
  else if (!isTypeDenotingType(stripSugarFromParamType(
               typeValue.getType(), /*aliasesOnly=*/false))) {
    // The message starts empty because the offending value is printed in front of the fixed text.
    ParserDiagnostic diagnostic = session.emitError(typeArg->getLoc(), "");
    diagnostic.appendTypeValue(typeValue)
        << " is not a type expression" << typeArg->getSourceRange();
    return {};
  }
  mlir::TypedAttr traitValue =
      emitter.emitExprAsComptimeValue(traitArg, ExprContextKind::InConformsTo);
  if (!traitValue)
    return {};
  // A trait is written as a type expression, so the type is taken out of the value first. Anything
  // that is not a type, or is a type but no trait, ends up null and gets the same report.
  mlir::Type traitType = getTypeFromTypeParamAttr(traitValue);
  auto trait = llvm::dyn_cast_or_null<LIT::TraitType>(
      traitType ? stripSugarFromParamType(traitType, /*aliasesOnly=*/false)
                : mlir::Type());
  if (!trait) {
    session.emitError(traitArg->getLoc(),
                      "expected a trait for the second argument")
        << traitArg->getSourceRange();
    return {};
  }
  // Every trait the listed ones refine is asked for too, each once.
  llvm::SetVector<mlir::SymbolRefAttr> traits;
  // The set keeps the order of first insertion and drops repeats. If A and B are listed and both
  // refine C, the result is A, C, B. A listed trait whose declaration is not found is still asked
  // for, just without its ancestors.
  for (mlir::SymbolRefAttr symbol : trait.getTraits()) {
    traits.insert(symbol);
    if (DeclNode *decl = lookupDeclBySymbol(symbol, session))
      for (mlir::SymbolRefAttr ancestor : getAncestorTraits(decl))
        traits.insert(ancestor);
  }
  // This builds the question, not the answer: the attribute holds the type or pack and the traits,
  // so it can be made while the type is still a parameter.
  mlir::TypedAttr conforms = TypeConformsToTraitAttr::get(
      emitter.getContext(), typeValue, traits.getArrayRef());
  return emitter.wrapInBool(conforms, node, dest);
}

/// `__functions_in_module()`: a `Tuple` of references to the functions of
/// the module the expression is in, `main` left out.
static UValue emitFunctionsInModule(const MagicFunctionExpr *node,
                                    LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  // Climbs from the owner to the file module around it. If there is none, the function list stays
  // empty and `Tuple` is called without arguments.
  DeclNode *module = emitter.getOwner();
  while (module && !llvm::isa_and_nonnull<LIT::FileModuleOp>(module->getOp()))
    module = module->getParent();
  // Resolving a signature may add members to the table: walk a copy.
  llvm::SmallVector<std::pair<mlir::StringAttr, DeclNode *>> functions;
  if (module)
    for (const auto &[name, decls] : module->getMembers()) {
      // The test is by name, so every overload called `main` is skipped.
      if (name.getValue() == "main")
        continue;
      // Each overload becomes an element of its own. The parent test leaves out declarations that
      // are listed under this module but belong to another, and the operation test leaves out
      // everything but functions.
      for (DeclNode *decl : decls)
        if (decl->getParent() == module &&
            llvm::isa_and_nonnull<LIT::FnOp>(decl->getOp()))
          functions.push_back({name, decl});
    }
  llvm::SMLoc loc = node->getLoc();
  llvm::SmallVector<CallArgument> arguments;
  for (auto [name, decl] : functions) {
    // The signature has to be resolved before a reference to the function can be formed. One that
    // fails ends the whole expression, and the message points at that function, not at this use.
    if (!session.getDeclResolver().resolveDecl(
            decl, DeclNode::SignatureResolved, loc)) {
      session.emitError(decl->getLoc(),
                        "failed to resolve signature for function ");
      return {};
    }
    // The set holds a single declaration, so the overloads of one name do not compete with each
    // other when the reference is resolved.
    auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
        name, llvm::ArrayRef<DeclNode *>(decl), emitter.getOwner(), node);
    set->mode = 1;
    // Each element has a destination of its own: the caller's is the
    // tuple's.
    LValue elementDest(dest.getContext());
    UValue reference = emitter.resolveForDest(
        UValue::overloadSet(std::move(set)), node, elementDest);
    if (!reference)
      return {};
    // The reference is already emitted; wrapping it in a synthetic expression lets it stand as an
    // argument of an ordinary call node.
    arguments.push_back({session.create<SyntheticExpr>(reference,
                                                       LocRange(loc, loc)),
                         loc, PassKind::Positional, mlir::StringAttr()});
  }
  // `Tuple` is found from here, as any name written in its place would be.
  LValue calleeDest(ExprContextKind::InCallee);
  UValue tuple = emitNameReference("Tuple", node, emitter.getOwner(),
                                   calleeDest, emitter,
                                   /*patternTarget=*/false)
                     .value;
  if (!tuple)
    return {};
  auto *callee = session.create<SyntheticExpr>(tuple, LocRange(loc, loc));
  // From here on the expression acts as if `Tuple(f, g)` had been written for the functions f and
  // g. The arguments are copied into the session because the call node must not point into the
  // local vector.
  auto *call = session.create<CallExpr>(
      callee, loc, session.copyArray(llvm::ArrayRef(arguments)),
      node->endLoc);
  return emitCall(call, dest, emitter);
}

/// `__get_current_function_name()`.
static UValue emitCurrentFunctionName(const MagicFunctionExpr *node,
                                      LValue &dest, ExprEmitter &emitter) {
  // Stays empty outside any function and for a function without a source name; the result is then
  // an empty `StringLiteral`, not an error.
  std::string name;
  if (DeclNode *fn = findEnclosingFnDecl(emitter.getOwner()))
    if (auto fnOp = llvm::dyn_cast_or_null<LIT::FnOp>(fn->getOp()))
      name = fnOp.getSourceName().value_or("").str();
  return emitStringLiteralValue(name, node, dest, emitter);
}

/// `__is_run_in_comptime_interpreter`: a `Bool` decided when the code runs.
static UValue emitIsRunInComptimeInterpreter(const MagicFunctionExpr *node,
                                             LValue &dest,
                                             ExprEmitter &emitter) {
  // The answer comes from an operation and is not known while parsing, so there must be a place to
  // insert it.
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(node);
  mlir::Value flag = IsRunInComptimeInterpreterOp::create(
      emitter.getBuilder(), emitter.getNodeLoc(node));
  mlir::Type boolType = emitter.getSession().lookupPreludeType(
      "Bool", emitter.getOwner(), node->getLoc());
  if (!boolType)
    return {};
  // The flag is an SSA value and not an attribute, so `Bool` is built by a constructor call with
  // the flag as its one operand. \p dest is moved into the call and is spent afterwards.
  CallOperands operands(CallKind::ImplicitConvert, node, std::move(dest),
                        {{UValue::ssa(UValue::OwnedRegister, flag), node}});
  return emitConstructorCall(emitter, boolType, operands);
}

/// `__struct_field_ref(index, value)`: the field at a compile-time position
/// of a struct in memory.
static UValue emitStructFieldRef(const MagicFunctionExpr *node, LValue &dest,
                                 ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(node);
  const ASTNode *indexNode = node->arguments[0];
  const ASTNode *baseNode = node->arguments[1];
  UValue index =
      emitter.emitExprAsIndex(indexNode, ExprContextKind::InMLIRMagic);
  if (!index)
    return {};
  // The index must already be a plain integer. A run-time index is refused, and so is a
  // compile-time one that is still symbolic, because a field has to be chosen here and now.
  auto constant = index.is(UValue::Param)
                      ? llvm::dyn_cast<mlir::IntegerAttr>(stripSugarAttr(
                            index.getAttr(), /*aliasesOnly=*/false))
                      : mlir::IntegerAttr();
  if (!constant) {
    session.emitError(indexNode->getLoc(),
                      "struct_field_ref requires a compile-time integer "
                      "index")
        << indexNode->getSourceRange();
    return {};
  }
  // Each step from here to `structType` passes a null on, so a base that could not be emitted, one
  // without a reference and one that refers to something other than a struct all meet in the
  // single check below.
  UValue base = emitter.emitExpr(baseNode, dest.getContext());
  mlir::Value address =
      base ? emitter.emitBorrowedAddress(base, baseNode, dest.getContext())
           : mlir::Value();
  auto refType =
      address ? llvm::dyn_cast<LIT::RefType>(address.getType()) : nullptr;
  auto structType =
      refType ? llvm::dyn_cast<LIT::StructType>(stripSugarFromParamType(
                    refType.getElementType(), false))
              : nullptr;
  if (!structType) {
    session.emitError(baseNode->getLoc(),
                      "struct_field_ref requires a reference to a struct")
        << baseNode->getSourceRange();
    return {};
  }
  // When the element type is written through sugar, the reference is rebound to the plain struct
  // type so that address and struct type agree for the field access. Without sugar no operation is
  // added.
  if (refType.getElementType() != structType)
    address = emitter.rebindValue(address, refType.withElementType(structType),
                                  node->getLoc());
  DeclNode *decl = lookupDeclOfType(structType, session);
  auto structDecl = llvm::dyn_cast_or_null<LIT::StructDeclOp>(
      decl ? decl->getOp() : nullptr);
  if (!structDecl) {
    std::string symbol;
    llvm::raw_string_ostream os(symbol);
    structType.getSymbol().print(os);
    session.emitError(node->getLoc(),
                      "could not find struct declaration for " + symbol);
    return {};
  }
  // The position is checked against the fields the struct declares; a
  // negative or too large index names no field.
  llvm::APInt position = constant.getValue();
  mlir::Operation *field = nullptr;
  // `count` moves only on field operations, because the `isa` test comes first: for a body of
  // field a, a function, field b, index 1 passes a (0), skips the function and stops at b (1).
  // `getLimitedValue` clamps an index wider than 64 bits instead of cutting it, so a huge one
  // cannot wrap round to a small position.
  uint64_t count = 0;
  if (!position.isNegative())
    for (mlir::Operation &op : *structDecl.getBody())
      if (llvm::isa<LIT::StructFieldOp>(op) &&
          count++ == position.getLimitedValue()) {
        field = &op;
        break;
      }
  if (!field) {
    session.emitError(indexNode->getLoc(),
                      "struct field index " +
                          llvm::toString(position, 10, /*Signed=*/true) +
                          " is out of bounds")
        << indexNode->getSourceRange();
    return {};
  }
  // The operation takes the field's declaration found above, not its number.
  mlir::Value fieldRef = LIT::RefStructGEROp::create(
      emitter.getBuilder(), emitter.getNodeLoc(node), address, field);
  // The field gets no more access than its base: mutable memory gives a mutable field,
  // parametrically borrowed memory stays so, and every other base, owned memory included, gives a
  // borrowed field.
  UValue::Kind kind = base.is(UValue::MutableMemory) ? UValue::MutableMemory
                      : base.is(UValue::ParametricBorrowedMemory)
                          ? UValue::ParametricBorrowedMemory
                          : UValue::BorrowedMemory;
  return emitter.materializeValueCopy(UValue::ssa(kind, fieldRef), node, dest);
}

// Works in two passes over the node kind: the first only warns about names that count as unstable,
// the second checks the argument count and emits. A new kind must be added to the second switch,
// or it runs into the unreachable at the end; it belongs in the first only if its use should warn.
UValue V::ZADO::emitMagicFunction(const MagicFunctionExpr *node, LValue &dest,
                                  ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  switch (node->getKind()) {
  case ExprKind::GetMValueAsLitRef:
  case ExprKind::GetLitRefAsMValue:
  case ExprKind::GetAddressAsUninitLValue:
  case ExprKind::GetAddressAsOwned:
  case ExprKind::GetCurrentFunctionName:
  case ExprKind::StructFieldRef:
    // The warning comes before the argument check, so a call with the wrong number of arguments
    // can get both messages.
    warnUnstableBuiltin(node->keyword, node->getLoc(), emitter.getOwner(),
                        session, node->getSourceRange());
    break;
  default:
    break;
  }
  switch (node->getKind()) {
  case ExprKind::GetCurrentFunctionName:
    return checkArgCount(node, 0, emitter)
               ? emitCurrentFunctionName(node, dest, emitter)
               : UValue();
  case ExprKind::StructFieldRef:
    return checkArgCount(node, 2, emitter)
               ? emitStructFieldRef(node, dest, emitter)
               : UValue();
  case ExprKind::IsRunInComptimeInterpreter:
    return emitIsRunInComptimeInterpreter(node, dest, emitter);
  case ExprKind::TypeOf:
    return checkArgCount(node, 1, emitter) ? emitTypeOf(node, dest, emitter)
                                           : UValue();
  // Takes any number of arguments, so there is no count to check.
  case ExprKind::OriginOf:
    return emitOriginOf(node, dest, emitter);
  case ExprKind::FunctionsInModule:
    return checkArgCount(node, 0, emitter)
               ? emitFunctionsInModule(node, dest, emitter)
               : UValue();
  case ExprKind::ConformsTo:
    return checkArgCount(node, 2, emitter)
               ? emitConformsTo(node, dest, emitter)
               : UValue();
  // These four share one emitter, which looks at the kind again to tell them apart.
  case ExprKind::GetMValueAsLitRef:
  case ExprKind::GetLitRefAsMValue:
  case ExprKind::GetAddressAsUninitLValue:
  case ExprKind::GetAddressAsOwned:
    return checkArgCount(node, 1, emitter)
               ? emitMemoryView(node, dest, emitter)
               : UValue();
  default:
    break;
  }
  llvm_unreachable("not a reserved function");
}
