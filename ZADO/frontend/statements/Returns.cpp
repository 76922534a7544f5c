//===- Returns.cpp - Function returns and assertions ----------------------===//
//
// Every path of a `lit.fn` body ends in a return sequence: the value in the
// function's result type, or, without one, what the function's type says a
// bare return gives (nothing raised, `None`, or the value already written
// through the by-reference result), after the arguments the function
// destroys are marked so. The `return` and `assert` statements lower their
// operands here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"

using namespace V;
using namespace V::ZADO;

// Finds the function op around a block. The direct parent is tested first because
// `getParentOfType` starts one level further up and would miss a block that sits directly in the
// function body. A null block, or one attached to no op, gives a null op, so callers have to test
// the result.
LIT::FnOp V::ZADO::getEnclosingFnOp(mlir::Block *block) {
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  if (!parent)
    return {};
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(parent))
    return fn;
  return parent->getParentOfType<LIT::FnOp>();
}

// A null `value` asks for a bare return, whose register operand is made up here from the
// function's type. The builder must stand inside a function, which only the assertion checks. The
// result is the `ReturnOp`, or the `EndFnOp` placed after it when `endFn` is set.
mlir::Operation *V::ZADO::emitFnReturnSequence(mlir::ImplicitLocOpBuilder &b,
                                               mlir::Value value, bool endFn) {
  LIT::FnOp fn = getEnclosingFnOp(b.getInsertionBlock());
  assert(fn && "a return outside a function");
  FuncType funcType = fn.getFuncTypeGenerator().getFuncType();
  mlir::MLIRContext *context = b.getContext();
  if (value) {
    llvm::ArrayRef<mlir::Type> results = fn.getFunctionType().getResults();
    // Only the type is changed here; conversions between types have to be done before this call.
    if (!results.empty() && value.getType() != results.front())
      value = RebindOp::create(b, results.front(), value);
  } else {
    mlir::Attribute none = NoneAttr::get(context);
    bool stored = false;
    // Example: a raising function with a by-reference `None` result stores `None` in its slot and
    // then returns the scalar 0. The same function without `Throws` stores `None` and returns that
    // constant too, since `value` already holds it.
    if (funcType.hasByRefResult() &&
        llvm::isa<NoneType>(fn.getResultType())) {
      value = ParamConstantOp::create(b, llvm::cast<mlir::TypedAttr>(none));
      // The by-reference result slot is the last argument of the entry block; the other return
      // paths below rely on the same position.
      createRefStore(b, b.getLoc(), value,
                     fn.getBodyRegion().front().getArguments().back());
      stored = true;
    }
    // `Throws` is tested first because the register result of a raising function is its raised
    // flag, even when `None` was just stored in the slot. Any other by-reference result must have
    // been written before this point.
    if (funcType.hasFlag(FuncTypeFlags::Throws))
      value = ParamConstantOp::create(b, SIMDAttr::getScalar(context, 0));
    else if (!stored)
      value = ParamConstantOp::create(b, llvm::cast<mlir::TypedAttr>(none));
  }
  // Arguments handed over for destruction are gone on every way out.
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  mlir::Block &entry = fn.getBodyRegion().front();
  // The index test keeps `getArgument` in range should the convention list be longer than the
  // entry block's argument list.
  for (auto [index, convention] : llvm::enumerate(conventions))
    if (convention == uint32_t(ArgConvention::deinit_mem) &&
        index < entry.getNumArguments())
      LIT::OwnershipMarkDestroyedOp::create(b, entry.getArgument(index));
  mlir::Operation *ret = createOperation<LIT::ReturnOp>(b, b.getLoc(), value);
  if (!endFn)
    return ret;
  return LIT::EndFnOp::create(b, /*unresolved=*/false);
}

