//===- CheckedCalls.cpp - From a resolved callee to a call ----------------===//
//
// The run-time road of a call: bind the operands, pass each by its
// convention while recording the memory it reaches, bind the callee's
// implicit origins to what was passed, create the call, store `mut`
// temporaries back and shape the result. The compile-time road is taken
// where no IR can be written, and for builtins over constants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CheckedCalls.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/ArgumentOrigins.h"
#include "ZADO/frontend/calls/ArgumentPassing.h"
#include "ZADO/frontend/calls/AsyncCalls.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/OperationInsertion.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

static mlir::TypedAttr desugar(mlir::TypedAttr value) {
  return stripSugarAttr(value, /*aliasesOnly=*/false);
}

/// The `lit.fn` a constant callee names, through `rebind` and sugar.
static LIT::FnOp getConstantCalleeFn(ParserSession &session,
                                     const UValue &callee) {
  if (!callee.is(UValue::Param))
    return {};
  mlir::TypedAttr attr = desugar(callee.getAttr());
  while (auto op = llvm::dyn_cast<ParamOperatorAttr>(attr)) {
    if (op.getOpcode() != POC::rebind || op.getOperands().size() != 1)
      break;
    attr = desugar(op.getOperands().front());
  }
  auto constant = llvm::dyn_cast<SymbolConstantAttr>(attr);
  if (!constant)
    return {};
  return llvm::dyn_cast_or_null<LIT::FnOp>(
      findDeclOpForSymbol(session, constant.getSymbol()));
}

/// Whether \p type can be the result of a call evaluated at compile time:
/// every origin it reaches lives independently of any run-time frame. The
/// walk skips what the session already found to reach no origin: most
/// results (an Int, a literal) reach none, and each builtin call asked
/// again of the same type.
static bool hasComptimeResultOrigins(ParserSession &session, mlir::Type type) {
  for (mlir::TypedAttr origin :
       LIT::collectReachableAttrs(session.originFreeElements, {type})) {
    mlir::TypedAttr base = LIT::stripOriginCasts(desugar(origin));
    while (auto field = llvm::dyn_cast<LIT::OriginFieldAttr>(base))
      base = LIT::stripOriginCasts(desugar(field.getBase()));
    if (!llvm::isa<LIT::StaticOriginAttr, LIT::AnyOriginAttr, ParamDeclRefAttr,
                   LIT::ImplicitOriginRefAttr, LIT::IndirectOriginAttr>(base))
      return false;
  }
  return true;
}

/// Whether the call must be evaluated at compile time.
static bool takesComptimePath(ExprEmitter &emitter, const UValue &callee,
                              FuncType funcType,
                              const BoundCallArguments &bound) {
  if (!emitter.hasIRBuilder())
    return true;
  if (!callee.is(UValue::Param))
    return false;
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    bool isResultSlot =
        index + 1 == bound.arguments.size() &&
        conventions[index] == uint32_t(ArgConvention::byref_result);
    if (!isResultSlot && !argument.value.is(UValue::Param))
      return false;
  }
  LIT::FnOp fn = getConstantCalleeFn(emitter.getSession(), callee);
  if (!fn || fn.getInlineLevel() != InlineLevel::always_inline_builtin)
    return false;
  return hasComptimeResultOrigins(emitter.getSession(),
                                  LIT::getFnResultType(funcType));
}

/// Reports the first constant argument that a run-time call would have to
/// copy although its type cannot be copied implicitly.
static bool checkComptimeMaterialization(ExprEmitter &emitter,
                                         const CallOperands &operands,
                                         FuncType funcType,
                                         const BoundCallArguments &bound) {
  ParserSession &session = emitter.getSession();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  bool any = false;
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    uint32_t convention = conventions[index];
    if (convention == uint32_t(ArgConvention::byref_result) ||
        convention == uint32_t(ArgConvention::byref_error))
      continue;
    if (!argument.value.is(UValue::Param))
      return true;
    any = true;
  }
  if (!any || isNoneType(LIT::getFnResultType(funcType)))
    return true;
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    if (!argument.value || bound.fromDefault.test(index))
      continue;
    mlir::Type type = argument.value.getTypeInfo();
    if (conformsToImplicitlyCopyable(type, argument.node->getLoc(), session))
      continue;
    // A function converted to a function type: its materialisation says
    // why it cannot be passed at run time.
    if (isFunctionAsFunctionTypeValue(argument.value.getAttr(), session))
      continue;
    ParserDiagnostic diagnostic = session.emitError(
        argument.node->getLoc(), "cannot materialize comptime value of type ");
    diagnostic.appendType(type)
        << " to runtime because it is not 'ImplicitlyCopyable'"
        << argument.node->getSourceRange();
    LocRange range = operands.node->getSourceRange();
    diagnostic.attachNote(operands.getLoc())
        << "use 'comptime' to evaluate the entire call at 'comptime' and "
           "materialize its result";
    diagnostic.addFixIt(FixIt::createTextInsertion(range.getBegin(),
                                                   "comptime("));
    diagnostic.addFixIt(
        FixIt::createPostTokenInsertion(range.getEnd(), ")", session));
    return false;
  }
  return true;
}

