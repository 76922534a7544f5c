//===- VariadicArguments.cpp - Operands of variadic arguments -------------===//
//
// The operands a `*` argument, a `**` argument or a parameter pack takes:
// the remaining positional operands (or one unpacked operand), the keyword
// operands that name no argument, and a pack forwarded whole.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/overloads/CallInference.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/CallInferenceInternal.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/CrashTrace.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::callinference;

// Works out which call operands a variadic argument takes and feeds them into parameter inference.
// The positional and pack forms share a cursor into the operand list: they move it past what they
// take and skip keyword operands, which the keyword form picks up from a separate list of
// unmatched indices. An operand unpacked at the cursor stands for the whole argument; otherwise
// operands are inferred one at a time. The positional and pack forms also gather one origin per
// element and match the union against the argument's origin parameter. A false result means the
// binding failed.
bool CallParamInf::bindPositionalVariadic(unsigned k, mlir::Type argType,
                                          size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  uint32_t convention = funcType.getArgConventions()[k];
  // An unpacked operand in first place is matched against the whole argument type, not an element
  // type, and uses up one operand. Any operands after it are left at the cursor for the caller.
  if (cursor < operands.size() &&
      operands[cursor].passKind == PassKind::Star) {
    if (!inferFromCallArgument(operands[cursor], cursor, k, argType,
                               convention))
      return false;
    ++cursor;
    return true;
  }
  // The list struct is the value the argument passes, not its reference.
  PosVariadicInfo info = getPosVariadicInfo(
      strip(LIT::getValueTypeForConvention(substitute(argType), convention)));
  // The origin parameter may be missing, so its type is looked up only when there is one. The null
  // type then falls into the malformed-type report below.
  auto originType = info.origin ? llvm::dyn_cast<LIT::OriginType>(
                                      strip(info.origin.getType()))
                                : LIT::OriginType();
  if (!info.elementType || !originType) {
    emitError() << "internal error: malformed variadic argument type";
    return false;
  }
  mlir::MLIRContext *context = session.getContext();
  mlir::TypedAttr defaultSpace =
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 0);
  uint32_t elementConvention = funcType.getVariadicConvention(k);
  llvm::SmallVector<mlir::TypedAttr, 4> origins;
  // With no operands left the loop does nothing and succeeds so far: the origin list stays empty,
  // and the match after the loop still runs on the union of nothing. When the loop completes, the
  // cursor is at the end of the operands.
  for (; cursor < operands.size(); ++cursor) {
    const CallOperand &operand = operands[cursor];
    // Keyword operands may sit between positional ones. They are stepped over here, not consumed,
    // since the cursor counts all operands alike.
    if (operand.keyword)
      continue;
    // Reached only when the unpacked operand is not the one the cursor started on. For a call such
    // as `f(1, *rest)` with both operands going to this argument, `1` has already been taken as an
    // element, so `*rest` can no longer stand for the whole list.
    if (operand.passKind == PassKind::Star) {
      emitError(operand.node ? operand.node->getLoc() : llvm::SMLoc())
          << "cannot unpack a value into a variadic argument";
      return false;
    }
    // Each operand is checked as a reference to the element type that carries the argument's own
    // origin parameter, in address space 0.
    mlir::Type elementRef = LIT::RefType::get(
        info.elementType, info.origin, defaultSpace);
    if (!inferFromCallArgument(operand, cursor, k, elementRef,
                               elementConvention))
      return false;
    // Recorded only after inference has accepted the operand. The list ends up with one origin per
    // operand taken, in operand order.
    origins.push_back(elementOrigin(operand, info.elementType, k, cursor,
                                    elementConvention, originType));
  }
  // Conversions are off because this step only solves for the origin parameter: the union of the
  // collected origins has to match it as it is.
  ParamMatcher matcher(callSite.operands.node, *this,
                       /*allowConversions=*/false);
  return matcher.matchAttr(LIT::OriginUnionAttr::getNormalized(origins,
                                                               originType),
                           substitute(info.origin));
}

