//===- CallArgumentInference.cpp - A call's run-time operands -------------===//
//
// The run-time arguments are walked in declaration order after the
// compile-time parameters; each operand is converted to its argument's
// type, inferring what the type mentions, and what a reference argument
// costs is counted for overload ranking. A method's `self` and a
// constructor's result then settle the struct's own parameters.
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

#include "llvm/Support/SaveAndRestore.h"

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::callinference;

//===----------------------------------------------------------------------===//
// CallParamInf
//===----------------------------------------------------------------------===//

CallParamInf::CallParamInf(CallSiteInfo &callSite,
                           llvm::ArrayRef<mlir::Type> paramTypes,
                           PogListAttr paramList, bool allowConversions,
                           DeclNode *decl, bool quiet, GeneratorType callee,
                           CallOperands &callOperands,
                           llvm::ArrayRef<size_t> unmatchedKeywordOperands,
                           llvm::SmallVectorImpl<PendingCopy> &pendingCopies)
    : ParamInf(callSite, paramTypes, paramList, allowConversions, decl, quiet),
      callee(callee), callOperands(callOperands),
      unmatchedKeywordOperands(unmatchedKeywordOperands),
      pendingCopies(pendingCopies) {}

/// Value kinds held in memory, and those that are mutable places.
static bool isMemoryKind(UValue::Kind kind) {
  // The compile-time kinds count as well as the run-time ones. A DynamicLValue does not, although
  // isMutableLValueKind accepts it, so inferFromCallArgument treats a dynamic place like a value
  // outside memory when the argument is a reference.
  switch (kind) {
  case UValue::OwnedMemory:
  case UValue::ParametricBorrowedMemory:
  case UValue::ComptimeBorrowedMemory:
  case UValue::ComptimeOwnedMemory:
  case UValue::BorrowedMemory:
  case UValue::MutableMemory:
  case UValue::RefSlot:
    return true;
  default:
    return false;
  }
}

// MutableMemory and RefSlot pass both this test and isMemoryKind, while DynamicLValue passes only
// this one. Code that needs a real memory reference therefore has to ask both questions.
static bool isMutableLValueKind(UValue::Kind kind) {
  return kind == UValue::DynamicLValue || kind == UValue::MutableMemory ||
         kind == UValue::RefSlot;
}

// Serves the cost count alone. OwnedMemory and ComptimeOwnedMemory are left out, which is why they
// add nothing for an argument of convention 3 or 4, where the kinds listed here add 2.
static bool isOwnedKindForCost(UValue::Kind kind) {
  return kind == UValue::Param || kind == UValue::BorrowedRegister ||
         kind == UValue::ParametricBorrowedMemory ||
         kind == UValue::ComptimeBorrowedMemory ||
         kind == UValue::BorrowedMemory || isMutableLValueKind(kind);
}