/// Whether input \p index binds one of the callee's implicit origins.
static bool isImplicitOriginInput(uint32_t convention, mlir::Type input) {
  if (!LIT::lendsMemory(convention))
    return false;
  auto ref = llvm::dyn_cast<LIT::RefType>(input);
  if (!ref)
    return false;
  mlir::TypedAttr origin = ref.getOrigin();
  if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
    origin = cast.getOperand();
  return llvm::isa<LIT::ImplicitOriginRefAttr>(origin);
}

/// The builtin signature of \p funcType with \p origins bound; binding
/// cannot fail once the arguments are bound. The signature is a function of
/// the uniqued function type and origins alone: the session keeps it.
static mlir::FunctionType
matchSignature(ParserSession &session, mlir::Location loc, FuncType funcType,
               llvm::ArrayRef<mlir::TypedAttr> origins) {
  llvm::SmallString<64> key;
  auto add = [&](const void *pointer) { appendKeyPointer(key, pointer); };
  add(funcType.getAsOpaquePointer());
  for (mlir::TypedAttr origin : origins)
    add(origin.getAsOpaquePointer());
  auto [it, inserted] =
      session.boundCallSignatures.try_emplace(key, mlir::FunctionType());
  if (!inserted)
    return it->second;
  mlir::FunctionType bound =
      LIT::matchCalleeSignature(funcType, origins, [&] {
        llvm::report_fatal_error("internal error: a bound call's implicit "
                                 "origins do not fit its callee");
        return mlir::emitError(loc);
      });
  session.boundCallSignatures[key] = bound;
  return bound;
}

/// Warns about `__del__` called explicitly on a value the caller keeps.
static void warnExplicitDestructorCall(ParserSession &session,
                                       const UValue &callee,
                                       const CallOperands &operands) {
  // The callee is looked up only for a call that could be one.
  if (operands.operands.size() != 1)
    return;
  const CallOperand &operand = operands.operands.front();
  if (operand.value.isOwned())
    return;
  LIT::FnOp fn = getConstantCalleeFn(session, callee);
  if (!fn || fn.getSpecialFnKindValue() != 5)
    return;
  session.emitWarning(operands.getLoc(),
                      "explicit call to '__del__' destroys a copy of the "
                      "value; consider removing this call")
      << operand.node->getSourceRange();
}

namespace {

/// The state of one run-time call emission.
class RuntimeCall {
public:
  RuntimeCall(CallContext &call, CallOperands &operands,
              const BoundCallArguments &bound)
      : call(call), emitter(call.emitter), operands(operands), bound(bound),
        funcType(llvm::cast<FuncTypeGeneratorType>(call.calleeType)
                     .getFuncType()) {}

  UValue emit(llvm::ArrayRef<mlir::Type> sugaredTypes);

private:
  bool passArguments(ArgumentOriginTracker &tracker);
  mlir::Operation *createCall(bool touchesLocalOrigins);
  void performWritebacks();
  UValue shapeResult(mlir::Operation *op,
                     llvm::ArrayRef<mlir::Type> sugaredTypes);

  CallContext &call;
  ExprEmitter &emitter;
  CallOperands &operands;
  const BoundCallArguments &bound;
  FuncType funcType;
  llvm::SmallVector<mlir::Value, 4> passed;
  llvm::SmallVector<mlir::TypedAttr, 2> implicitOrigins;
};

} // namespace