// Adds the named result to the return sequence: with no `value`, a function that names its result
// and returns it in a register has that variable loaded first. Null comes back when the load
// fails, and then no part of the return sequence has been emitted.
mlir::Operation *ExprEmitter::emitReturnFromFn(mlir::Location loc,
                                               mlir::Value value, bool endFn) {
  mlir::ImplicitLocOpBuilder b(loc, builder);
  if (value)
    return emitFnReturnSequence(b, value, endFn);
  LIT::FnOp fn = getEnclosingFnOp(builder.getInsertionBlock());
  mlir::StringAttr namedResult = fn ? fn.getNamedResultAttr() : nullptr;
  // A named result that is returned by reference is not loaded, because the bare return sequence
  // expects it to be in its slot already.
  if (namedResult && !fn.getFuncTypeGenerator().getFuncType().hasByRefResult()) {
    // The named result is an ordinary variable of the body: its current
    // value is what the function returns.
    DeclNode *fnDecl = findEnclosingFnDecl(owner);
    UValue result;
    if (fnDecl)
      for (DeclNode *member : fnDecl->lookupMember(namedResult))
        if (member->getSSAValue() &&
            member->getSSAValueKind() == UValue::MutableMemory) {
          // The member was found as `MutableMemory` but is passed on as `OwnedMemory`, so the load
          // sees a value that belongs to the return. The first member that has such storage wins.
          result = UValue::ssa(UValue::OwnedMemory, member->getSSAValue());
          break;
        }
    llvm::SMLoc at = fnDecl ? fnDecl->getLoc() : llvm::SMLoc();
    SyntheticExpr site(result, {at, at});
    mlir::Value loaded =
        loadIntoRegister(result, &site, ExprContextKind::InReturnValue);
    if (!loaded)
      return nullptr;
    return emitFnReturnSequence(b, loaded, endFn);
  }
  return emitFnReturnSequence(b, {}, endFn);
}

//===----------------------------------------------------------------------===//
// The return statement
//===----------------------------------------------------------------------===//

/// Reports the first way the reference \p actual differs from the declared
/// reference result \p declared.
static void reportIncompatibleReference(ParserSession &session,
                                        const ASTNode *operand,
                                        LIT::RefType actual,
                                        LIT::RefType declared) {
  std::string message = "cannot return reference with incompatible ";
  auto print = [&](mlir::TypedAttr value) {
    return printParamValueToString(value, &session);
  };
  // The tests run from the narrowest difference to the widest. Identical origins leave the address
  // space to blame; origins that match only once their casts are stripped differ in mutability;
  // anything else is a different origin. When both origin and address space differ, only the
  // origin is named.
  if (actual.getOrigin() == declared.getOrigin()) {
    message += "address space: " + print(actual.getAddressSpace()) + " vs " +
               print(declared.getAddressSpace());
  } else if (LIT::stripOriginCasts(actual.getOrigin()) ==
             LIT::stripOriginCasts(declared.getOrigin())) {
    message += "origin mutability: " + print(actual.getOriginMutability()) +
               " vs " + print(declared.getOriginMutability());
  } else {
    message += "origin: '" +
               printOriginToString(actual.getOrigin(), &session) + "' vs '" +
               printOriginToString(declared.getOrigin(), &session) + "'";
  }
  session.emitError(operand->getLoc(), message);
}

/// A function returning a reference binds the operand's memory as its
/// result; the value itself is not copied.
static void emitReferenceReturn(ExprEmitter &emitter, const ASTNode *operand,
                                mlir::Type declared, llvm::SMLoc keyword) {
  constexpr ExprContextKind context = ExprContextKind::InReturnValue;
  UValue value = emitter.emitExprAndMaterialize(
      operand, context, getDesugaredFirstParam(declared));
  if (!value)
    return;
  // The declared type is compared with the type of the operand's memory reference, not with the
  // type of the value stored there.
  mlir::Value reference = emitter.getMemoryOrigin(value, operand, context);
  if (!reference)
    return;
  ParserSession &session = emitter.getSession();
  mlir::Type actual = stripSugarFromParamType(reference.getType(), false);
  // Either test is enough: equivalent types pass at once, and others pass if the parameter
  // conversion rules allow it. No conversion is emitted here; a remaining type difference is
  // settled by a rebind before the store or in the return sequence.
  if (!typesAreEquivalent(actual, declared) &&
      !canImplicitlyConvertParam(actual, declared, session)) {
    auto actualRef = llvm::dyn_cast<LIT::RefType>(actual);
    auto declaredRef = llvm::dyn_cast<LIT::RefType>(
        stripSugarFromParamType(declared, false));
    if (actualRef && declaredRef)
      reportIncompatibleReference(session, operand, actualRef, declaredRef);
    else
      session.emitError(operand->getLoc(),
                        "cannot return reference with incompatible type");
    return;
  }
  // A raising function hands its reference over in the result slot; its
  // register result says whether it raised.
  LIT::FnOp fn = getEnclosingFnOp(emitter.getBuilder().getInsertionBlock());
  if (fn && fn.getFuncTypeGenerator().getFuncType().hasByRefResult()) {
    mlir::Location loc = emitter.getLoc(keyword);
    mlir::Value slot = fn.getBodyRegion().front().getArguments().back();
    mlir::Type slotElement =
        llvm::cast<LIT::RefType>(slot.getType()).getElementType();
    // The slot is itself a reference, so its element type is the type the stored reference must
    // have.
    if (reference.getType() != slotElement)
      reference = emitter.rebindValue(reference, slotElement, keyword);
    if (!reference)
      return;
    createRefStore(emitter.getBuilder(), loc, reference, slot);
    // The return is bare because the reference already sits in the slot. Passing it as the value
    // would put it in the register result, which carries the raised flag.
    emitter.emitReturnFromFn(loc, {}, /*endFn=*/false);
    return;
  }
  emitter.emitReturnFromFn(emitter.getLoc(keyword), reference,
                           /*endFn=*/false);
}