// Works in three stages: a check that depends on the convention and may already bind origin or
// mutability parameters, the conversion of the operand to the argument's value type through
// inferFromArgument, and the cost count. False rejects the candidate. An operandIndex of -1 marks
// a default value that no operand supplied.
bool CallParamInf::inferFromCallArgument(const CallOperand &operand,
                                         int64_t operandIndex,
                                         unsigned argIndex, mlir::Type argType,
                                         uint32_t convention) {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  PogListAttr argList = funcType.getPogList();
  // What earlier arguments have bound is filled in first. For arguments `a: T, b: T`, the type
  // that `a` fixed for T is the one `b` is checked against.
  mlir::Type substituted = substitute(argType);
  mlir::Type valueType = LIT::getValueTypeForConvention(substituted, convention);
  llvm::SMLoc at = operand.node ? operand.node->getLoc() : llvm::SMLoc();
  UValue::Kind kind = operand.value.getKind();
  // Set when the value has to be copied into memory for the call. The copy is recorded only after
  // the conversion has succeeded, because its type is not final before then.
  bool temporary = false;
  // The reference a memory operand is passed as, once its element type is
  // matched: it infers the argument's origin and mutability parameters.
  LIT::RefType memoryRef;
  if (convention == 6 || convention == 7) {
    // Only a reference type has an origin and an address space to infer. An argument type of
    // another form skips this block and goes straight to the value conversion.
    if (auto ref = llvm::dyn_cast<LIT::RefType>(strip(substituted))) {
      if (isMemoryKind(kind) && operand.value.isMemory()) {
        memoryRef =
            llvm::dyn_cast_or_null<LIT::RefType>(operand.value.getMLIRType());
        // Only a mutable place, or a reference of open mutability passed
        // on, lends its mutability; any other view of memory is read-only.
        if (memoryRef && !isMutableLValueKind(kind) &&
            kind != UValue::ParametricBorrowedMemory)
          memoryRef = memoryRef.withMutability(false);
      } else if (!isMemoryKind(kind)) {
        // 0 is a mutable origin: a temporary has nothing to write back to.
        if (ref.getMutabilityKind() == 0) {
          ParserDiagnostic &diagnostic = emitError(at);
          diagnostic << "mutable reference argument ";
          diagnostic.appendQuotedName(nameAt(argList, argIndex));
          diagnostic << " cannot bind to temporary value";
          return false;
        }
        temporary = true;
        // The copy is read-only and lives in the default address space;
        // bind what the reference leaves open accordingly, when it can be.
        ParamMatcher matcher(operand.node, *this, allowConversions);
        mlir::MLIRContext *context = session.getContext();
        // Both matches here are optional: one that fails is rolled back and inference goes on. The
        // second snapshot is taken afresh, so undoing the address space keeps an origin that did
        // match.
        ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
        if (!matcher.matchFieldValue(
                LIT::AnyOriginAttr::get(
                    context, LIT::OriginType::get(context, /*isMutable=*/false)),
                ref.getOrigin()))
          snapshot.rollback();
        snapshot = ParamBindingSnapshot::capture(matcher);
        if (!matcher.matchFieldValue(
                mlir::IntegerAttr::get(mlir::IndexType::get(context), 0),
                ref.getAddressSpace()))
          snapshot.rollback();
      }
    }
  } else if (convention == 5) {
    // The callee writes through this argument, so the operand must be a place. A compile-time
    // value, a borrowed register or borrowed memory is turned away here, before any type is
    // compared.
    if (!isMutableLValueKind(kind)) {
      ParserDiagnostic &diagnostic = emitError(at);
      // Argument 0 of a method call is the receiver, which the caller did not write as an
      // argument, so the message speaks of the method instead of naming an argument.
      if (argIndex == 0 && (callOperands.kind == CallKind::MethodCall ||
                            callOperands.kind == CallKind::MethodCallSynthetic)) {
        diagnostic << "invalid use of mutating method on rvalue of type ";
        diagnostic.appendType(operand.value.getTypeInfo());
      } else {
        diagnostic << "value passed to mutable argument ";
        diagnostic.appendQuotedName(nameAt(argList, argIndex));
        diagnostic << " must be mutable";
      }
      session.getClosureBuilder().noteOwnedCapture(diagnostic, operand.value);
      noteReadOnlyArgument(diagnostic, operand.value);
      return false;
    }
    mlir::Type lvalueType = operand.value.getTypeInfo();
    // A wildcard l-value is accepted before its type is matched, so it infers no parameter and
    // adds to neither cost.
    if (llvm::isa<LIT::NameLookupArgWildcardType>(strip(lvalueType)))
      return true;
    // The place's own type has to fit the argument's value type first. This match may bind
    // parameters that the type mentions, and the later substitution of the value type picks them
    // up.
    ParamMatcher matcher(operand.node, *this, allowConversions);
    if (!matcher.matchType(lvalueType, valueType)) {
      ParserDiagnostic &diagnostic = emitError(at);
      diagnostic << "l-value of type ";
      diagnostic.appendType(lvalueType);
      diagnostic << " cannot be converted to reference of type ";
      diagnostic.appendType(valueType);
      matcher.appendFailureReason(diagnostic);
      return false;
    }
  }
  if (memoryRef) {
    // A reference is passed as it is: its element type must be the
    // argument's, and the reference itself must fit the argument's.
    auto expectedRef = llvm::cast<LIT::RefType>(strip(substituted));
    ParamMatcher matcher(operand.node, *this, allowConversions);
    bool fits = matcher.matchType(memoryRef.getElementType(),
                                  expectedRef.getElementType());
    // The element match may have bound parameters that the reference type mentions too, so the
    // type is substituted again before the references are compared as a whole.
    mlir::Type target = substitute(substituted);
    // While the target still has open parameters, matching the whole reference can infer them, its
    // origin for example. With none left, a plain yes-or-no conversion test is enough. A failed
    // element match skips both.
    if (fits)
      fits = findOpenParam(target)
                 ? matcher.matchType(memoryRef, target)
                 : canImplicitlyConvertParam(memoryRef, target, session);
    if (!fits) {
      reportConversionFailure(operand, target, argIndex, argList,
                              callOperands.kind);
      return false;
    }
  }
  if (!inferFromArgument(operand, argIndex, valueType, argList,
                         callOperands.kind))
    return false;
  // Substituted once more because the conversion may have bound parameters: a `List[T]` argument
  // can have become `List[Int]` by now, and the recorded copy and the cost tests need that
  // concrete type.
  mlir::Type finalType = substitute(valueType);
  if (temporary)
    pendingCopies.push_back({operandIndex, argIndex, finalType});
  // This cost depends on the argument alone: a register-passable type passed under any convention
  // but 0 adds 1, whatever kind the operand has.
  if (convention != 0 && isRegisterPassable(finalType, at, session))
    referenceCost += 1;
  // If the operand's type differs from the final one, its kind describes the value before
  // conversion, so the cost by kind is skipped. A null type does not count as different and is
  // costed below.
  mlir::Type actual = operand.value.getTypeInfo();
  if (actual && !typesAreEquivalent(actual, finalType))
    return true;
  bool inMemory = convention == 3 || convention == 4;
  // For example, a Param operand adds 2 under convention 3 and nothing here under convention 0,
  // while an OwnedMemory operand adds nothing under convention 3 and 1 under convention 0. The
  // register-passable cost comes on top, so a Param of such a type under convention 3 reaches 3 in
  // total.
  if (isOwnedKindForCost(kind)) {
    if (inMemory)
      referenceCost += 2;
  } else if (!inMemory) {
    referenceCost += 1;
  }
  return true;
}