bool RuntimeCall::passArguments(ArgumentOriginTracker &tracker) {
  mlir::MLIRContext *context = emitter.getContext();
  llvm::ArrayRef<mlir::Type> inputs = funcType.getInputs();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  bool isAsync = funcType.hasFlag(FuncTypeFlags::Async);
  uint64_t numOrigins = LIT::getFuncTypeNumImplicitOriginDecls(funcType);
  for (auto [index, input] : llvm::enumerate(inputs)) {
    uint32_t convention = conventions[index];
    mlir::Type type = input;
    bool bindsOrigin = isImplicitOriginInput(convention, input);
    bool isSlot = convention == uint32_t(ArgConvention::byref_result) ||
                  convention == uint32_t(ArgConvention::byref_error);
    if (isSlot && isAsync) {
      // The coroutine makes its own slots.
      implicitOrigins.push_back(LIT::OriginUnionAttr::getNormalized(
          {}, LIT::OriginType::get(context, false)));
      continue;
    }
    if (isSlot) {
      // The slot's type is the input with the origins bound so far; those
      // still open may be anything.
      size_t known = implicitOrigins.size();
      while (implicitOrigins.size() < numOrigins)
        implicitOrigins.push_back(
            LIT::AnyOriginAttr::getWithMutability(context, true));
      type = matchSignature(emitter.getSession(), call.loc, funcType,
                            implicitOrigins)
                 .getInputs()[index];
      implicitOrigins.truncate(known);
    }
    const BoundArgument &argument = bound.arguments[index];
    mlir::Value value =
        prepareCallArgument(call, argument.value, argument.node,
                            bound.fromDefault.test(index), convention, type);
    if (!value)
      return false;
    if (bindsOrigin)
      if (auto ref = llvm::dyn_cast<LIT::RefType>(value.getType()))
        implicitOrigins.push_back(ref.getOrigin());
    // Only a `*args` list or pack has an element convention.
    uint32_t elementConvention = funcType.getVariadicConvention(index);
    bool readsElements =
        elementConvention == uint32_t(ArgConvention::read) ||
        elementConvention == uint32_t(ArgConvention::read_mem);
    tracker.recordArgument(index, value, convention, readsElements);
    passed.push_back(value);
    if (!isSlot)
      call.passedTypes.push_back(value.getType());
  }
  return true;
}

mlir::Operation *RuntimeCall::createCall(bool touchesLocalOrigins) {
  mlir::OpBuilder &builder = emitter.getBuilder();
  ParserSession &session = emitter.getSession();
  mlir::FunctionType matched = matchSignature(session, call.loc, funcType,
                                              implicitOrigins);
  for (auto [index, input] : llvm::enumerate(matched.getInputs()))
    if (index < passed.size() && passed[index].getType() != input)
      passed[index] = emitter.rebindValue(passed[index], input,
                                          operands.getLoc());
  bool isAsync = funcType.hasFlag(FuncTypeFlags::Async);
  // A call that reaches no memory of the caller's frame may be a tail call:
  // `tail` tells LLVM so (it may then turn recursion into a loop), where
  // `notail` would forbid it.
  TailKind tail = touchesLocalOrigins ? TailKind::none : TailKind::tail;
  if (call.callee.is(UValue::Param)) {
    // Calling an async function starts it: the result is its coroutine.
    if (isAsync)
      return LIT::AsyncCallOp::create(builder, call.loc, call.callee.getAttr(),
                                      implicitOrigins, passed);
    return createOperation<LIT::CallOp>(builder, call.loc, matched.getResults(),
                                        call.callee.getAttr(), implicitOrigins,
                                        passed, tail);
  }
  if (isAsync) {
    session.emitError(operands.getLoc(),
                      "TODO: indirect calls to async functions not yet "
                      "supported");
    return nullptr;
  }
  mlir::Value callee = emitter.loadIntoRegister(call.callee, operands.node,
                                                ExprContextKind::InCallee);
  if (!callee)
    return nullptr;
  return LIT::CallIndirectOp::create(builder, call.loc, matched.getResults(),
                                     callee, implicitOrigins, passed, tail);
}

void RuntimeCall::performWritebacks() {
  while (!call.writebacks.empty()) {
    PendingWriteback writeback = call.writebacks.pop_back_val();
    emitter.storeIntoLValue(
        UValue::ssa(UValue::OwnedMemory, writeback.temporary), operands.node,
        writeback.source, writeback.context);
  }
}