// Works from unmatchedKeywordOperands, so the operands that name a declared argument must have
// been sorted out before this runs. With no entries left over it succeeds without inferring
// anything from an operand.
bool CallParamInf::bindKeywordVariadic(size_t k, mlir::Type argType) {
  // Each keyword that names no argument is an entry of the dictionary,
  // moved into it: a mutable reference in the default address space to
  // the dictionary's value type.
  mlir::Type valueType = getKwVariadicValueType(substitute(argType));
  // The value type is read after substitution, so parameters already inferred for the call are
  // seen here.
  if (!valueType) {
    emitError() << "internal error: malformed keyword variadic argument type";
    return false;
  }
  mlir::MLIRContext *context = session.getContext();
  mlir::Type entryRef = LIT::RefType::get(
      valueType,
      LIT::AnyOriginAttr::getWithMutability(context, /*isMutable=*/true),
      mlir::IntegerAttr::get(mlir::IndexType::get(context), 0));
  // The stored value is an index into the full operand list, and it is passed on along with the
  // operand. The first entry that fails ends the binding.
  for (size_t index : unmatchedKeywordOperands)
    if (!inferFromCallArgument(callOperands.operands[index], index, k,
                               entryRef,
                               uint32_t(ArgConvention::owned_in_mem)))
      return false;
  return true;
}

// Last step of a successful pack binding, run for both a forwarded pack and one built from
// operands. It gives the pack's `matched` parameter an unknown value of the right type, so that
// inference does not leave it without a binding. The result of the match is dropped, so a failure
// here does not fail the call.
void CallParamInf::matchPackRemainder(mlir::Type packType,
                                      const ASTNode *node) {
  // A pack type without this parameter has nothing left to bind.
  mlir::TypedAttr matched = getVariadicPackParams(packType).matched;
  if (!matched)
    return;
  ParamMatcher matcher(node, *this, allowConversions);
  (void)matcher.matchAttr(
      UnknownAttr::get(session.getContext(), substitute(matched.getType())),
      matched);
}

/// The mutability of the origins of \p pack's elements.
static mlir::TypedAttr getPackMutability(LIT::RefPackType pack) {
  auto originType = llvm::dyn_cast<LIT::OriginType>(stripSugarFromParamType(
      pack.getOrigin().getType(), /*aliasesOnly=*/false));
  return originType ? originType.getIsMutable() : mlir::TypedAttr();
}