// Gives the origin under which one operand is passed by reference: that of its own memory if the
// reference can be used as it stands, otherwise an any-origin. In the second case a copy is
// recorded too, except for a dynamic place passed `mut`.
mlir::TypedAttr CallParamInf::elementOrigin(const CallOperand &operand,
                                            mlir::Type elementType,
                                            unsigned argIndex,
                                            int64_t operandIndex,
                                            uint32_t convention,
                                            LIT::OriginType originType) {
  mlir::Type element = substitute(elementType);
  UValue::Kind kind = operand.value.getKind();
  // Only a value in memory has a reference type of its own.
  LIT::RefType ref;
  if (isMemoryKind(kind) && operand.value.isMemory())
    ref = llvm::dyn_cast_or_null<LIT::RefType>(operand.value.getMLIRType());
  // Convention 3 also asks that the memory be owned already. Borrowed memory of the right type and
  // address space still fails the test below and ends in a copy.
  bool ownedInMemory = convention == 3;
  if (ref && ref.isInDefaultAddressSpace() &&
      typesAreEquivalent(ref.getElementType(), element) &&
      (!ownedInMemory || kind == UValue::OwnedMemory ||
       kind == UValue::ComptimeOwnedMemory))
    return LIT::castOriginTo(ref.getOrigin(), originType);
  // A place that code reads and writes is passed `mut` through a temporary
  // written back after the call (never through a copy, which would lose the
  // callee's writes); its origin is not known before then.
  if (convention == uint32_t(ArgConvention::mut) &&
      kind == UValue::DynamicLValue)
    return LIT::AnyOriginAttr::get(session.getContext(), originType);
  // Nothing is emitted at this point. The entry names the operand, the argument and the element
  // type for whoever makes the copy, and the any-origin is used because the copy does not exist
  // yet.
  pendingCopies.push_back({operandIndex, argIndex, element});
  return LIT::AnyOriginAttr::get(session.getContext(), originType);
}