UValue RuntimeCall::shapeResult(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Type> sugaredTypes) {
  ParserSession &session = emitter.getSession();
  UValue result;
  if (funcType.hasByRefResult())
    result = UValue::ssa(UValue::OwnedMemory, passed.back());
  else if (op->getNumResults())
    result = UValue::ssa(UValue::OwnedRegister, op->getResult(0));
  else
    result = UValue::param(
        llvm::dyn_cast_or_null<mlir::TypedAttr>(session.getNoneAttr()));
  if (!result)
    return {};
  if (funcType.hasFlag(FuncTypeFlags::RefResult)) {
    mlir::Value reference = emitter.loadIntoRegister(result, operands.node,
                                                     ExprContextKind::InCallee);
    if (!reference)
      return {};
    result = UValue::fromSSAValue(reference);
  }
  mlir::Type type = result.getTypeInfo();
  if (!isSugaredParamType(type))
    for (mlir::Type sugared : sugaredTypes)
      if (getDesugaredType(sugared) == getDesugaredType(type)) {
        // A result in memory keeps its reference; the element is re-typed.
        mlir::Type retyped = sugared;
        if (result.isMemory())
          retyped = llvm::cast<LIT::RefType>(result.getMLIRType())
                        .withElementType(sugared);
        result = emitter.rebindUValue(result, operands.node, retyped);
        break;
      }
  if (!result)
    return {};
  return emitter.materializeValueCopy(result, operands.node, operands.dest);
}

UValue RuntimeCall::emit(llvm::ArrayRef<mlir::Type> sugaredTypes) {
  if (!checkComptimeMaterialization(emitter, operands, funcType, bound))
    return {};
  ArgumentOriginTracker tracker(
      emitter, call.callee, operands.kind, operands.node, bound.arguments,
      LIT::isFuncTypeNestedOriginExclusivityCheckingDisabled(funcType));
  if (mlir::TypedAttr captures = LIT::getFuncTypeCaptureOrigins(funcType)) {
    for (mlir::TypedAttr origin : LIT::collectReachableAttrs(
             emitter.getSession().originFreeElements, {}, {captures}))
      tracker.recordOrigin({}, 0, std::nullopt, origin, origin.getType());
  }
  if (!passArguments(tracker))
    return {};
  mlir::Operation *op = createCall(tracker.touchesLocalOrigins());
  if (!op)
    return {};
  if (llvm::isa<LIT::CallOp>(op))
    warnExplicitDestructorCall(emitter.getSession(), call.callee, operands);
  // What the call only pointed into lives until it returns, before a
  // writeback takes a `mut` temporary (an element of a `mut` list) back.
  for (mlir::Value storage : call.keptAlive)
    LIT::OwnershipUseOp::create(emitter.getBuilder(), call.loc, storage);
  for (mlir::Value owned : call.consumedByCall)
    LIT::OwnershipMarkConsumedOp::create(emitter.getBuilder(), call.loc, owned);
  performWritebacks();
  // A capturing function reads what it captured when it is called, or
  // when the callee it is bound to as a parameter runs. Without any
  // capturing function value there is nothing to look for.
  DeclResolver &resolver = emitter.getSession().getDeclResolver();
  if (call.callee.is(UValue::Param) && call.callee.getAttr() &&
      resolver.hasCapturedStorage()) {
    llvm::SetVector<mlir::Value> reached;
    mlir::AttrTypeWalker walker;
    walker.addWalk([&](ParamDeclRefAttr ref) {
      for (mlir::Value storage :
           resolver.getCapturedStorage(emitter.getOwner(), ref))
        reached.insert(storage);
    });
    walker.walk(call.callee.getAttr());
    for (mlir::Value storage : reached)
      LIT::OwnershipUseOp::create(emitter.getBuilder(), call.loc, storage);
  }
  if (llvm::isa<LIT::AsyncCallOp>(op))
    return emitCoroutineResult(
        emitter, op, operands.node,
        llvm::cast<GeneratorType>(stripSugarFromParamType(
            call.callee.getTypeInfo(), /*aliasesOnly=*/false)),
        operands.dest);
  return shapeResult(op, sugaredTypes);
}

//===----------------------------------------------------------------------===//
// Errors of another type than the context's
//===----------------------------------------------------------------------===//