// Passes an existing pack on as the whole argument. The checks go from coarse to fine: same pack
// declaration, same ownership, sufficient mutability, then matching element types and origins.
// Each later step reads parameters that exist only because the earlier one held.
bool CallParamInf::forwardPack(const CallOperand &operand,
                               mlir::Type packType, LIT::RefPackType argPack) {
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  mlir::Type operandType = operand.value.getTypeInfo();
  // An operand given by reference is looked through once, so that the pack type itself is compared
  // and not the reference to it.
  if (auto ref = llvm::dyn_cast_or_null<LIT::RefType>(strip(operandType)))
    operandType = ref.getElementType();
  DeclNode *packDecl = lookupDeclOfType(packType, session);
  if (!operandType || !packDecl ||
      lookupDeclOfType(operandType, session) != packDecl) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack value of type ";
    diagnostic.appendType(operandType);
    diagnostic << " into a variadic pack argument; expected a VariadicPack";
    return false;
  }
  mlir::TypedAttr argOwnership = getVariadicPackParams(packType).ownership;
  mlir::TypedAttr operandOwnership =
      getVariadicPackParams(operandType).ownership;
  // Ownership has to be identical. Unlike mutability below, there is no weaker form that is
  // accepted.
  if (argOwnership != operandOwnership) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack a variadic pack into a call that requires a "
                  "different ownership. Expected ";
    diagnostic.appendTypeValue(argOwnership);
    diagnostic << ", got ";
    diagnostic.appendTypeValue(operandOwnership);
    return false;
  }
  auto operandPack = llvm::dyn_cast_or_null<LIT::RefPackType>(
      getVariadicPackRefType(operandType));
  mlir::TypedAttr argMutable = getPackMutability(argPack);
  mlir::TypedAttr operandMutable =
      operandPack ? getPackMutability(operandPack) : mlir::TypedAttr();
  if (!operandPack || !argMutable || !operandMutable)
    return false;
  // Tests that the operand is at least as mutable as the argument asks, by checking that `operand
  // and argument` equals `argument`. If the argument wants true and the operand is false, the
  // result is false, which differs, so it is refused. If the argument wants false, the result is
  // false whatever the operand is, so a mutable pack may go where an immutable one is expected.
  if (argMutable != ParamOperatorAttr::getBinary(POC::and_, operandMutable,
                                                 argMutable)) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "cannot unpack a variadic pack into a call that requires a "
                  "stricter mutability. Expected ";
    diagnostic.appendTypeValue(argMutable);
    diagnostic << ", got ";
    diagnostic.appendTypeValue(operandMutable);
    return false;
  }
  ParamMatcher matcher(operand.node, *this, allowConversions);
  // The element list is matched first and the origin only if that succeeds. The same matcher is
  // kept for the report below, since it holds the reason for the failure.
  if (matcher.matchAttr(operandPack.getVariadic(), argPack.getVariadic()) &&
      matcher.matchAttr(operandPack.getOrigin(), argPack.getOrigin())) {
    matchPackRemainder(packType, operand.node);
    return true;
  }
  ParserDiagnostic &diagnostic = emitError(at);
  diagnostic << "cannot unpack a pack of type ";
  diagnostic.appendType(operandPack.getVariadic().getType());
  diagnostic << " (";
  diagnostic.appendTypeValue(operandPack.getVariadic());
  diagnostic << ") into a call that expects a pack of type ";
  diagnostic.appendType(argPack.getVariadic().getType());
  diagnostic << " (";
  diagnostic.appendTypeValue(argPack.getVariadic());
  diagnostic << ")";
  matcher.appendFailureReason(diagnostic);
  return false;
}

// Finds the type value for one pack element from its operand: take the operand's type, replace it
// where it cannot stand as an element type, check it against both bounds, then bring it to
// elementBound. Returns null when no element can be made.
mlir::TypedAttr CallParamInf::inferPackElement(const CallOperand &operand,
                                               mlir::Type elementBound,
                                               mlir::Type declaredBound,
                                               mlir::StringAttr name,
                                               ExprEmitter &checking) {
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  mlir::Type type = operand.value.getTypeInfo();
  // A collection literal has no type before its destination gives it one;
  // a pack element takes the literal's own default collection, as a single
  // parameter inferred from it does.
  if (!type && operand.value.is(UValue::Initializer))
    type = probeInitializerType(operand.value, mlir::Type());
  if (!type) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "could not infer type of parameter pack ";
    diagnostic.appendQuotedName(name);
    diagnostic << " given value with unresolved type";
    return {};
  }
  // Some types exist only at compile time and name another type to become at run time; that target
  // is used as the element type. The none type is likewise replaced by its struct, when that can
  // be found.
  if (mlir::Type target = getNonMaterializableTarget(type, session))
    type = target;
  else if (isNoneType(type))
    if (mlir::Type none = getNoneStructType(session, at))
      type = none;
  mlir::TypedAttr element = getTypeValueAttr(type);
  mlir::Type refusedBound;
  // The pack's own bound is tried first, and the declared bound only if it differs, so the same
  // check is not made twice. refusedBound keeps the one that failed, so the message names the
  // bound the element really missed.
  if (!bindCompileTimeArgument(element, operand.node, elementBound, contextDecl,
                               session))
    refusedBound = elementBound;
  else if (declaredBound != elementBound &&
           !bindCompileTimeArgument(element, operand.node, declaredBound,
                                    contextDecl, session))
    refusedBound = declaredBound;
  if (refusedBound) {
    ParserDiagnostic &diagnostic = emitError(at);
    diagnostic << "could not convert element of ";
    diagnostic.appendQuotedName(name);
    diagnostic << " with type ";
    diagnostic.appendType(type);
    diagnostic << " to expected type ";
    diagnostic.appendType(refusedBound);
    return {};
  }
  // The element list needs values typed by elementBound. An element already of that type is
  // returned unchanged, a struct's type value is wrapped in an upcast, and a non-struct type goes
  // through a conversion probe instead.
  if (typesAreEquivalent(element.getType(), elementBound))
    return element;
  if (!llvm::isa<NonStructTypeType>(strip(element.getType())))
    return UpcastAttr::get(session.getContext(), elementBound, element);
  UValue probed = UValue::param(element);
  return checking.probeConversion(
      probed, operand.node, ExprContextKind::InTypeParameter, elementBound);
}