// The order is fixed: written compile-time arguments, run-time arguments, the constructor's result
// and `self`, defaults, final checks. Moving the defaults forward would let a default take a
// parameter that an operand should decide. An empty result rejects the candidate, and the pending
// diagnostic, if there is one, says why.
InferredParams CallParamInf::inferForCall() {
  ParserCrashTraceEntry crash(callSite.callLocation(),
                              "CallParamInf::inferForCall", session);
  // Selects call mode for the shared steps. bindVariadicParam then leaves an unwritten list to the
  // run-time arguments, and finishBindings reports a parameter that is still open instead of
  // marking it unbound.
  structMode = false;
  if (!bindArguments())
    return {};
  auto funcType = llvm::dyn_cast<FuncType>(callee.getResultType());
  if (!funcType)
    return {};
  PogListAttr argList = funcType.getPogList();
  llvm::ArrayRef<CallOperand> operands = callOperands.operands;
  // `i` is the next positional operand and never moves back. Keyword operands are stepped over and
  // found by name, so `i == n` means that no positional operand is left.
  size_t n = operands.size(), i = 0;
  // One of the call's own operands, positional or by keyword: what its
  // conversion costs, the candidate keeps (see failConversionsThatCannotWin).
  auto bindCallOperand = [&](const CallOperand &operand, int64_t index,
                             unsigned k, mlir::Type argType,
                             uint32_t convention) {
    // The flag is restored on every way out, a failed conversion included. Default values call
    // inferFromCallArgument directly and so are not marked as the call's own operands.
    llvm::SaveAndRestore operandBinding(bindingCallOperand, true);
    return inferFromCallArgument(operand, index, k, argType, convention);
  };
  for (auto [k, argType] : llvm::enumerate(funcType.getInputs())) {
    uint32_t convention = funcType.getArgConventions()[k];
    // This argument consumes no operand, so `i` stays where it is. All that comes of it is a cost
    // of 1 when the result is register-passable yet returned through a slot.
    if (convention == 8) {
      // The by-reference result slot is bound by the call emission, which
      // knows its destination.
      if (auto ref = llvm::dyn_cast<LIT::RefType>(strip(substitute(argType))))
        if (isRegisterPassable(ref.getElementType(), callSite.callLocation(),
                               session))
          ++referenceCost;
      continue;
    }
    // Takes no operand either, and adds no cost.
    if (convention == 9)
      continue;
    while (i < n && operands[i].keyword)
      ++i;
    // Without an argument list, or past the end of it, the argument is treated as an ordinary one
    // that takes a single value.
    VariadicKind variadic = argList && k < argList.getPogs().size()
                                ? argList.getVariadicKindAt(k)
                                : VariadicKind::not_vararg;
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg) {
      // An empty variadic ranks below one that takes operands.
      if (i == n)
        ++conversionCost;
      else
        usesVariadic = true;
    }
    if (variadic == VariadicKind::pos_vararg) {
      if (!bindPositionalVariadic(k, argType, i))
        return {};
      continue;
    }
    if (variadic == VariadicKind::kw_vararg) {
      if (!bindKeywordVariadic(k, argType))
        return {};
      // Nothing positional is left for the arguments after `**`.
      i = n;
      continue;
    }
    if (variadic == VariadicKind::pack_vararg) {
      if (!bindPackVariadic(k, argType, i))
        return {};
      continue;
    }
    if (i < n) {
      // The variadic cases have all continued by now, so this argument takes exactly one value,
      // which an unpacked operand cannot promise.
      if (operands[i].passKind == PassKind::Star) {
        emitError(operands[i].node ? operands[i].node->getLoc()
                                   : llvm::SMLoc())
            << "unpacked positional arguments are only supported for callees "
               "that expect a variadic pack argument at this position; to "
               "forward a runtime pack to a fixed-arity callee, route the call "
               "through a dispatcher whose argument is itself a variadic pack "
               "(e.g. `def shim[Ts: TypeList[Trait=AnyType, ...], //, callee: "
               "def(*args: *Ts) thin](...): callee(*pack)`)";
        return {};
      }
      if (!bindCallOperand(operands[i], i, k, argType, convention))
        return {};
      ++i;
      continue;
    }
    mlir::StringAttr name = nameAt(argList, k);
    const CallOperand *byKeyword = nullptr;
    // The index counts the whole operand list, keywords included, so that a pending copy points at
    // the right operand. In `f(1, b=2)` the argument `b` gets index 1.
    int64_t keywordIndex = -1;
    for (auto [index, operand] : llvm::enumerate(operands))
      if (operand.keyword && operand.keyword == name) {
        byKeyword = &operand;
        keywordIndex = index;
        break;
      }
    if (byKeyword) {
      if (!bindCallOperand(*byKeyword, keywordIndex, k, argType, convention))
        return {};
      continue;
    }
    mlir::TypedAttr defaultValue;
    if (argList && k < argList.getPogs().size())
      defaultValue = argList.getPogs()[k].getDefaultValue();
    // An argument with neither an operand nor a default rejects the candidate without a message
    // from here.
    if (!defaultValue)
      return {};
    CallOperand constant;
    // The default may mention parameters that are bound by now, so it is substituted first. It
    // then goes through the same conversion and cost count as a written operand, with the node of
    // the operand list for its location.
    constant.value = UValue::param(substitute(defaultValue));
    constant.node = callSite.operands.node;
    if (!inferFromCallArgument(constant, -1, k, argType, convention))
      return {};
  }
  // Keywords are skipped a last time, so that the next test sees only positional operands no
  // argument has taken.
  while (i < n && operands[i].keyword)
    ++i;
  if (i < n) {
    // Left-over positional operands are tolerated only if the compile-time list has a variadic
    // parameter; otherwise the candidate is rejected.
    bool hasVariadicParam = false;
    if (paramList)
      for (unsigned p = 0, e = paramList.getPogs().size(); p != e; ++p)
        hasVariadicParam |=
            paramList.getVariadicKindAt(p) != VariadicKind::not_vararg;
    if (!hasVariadicParam)
      return {};
  }
  // A callee known only by its type has no declaration, and one whose declaration is not a
  // function gives a null FnOp. Both skip the two struct steps.
  if (auto fn = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                     : LIT::FnOp()) {
    const LIT::SpecialFnInfo &info = fn.getSpecialFnInfo();
    bool constructs = (info.flags & LIT::InitializesSelf) ||
                      (info.name && llvm::StringRef(info.name) == "__new__");
    if (constructs && !checkConstructorResultParams())
      return {};
    if (!fn.getIsStatic() &&
        llvm::isa_and_nonnull<LIT::StructDeclOp>(fn->getParentOp()) &&
        !bindSelfOperand())
      return {};
  }
  if (!installDefaults())
    return {};
  // The written compile-time arguments are gone through again, because the run-time arguments and
  // defaults may have bound what was missing the first time.
  if (deferred && !bindArguments())
    return {};
  // finishBindings has to come first: the constraints are judged on the bindings, so each
  // parameter needs its value before they are checked.
  if (!finishBindings() || !checkBodyConstraints())
    return {};
  return makeResult();
}