/// The error slot of the context when a call raising \p funcType's error
/// must be wrapped in a try of its own: the context raises another error
/// type that the callee's converts to. Null otherwise (the same type, or
/// one that does not convert, which passing the error slot reports).
static mlir::Value getConvertingErrorSlot(ExprEmitter &emitter,
                                          FuncType funcType,
                                          const ASTNode *node) {
  if (!emitter.hasIRBuilder() || !funcType.hasFlag(FuncTypeFlags::Throws))
    return {};
  mlir::Value slot =
      getCurrentErrorSlot(emitter.getBuilder().getInsertionBlock());
  mlir::Type calleeError = LIT::getFnErrorType(funcType);
  if (!slot || !calleeError)
    return {};
  mlir::Type slotError = llvm::cast<LIT::RefType>(slot.getType()).getElementType();
  if (llvm::isa<LIT::UnresolvedType>(slotError) ||
      typesAreEquivalent(slotError, calleeError) ||
      llvm::isa<NeverType>(
          stripSugarFromParamType(calleeError, /*aliasesOnly=*/false)))
    return {};
  // An error type tied to the callee's implicit origins has no meaning
  // outside the call.
  bool tied = false;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](LIT::ImplicitOriginRefAttr) {
    tied = true;
    return mlir::WalkResult::interrupt();
  });
  walker.walk(calleeError);
  if (tied)
    return {};
  ParserSession &session = emitter.getSession();
  UValue placeholder =
      UValue::param(UnboundAttr::get(session.getContext(), calleeError));
  if (!ArgumentBinder::bindArgument(placeholder, node, slotError,
                                    emitter.getOwner(), session))
    return {};
  return slot;
}

/// The call inside a try whose error variable has the callee's error type;
/// its handler converts the error into the context's slot \p outerSlot and
/// raises it. The call's result is carried out of the try in a variable.
static UValue emitTryWrappedCall(ExprEmitter &emitter, const UValue &callee,
                                 CallOperands &operands, FuncType funcType,
                                 mlir::Value outerSlot) {
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location loc = emitter.getNodeLoc(operands.node);
  mlir::Type calleeError = LIT::getFnErrorType(funcType);
  mlir::Operation *errorVar = emitter.emitVarDecl(
      "__call_error_tmp__", calleeError, loc, VarDeclKind::synth);
  if (!errorVar)
    return {};
  mlir::Value error = errorVar->getResult(0);
  auto tryOp = llvm::cast<LIT::TryOp>(createTry(builder, loc, error, false));
  mlir::Block &body = tryOp.getTryRegion().emplaceBlock();
  mlir::OpBuilder::InsertPoint after(builder.getBlock(),
                                     std::next(tryOp->getIterator()));

  builder.setInsertionPointToEnd(&body);
  UValue result = emitCheckedCall(emitter, callee, operands);
  // The value leaves the try through a variable declared before it.
  if (result && result.isMemory()) {
    mlir::Operation *decl = result.getMemoryValueOrNull().getDefiningOp();
    if (decl && tryOp->isProperAncestor(decl) && isVarDecl(decl))
      decl->moveBefore(tryOp);
  } else if (result && result.getSSAValueOrNull()) {
    mlir::Operation *carrier = nullptr;
    {
      mlir::OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPoint(tryOp);
      carrier = emitter.emitVarDecl("__call_result_tmp__",
                                    result.getSSAValueOrNull().getType(), loc,
                                    VarDeclKind::synth);
    }
    if (!carrier)
      return {};
    createRefStore(builder, loc, result.getSSAValueOrNull(),
                   carrier->getResult(0));
    result = UValue::ssa(UValue::OwnedMemory, carrier->getResult(0));
  }
  createTryYield(builder, loc);

  builder.setInsertionPointToEnd(&tryOp.getExceptRegion().emplaceBlock());
  LIT::OwnershipUseOp::create(builder, loc, error);
  bool passed = succeeded(passErrorOn(emitter, error, outerSlot, operands.node));
  createRaise(builder, loc);
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&tryOp.getElseRegion().emplaceBlock());
  createTryYield(builder, loc);
  builder.setInsertionPointToEnd(&tryOp.getFinallyRegions().front().emplaceBlock());
  createTryYield(builder, loc);
  builder.restoreInsertionPoint(after);
  if (!passed)
    return {};
  return result;
}