// Chooses between two messages. If the argument list has positional entries but the pack's
// elements are not known, no expected count can be given, so only the number of operands offered
// to the pack is stated. Otherwise the expected and given counts are compared for the whole call.
void CallParamInf::reportPackMismatch(const ASTNode *node, PogListAttr argList,
                                      ParamListAttr known, size_t positional) {
  ParserDiagnostic &diagnostic =
      emitError(node ? node->getLoc() : llvm::SMLoc());
  uint64_t leading =
      countPositionalParams(argList, argList ? argList.getPogs().size() : 0);
  if (leading && !known) {
    diagnostic << "assigning " << positional << " operand"
               << (positional == 1 ? "" : "s")
               << " to an unresolvable variadic pack argument";
    return;
  }
  // The pack is one of the leading entries but stands for as many operands as it has elements,
  // hence the `- 1`. With 2 leading entries and a pack known to hold 3 elements, 2 + 3 - 1 = 4
  // operands are expected.
  uint64_t expected =
      leading ? leading + (known ? known.getElements().size() : 0) - 1 : 0;
  // Counts every operand without a keyword, including those taken by earlier arguments, to compare
  // with a total that covers those arguments too. The `positional` count covers the pack alone.
  uint64_t given = 0;
  for (const CallOperand &operand : callOperands.operands)
    given += !operand.keyword;
  diagnostic << "callee with non-empty variadic pack argument";
  reportArgumentCountMismatch(diagnostic, expected, expected, given,
                              "positional operand");
}