// Matches operand 0 a second time, now against the struct's own self type, so that the receiver
// settles the struct's parameters. Where the step does not apply (no operand, no struct
// declaration, no reference type) it returns true, since the operand has already passed as
// argument 0. Only a failed match rejects the candidate.
bool CallParamInf::bindSelfOperand() {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  if (funcType.getInputs().empty() || callOperands.operands.empty())
    return true;
  uint32_t convention = funcType.getArgConventions()[0];
  mlir::Type argType = substitute(funcType.getInputs()[0]);
  mlir::Type valueType = LIT::getValueTypeForConvention(argType, convention);
  DeclNode *structDecl =
      valueType ? lookupDeclOfType(valueType, session) : nullptr;
  if (!structDecl || !structDecl->getSelfType())
    return true;
  mlir::Type self = structDecl->getSelfType();
  // The self type names the struct's parameters; in the method they are
  // its leading parameters, by position. A struct without parameters has
  // no name to abstract: the walk would give the self type back unchanged.
  if (auto structOp =
          llvm::dyn_cast_or_null<LIT::StructDeclOp>(structDecl->getOp());
      structOp && !structOp.getParamDecls().empty()) {
    // For a struct `S[A, B]`, the self type `S[A, B]` becomes S applied to the method's parameters
    // 0 and 1, which the match below can then bind.
    ParamSubstituter substituter(structOp.getParamDecls());
    self = substituter.substitute(self);
    if (!self)
      return true;
  }
  // For these conventions inferFromCallArgument expects the reference, not the value type. Only
  // the element type is replaced, so the origin and address space stay as the argument declares
  // them.
  if (convention != 0 && convention != 2) {
    auto ref = llvm::dyn_cast<LIT::RefType>(strip(argType));
    if (!ref)
      return true;
    self = ref.withElementType(self);
  }
  // The operand was converted and costed as argument 0 already; this pass
  // only binds the struct's parameters, so it leaves costs and copies as
  // they were.
  uint64_t savedConversionCost = conversionCost;
  uint64_t savedReferenceCost = referenceCost;
  size_t savedCopies = pendingCopies.size();
  bool bound = inferFromCallArgument(callOperands.operands.front(), 0, 0,
                                     self, convention);
  conversionCost = savedConversionCost;
  referenceCost = savedReferenceCost;
  // Drops just the entries this second pass appended. With two copies before and three after, the
  // third goes and argument 0's own copy stays.
  pendingCopies.truncate(savedCopies);
  return bound;
}