/// Whether each of \p operands is bound as it came, a compile-time value
/// taken by position with no default beside it: binding converted nothing,
/// so called nothing on the way.
static bool bindsOperandsAsGiven(const CallOperands &operands,
                                 const BoundCallArguments &bound,
                                 FuncType funcType) {
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  size_t index = 0;
  for (auto [input, argument] : llvm::enumerate(bound.arguments)) {
    if (conventions[input] == uint32_t(ArgConvention::byref_result))
      continue;
    if (bound.fromDefault.test(input) || index >= operands.operands.size())
      return false;
    const CallOperand &operand = operands.operands[index++];
    if (operand.keyword || !operand.value.is(UValue::Param) ||
        !argument.value.is(UValue::Param) ||
        argument.value.getAttr() != operand.value.getAttr())
      return false;
  }
  return index == operands.operands.size();
}

UValue V::ZADO::emitCheckedCall(ExprEmitter &emitter, const UValue &callee,
                                CallOperands &operands) {
  ParserSession &session = emitter.getSession();
  mlir::TypedAttr *constructionValue =
      std::exchange(session.constructionValue, nullptr);
  CallContext call{emitter, operands.node, emitter.getNodeLoc(operands.node),
                   {}, callee, {}, &operands.dest};
  // However the call ends, its destination is ended and writebacks that a
  // failure left are dropped.
  llvm::scope_exit finish([&] {
    operands.dest.finalize(emitter);
    call.writebacks.clear();
  });

  mlir::Type calleeType =
      stripSugarFromParamType(callee.getTypeInfo(), /*aliasesOnly=*/false);
  if (!llvm::isa_and_nonnull<FuncTypeGeneratorType>(calleeType) &&
      GeneratorType::isFuncLiteralGenerator(calleeType)) {
    call.callee = UValue::param(
        llvm::cast<GeneratorType>(calleeType).getFuncLiteralSymbolConstant());
    calleeType = call.callee.getTypeInfo();
  }
  if (!llvm::isa_and_nonnull<FuncTypeGeneratorType>(calleeType)) {
    session.emitError(operands.getLoc(),
                      "internal error: the callee of this call is not a "
                      "function")
        << operands.node->getSourceRange();
    return {};
  }
  if (call.callee.getTypeInfo() != calleeType) {
    call.callee = call.callee.is(UValue::Param)
                      ? UValue::param(
                            rebindToType(call.callee.getAttr(), calleeType))
                      : emitter.convertToType(call.callee, operands.node,
                                              ExprContextKind::InCallee,
                                              calleeType);
    if (!call.callee)
      return {};
  }
  call.calleeType = calleeType;
  FuncType funcType = llvm::cast<FuncTypeGeneratorType>(calleeType).getFuncType();
  if (mlir::Value outerSlot =
          getConvertingErrorSlot(emitter, funcType, operands.node)) {
    finish.release();
    return emitTryWrappedCall(emitter, call.callee, operands, funcType,
                              outerSlot);
  }

  llvm::SmallVector<mlir::Type, 2> sugaredTypes;
  for (const CallOperand &operand : operands.operands)
    if (operand.value && !operand.value.isUnresolved())
      if (mlir::Type type = operand.value.getTypeInfo();
          type && isSugaredParamType(type))
        sugaredTypes.push_back(type);

  BoundCallArguments bound = bindCallArguments(call, operands);
  if (!bound.succeeded)
    return {};
  if (takesComptimePath(emitter, call.callee, funcType, bound)) {
    // Only a call that would take this road wherever it is written (a
    // builtin over constants, not a call evaluated for want of IR) is
    // remembered.
    bool remembered = constructionValue && emitter.hasIRBuilder() &&
                      bindsOperandsAsGiven(operands, bound, funcType);
    return evaluateCallAtCompileTime(call, operands.kind, bound, sugaredTypes,
                                     operands.dest.getContext(),
                                     remembered ? constructionValue : nullptr);
  }
  // A builtin's assertions about what is known while compiling (a literal
  // converted at run time) are checked at the call, where it is written.
  if (call.callee.is(UValue::Param) &&
      !checkRuntimeBuiltinCall(call, operands.kind, bound))
    return {};
  return RuntimeCall(call, operands, bound).emit(sugaredTypes);
}