/// True when `reference` is storage the function owns outright: one of its
/// own `var` or implicit locals, or an argument it received as owned.
static bool isOwnedLocalStorage(mlir::Value reference, LIT::FnOp fn) {
  // Comparing the enclosing function keeps out a variable that belongs to another function, such
  // as one around a nested function.
  if (auto decl = reference.getDefiningOp<LIT::VarDeclOp>())
    return (decl.getKind() == LIT::VarDeclKind::var ||
            decl.getKind() == LIT::VarDeclKind::imp) &&
           getEnclosingFnOp(decl->getBlock()) == fn;
  // Arguments of inner blocks are not function arguments, so only those of the entry block go on
  // to the convention test.
  auto argument = llvm::dyn_cast<mlir::BlockArgument>(reference);
  if (!argument || argument.getOwner() != &fn.getBodyRegion().front())
    return false;
  llvm::ArrayRef<uint32_t> conventions =
      fn.getFuncTypeGenerator().getFuncType().getArgConventions();
  // An argument beyond the convention list is not treated as owned: with two conventions, argument
  // 2 gives false without reading the list.
  return argument.getArgNumber() < conventions.size() &&
         conventions[argument.getArgNumber()] ==
             uint32_t(ArgConvention::owned_in_mem);
}

/// Emits a return operand into `dest`. A local named by a return is not used
/// again on this path: it is delivered as a dying value.
static UValue emitReturnOperand(ExprEmitter &emitter, const ASTNode *operand,
                                LIT::FnOp fn, LValue &dest) {
  // Parentheses do not matter, so `return (x)` is handled like `return x`. Any operand that is not
  // a plain name, such as a call, is emitted straight into `dest`.
  const ASTNode *name = stripParens(operand);
  if (name->getKind() != ExprKind::DeclRef)
    return emitter.emitExprIntoDest(operand, dest);
  // The name is emitted without `dest` so that its storage can be examined before choosing between
  // a dying value and an ordinary delivery.
  UValue value = emitter.emitExpr(name, dest.getContext());
  if (!value) {
    // `dest` has not been given to any emit call on this path, so it is finalized by hand.
    dest.finalize(emitter);
    return {};
  }
  // Values that are not in memory, or are already owned, leave `reference` null and take the
  // ordinary delivery below.
  mlir::Value reference =
      value.isMemory() && !value.isOwned() ? value.getMemoryValueOrNull()
                                           : mlir::Value();
  if (reference && isOwnedLocalStorage(reference, fn))
    return emitter.emitDyingValue(value, name, dest);
  return emitter.emitIntoDest(value, name, dest);
}