// Compares each parameter value in the constructor's result type with the callee parameter at the
// same position. A bound parameter has to match; an open one takes its value from the result. For
// a result `S[Int, 4]` with parameter 0 bound to Int and parameter 1 open, the first passes at
// once and the second becomes 4.
bool CallParamInf::checkConstructorResultParams() {
  FuncType funcType = llvm::cast<FuncType>(callee.getResultType());
  mlir::Type result = LIT::getFnResultType(funcType);
  if (!result)
    return true;
  result = substitute(result);
  llvm::ArrayRef<mlir::TypedAttr> values = getGeneratorOrStructInfo(result);
  if (values.empty())
    return true;
  CurrentDeclScope scope(decl);
  mlir::MLIRContext *context = session.getContext();
  auto report = [&](unsigned j, mlir::TypedAttr value,
                    mlir::TypedAttr expected) {
    ParserDiagnostic &diagnostic = emitError();
    diagnostic << "return type ";
    diagnostic.appendType(result);
    diagnostic << " parameter ";
    // The callee's parameter, by the name its list gives it.
    mlir::StringAttr paramName = nameAt(paramList, j);
    // A parameter without a name is shown by its index, so the message does not print an empty
    // name.
    diagnostic.appendTypeValue(
        paramName && !paramName.getValue().empty()
            ? mlir::TypedAttr(ParamDeclRefAttr::get(context, paramName,
                                                    value.getType()))
            : mlir::TypedAttr(
                  ParamIndexRefAttr::get(context, 0, j, value.getType())));
    diagnostic << " value ";
    diagnostic.appendTypeValue(value);
    diagnostic << " doesn't match expected value ";
    diagnostic.appendTypeValue(expected);
    return false;
  };
  // The shorter list ends the loop, since parameters of the constructor beyond those of the struct
  // have no counterpart in the result type.
  for (unsigned j = 0, e = std::min<size_t>(values.size(), getNumParams());
       j != e; ++j) {
    mlir::TypedAttr bound = getBinding(j);
    mlir::TypedAttr value = values[j];
    if (!value || bound == value)
      continue;
    ParamMatcher matcher(callSite.operands.node, *this, allowConversions);
    if (bound) {
      if (!matcher.matchAttr(bound, value))
        return report(j, value, bound);
      continue;
    }
    // A value that itself mentions open parameters cannot settle this one yet; it is left to the
    // defaults and finishBindings.
    if (findOpenParam(value))
      continue;
    // The open parameter goes in as the pattern, a reference to index j, so that a successful
    // match binds it.
    auto reference = ParamIndexRefAttr::get(context, 0, j,
                                            substitute(getParamType(j)));
    if (!matcher.matchAttr(value, reference))
      return report(j, reference, value);
  }
  return true;
}