// Builds the pack from the remaining positional operands: an element type and an origin for each,
// then one match for the origin union and one for the element list. If the elements are already
// known, the operands are checked against them instead of defining them.
bool CallParamInf::bindPackVariadic(unsigned k, mlir::Type argType,
                                    size_t &cursor) {
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  PogListAttr argList = funcType.getPogList();
  uint32_t convention = funcType.getArgConventions()[k];
  mlir::Type packType = strip(
      substitute(LIT::getValueTypeForConvention(argType, convention)));
  auto pack =
      llvm::dyn_cast_or_null<LIT::RefPackType>(getVariadicPackRefType(packType));
  auto listType =
      pack ? llvm::dyn_cast<ParamListType>(strip(pack.getVariadic().getType()))
           : ParamListType();
  auto originType =
      pack ? llvm::dyn_cast<LIT::OriginType>(strip(pack.getOrigin().getType()))
           : LIT::OriginType();
  if (!listType || !originType) {
    emitError() << "internal error: malformed variadic pack argument type";
    return false;
  }
  auto locOf = [](const CallOperand &operand) {
    return operand.node ? operand.node->getLoc() : llvm::SMLoc();
  };
  // Forwarding applies only to the operand at the cursor. One unpacked later is rejected in the
  // loop, since packs are not joined with other elements.
  if (cursor < operands.size() && !operands[cursor].keyword &&
      operands[cursor].passKind == PassKind::Star) {
    if (!forwardPack(operands[cursor], packType, pack))
      return false;
    ++cursor;
    return true;
  }

  mlir::Type elementBound = listType.getElementType();
  // The pack struct's own parameter is bounded by `AnyType` alone: an open
  // pack parameter reaches it upcast from its declared bound, which its
  // elements must meet (`*Ts: TextConvertible`). Checked here, a refused
  // element is named; the upcast list would only fail as a whole.
  mlir::Type declaredBound = elementBound;
  if (auto upcast = llvm::dyn_cast<UpcastAttr>(pack.getVariadic()))
    if (auto declared = llvm::dyn_cast<ParamListType>(
            strip(upcast.getInputTypeValue().getType())))
      declaredBound = declared.getElementType();
  // Set only when the element list is already concrete, for example `[Int, String]`; it is null
  // while the list is still a parameter to be inferred.
  auto known = llvm::dyn_cast<ParamListAttr>(stripAllSugar(pack.getVariadic()));
  mlir::StringAttr name = nameAt(argList, k);
  uint32_t elementConvention = funcType.getVariadicConvention(k);
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      contextDecl, ExprContextKind::InTypeParameter);
  llvm::SmallVector<mlir::TypedAttr, 4> elements, origins;
  const ASTNode *firstNode = nullptr;
  size_t positional = 0;
  for (; cursor < operands.size(); ++cursor) {
    const CallOperand *current = &operands[cursor];
    if (current->keyword)
      continue;
    // A function name has no type of its own until its overload set is
    // resolved; the element is the function value it resolves to.
    CallOperand resolvedOperand;
    // Resolution without an expected type is needed only where no known element covers this
    // position. With 2 known elements, the operands at positions 0 and 1 keep their overload set
    // and are checked against the known type; one at position 2 is resolved here.
    if (current->value.is(UValue::OverloadSet) &&
        !current->value.getTypeInfo() &&
        !(known && elements.size() < known.getElements().size())) {
      mlir::TypedAttr resolved = resolveOverloadSetOperand(
          *current, mlir::Type(), k, argList, callOperands.kind);
      if (!resolved)
        return false;
      // The copy keeps the node and pass kind and changes only the value. It lives until the end
      // of this iteration, which is as long as `current` points to it.
      resolvedOperand = *current;
      resolvedOperand.value = UValue::param(resolved);
      current = &resolvedOperand;
    }
    const CallOperand &operand = *current;
    ++positional;
    if (operand.passKind == PassKind::Star) {
      emitError(locOf(operand))
          << "concatenating unpacked positional arguments is not supported";
      return false;
    }
    if (!firstNode)
      firstNode = operand.node;
    // The number of elements so far is this operand's place in the pack. The cursor would be wrong
    // for that, as it also counts earlier arguments and skipped keywords.
    size_t position = elements.size();
    mlir::TypedAttr element =
        known && position < known.getElements().size()
            ? known.getElements()[position]
            : inferPackElement(operand, elementBound, declaredBound, name,
                               checking);
    if (!element)
      return false;
    // Whether known or just inferred, the element is turned back into a type, and the operand is
    // then checked as a reference to that type. This is what holds an operand to a known element.
    mlir::Type denoted = attrToType(element);
    if (!denoted ||
        !inferFromCallArgument(operand, cursor, k,
                               pack.getElementRefType(denoted),
                               elementConvention))
      return false;
    origins.push_back(elementOrigin(operand, denoted, k, cursor,
                                    elementConvention, originType));
    elements.push_back(element);
  }
  // The first operand taken gives the location for matching and reports; an empty pack falls back
  // to the call itself.
  const ASTNode *node = firstNode ? firstNode : callSite.operands.node;
  ParamMatcher matcher(node, *this, allowConversions);
  if (!matcher.matchAttr(
          LIT::OriginUnionAttr::getNormalized(origins, originType),
          pack.getOrigin()))
    return false;
  mlir::Type listDesugared = getDesugaredType(pack.getVariadic().getType());

  // The list is matched as a whole, so a wrong number of elements shows up here: 3 operands
  // against a known list of 2 have each passed the loop, but the lists differ.
  if (auto elementList = llvm::dyn_cast<ParamListType>(strip(listDesugared));
      elementList &&
      matcher.matchAttr(ParamListAttr::get(session.getContext(), elements,
                                           elementList),
                        pack.getVariadic())) {
    matchPackRemainder(packType, node);
    return true;
  }
  reportPackMismatch(node, argList, known, positional);
  return false;
}