mlir::LogicalResult V::ZADO::emitReturnStatement(mlir::OpBuilder &builder,
                                                 DeclNode *scope,
                                                 const ASTNode *operand,
                                                 llvm::SMLoc keyword) {
  constexpr ExprContextKind context = ExprContextKind::InReturnValue;
  ParserSession &session = scope->getSession();
  ExprEmitter emitter(scope, builder);
  mlir::Location loc = emitter.getLoc(keyword);
  LIT::FnOp fn = getEnclosingFnOp(builder.getInsertionBlock());
  if (!fn)
    return mlir::failure();
  FuncType funcType = fn.getFuncTypeGenerator().getFuncType();
  // This literal stands in for a missing operand. Its address also marks a bare return in the test
  // further down, so it has to outlive the whole lowering.
  SimpleLiteralExpr none(ExprKind::NoneLiteral, keyword);
  if (!operand) {
    // A bare return with a named result must leave before the `None` literal is substituted, or
    // `None` would be returned in place of the variable.
    if (fn.getNamedResultAttr())
      return mlir::success(emitter.emitReturnFromFn(loc, {}, false));
    // From here a bare return is lowered as `return None`, so whether it fits a result type other
    // than `None` is decided by the ordinary conversion.
    operand = &none;
  }

  mlir::Type declared = fn.getResultType();
  // If the result type itself failed to check, no expected type is given, so the operand is not
  // measured against the error type.
  mlir::Type expected =
      declared == session.getTypeCheckErrorType() ? mlir::Type() : declared;
  // This comes before the by-reference paths because a raising function can return a reference
  // through its slot, which needs the reference itself stored and not the value behind it.
  if (funcType.hasFlag(FuncTypeFlags::RefResult)) {
    emitReferenceReturn(emitter, operand, declared, keyword);
    return mlir::success();
  }

  // A bare return of a function whose by-reference result is `None` stores
  // `None` in the return sequence itself.
  if (operand == &none && funcType.hasByRefResult() &&
      llvm::isa<NoneType>(declared))
    return mlir::success(emitter.emitReturnFromFn(loc, {}, false));
  if (funcType.hasByRefResult()) {
    mlir::Value slot = fn.getBodyRegion().front().getArguments().back();
    LValue dest =
        LValue::place(UValue::ssa(UValue::MutableMemory, slot), context);
    // The operand is written directly into the caller's slot, and the bare return after it must
    // not be emitted if that write failed.
    if (!emitReturnOperand(emitter, operand, fn, dest))
      return mlir::failure();
    emitter.emitReturnFromFn(loc, {}, false);
    return mlir::success();
  }
  LValue dest = LValue::forType(expected, context);
  UValue value = emitter.convertToType(
      emitReturnOperand(emitter, operand, fn, dest), operand, context,
      expected);
  if (!value)
    return mlir::failure();
  llvm::ArrayRef<mlir::Type> results = fn.getFunctionType().getResults();
  // The value may still be in memory after conversion, while the return sequence needs a register
  // value of the function's first result type.
  mlir::Value loaded = emitter.loadIntoRegister(
      value, operand, context, results.empty() ? mlir::Type() : results[0]);
  if (!loaded)
    return mlir::failure();
  emitter.emitReturnFromFn(loc, loaded, false);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// The assert statement
//===----------------------------------------------------------------------===//

mlir::LogicalResult V::ZADO::emitAssertStatement(mlir::OpBuilder &builder,
                                                 DeclNode *scope,
                                                 const ASTNode *condition,
                                                 const ASTNode *message,
                                                 llvm::SMLoc keyword) {
  constexpr ExprContextKind context = ExprContextKind::InExpressionStatement;
  ParserSession &session = scope->getSession();
  // An assertion becomes a call to the library's `debug_assert`. The lookup comes first, so
  // nothing is emitted for the operands when it finds no candidate.
  llvm::SmallVector<DeclNode *, 4> candidates = session.lookupBuiltinFunctionIn(
      "std.builtin.debug_assert", "debug_assert", keyword);
  if (candidates.empty())
    return mlir::failure();
  ExprEmitter emitter(scope, builder);
  llvm::SmallVector<std::pair<UValue, const ASTNode *>, 2> arguments;
  // The condition is emitted before the message, and a missing message adds no argument: `assert
  // x` calls with one argument, `assert x, m` with two. Overload resolution then picks the
  // candidate.
  for (const ASTNode *argument : {condition, message}) {
    if (!argument)
      continue;
    UValue value = emitter.emitExpr(argument, context);
    if (!value)
      return mlir::failure();
    arguments.emplace_back(std::move(value), argument);
  }
  auto set = llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(session.getContext(), "debug_assert"), candidates,
      scope, condition);
  CallOperands operands(CallKind::DirectCall, condition, LValue(context),
                        arguments);
  return mlir::success(!emitOverloadedCall(*set, operands, emitter).isEmpty());
}
