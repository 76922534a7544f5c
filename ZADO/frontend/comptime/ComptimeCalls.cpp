//===- ComptimeCalls.cpp - Calls that become compile-time values ----------===//
//
// Where no IR can be written (a type expression, a parameter value), and
// for builtins over constants, a call becomes the parameter expression
// `apply(callee, arguments...)`; the elaborator evaluates it once the
// callee's body is known. The callee's implicit origins, which a run-time
// call would bind to its arguments' origins, stand for compile-time memory
// here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/calls/CheckedCalls.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/comptime/BuiltinEvaluator.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Diagnostics.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// Replaces the implicit origins of the function being called (and of
/// anything further out) by compile-time origins of the same type.
class ComptimeOriginBinder : public ParamRefRewriter {
protected:
  mlir::Attribute replaceParamRef(mlir::Attribute attr,
                                  uint64_t depth) override {
    auto ref = llvm::dyn_cast<LIT::ImplicitOriginRefAttr>(attr);
    if (!ref || ref.getDepth() < depth)
      return {};
    return LIT::ComptimeOriginAttr::get(ref.getType());
  }
};

} // namespace

/// The session's shift of builtin callees' types out of the callee's
/// scope, made on first use.
static ParamDepthShifter &getBuiltinInputShifter(ParserSession &session) {
  if (!session.builtinInputShifter)
    session.builtinInputShifter = std::make_unique<ParamDepthShifter>(-1);
  return *session.builtinInputShifter;
}

/// The expression \p opcode over \p operands of \p type; null when the
/// operands do not fit the callee, which the expression's builder would
/// otherwise take for a broken invariant. Checking and simplifying read
/// nothing but the opcode, the operands and the type, each uniqued, so the
/// session remembers the answer under them: a literal's value, converted
/// again, builds the same expression. An application reads its callee's
/// types one scope further out through the session's shift, which the
/// operands' and the result's types were just read through: a new literal
/// value's callee type holds the value, and a shift made for each call
/// walked the callee's types anew twice (to check, then to simplify).
static mlir::TypedAttr buildCallExpr(ParserSession &session, POC opcode,
                                     llvm::ArrayRef<mlir::TypedAttr> operands,
                                     mlir::Type type) {
  llvm::SmallString<64> key;
  auto add = [&](const void *pointer) { appendKeyPointer(key, pointer); };
  add(reinterpret_cast<const void *>(static_cast<uintptr_t>(opcode)));
  add(type.getAsOpaquePointer());
  for (mlir::TypedAttr operand : operands)
    add(operand.getAsOpaquePointer());
  auto [entry, inserted] = session.builtinCallExprs.try_emplace(key);
  if (!inserted)
    return entry->second;
  mlir::MLIRContext *context = type.getContext();
  mlir::ScopedDiagnosticHandler quiet(
      context, [](mlir::Diagnostic &) { return mlir::success(); });
  auto emitError = [&] {
    return mlir::emitError(mlir::UnknownLoc::get(context));
  };
  ParamDepthShifter &outward = getBuiltinInputShifter(session);
  bool apply = opcode == POC::apply || opcode == POC::apply_result_slot;
  if (mlir::succeeded(
          apply ? verifyApplyOperands(emitError,
                                      opcode == POC::apply_result_slot,
                                      operands, type, outward)
                : ParamOperatorAttr::verify(emitError, opcode, operands,
                                            type)))
    entry->second =
        simplifyParamOperator(context, opcode, operands, type, &outward);
  return entry->second;
}

/// Where a builtin callee's false assertion about the values of \p bound
/// is reported. A conversion's assertion is about the value converted: a
/// constructor of one argument, written or implicit, reports at that
/// argument, whether the call folds while compiling or runs; any other call
/// reports at itself.
static const ASTNode *getAssertionReportNode(const CallContext &call,
                                             CallKind kind,
                                             const BoundCallArguments &bound) {
  if (kind != CallKind::TypeCall && kind != CallKind::ImplicitConvert)
    return call.callNode;
  llvm::ArrayRef<uint32_t> conventions =
      llvm::cast<FuncTypeGeneratorType>(call.calleeType)
          .getFuncType()
          .getArgConventions();
  const ASTNode *node = call.callNode;
  unsigned given = 0;
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    if (conventions[index] == uint32_t(ArgConvention::byref_result))
      continue;
    node = ++given == 1 && argument.node ? argument.node : call.callNode;
  }
  return node;
}

UValue V::ZADO::evaluateCallAtCompileTime(
    CallContext &call, CallKind kind, const BoundCallArguments &bound,
    llvm::ArrayRef<mlir::Type> sugaredTypes, ExprContextKind operandsContext,
    mlir::TypedAttr *evaluated) {
  // Nothing here may write IR; errors take the phrase of the call's own
  // context.
  ExprEmitter checking = ExprEmitter::withoutBuilder(
      call.emitter.getOwner(), operandsContext, call.emitter.getScope());
  auto generator = llvm::cast<FuncTypeGeneratorType>(call.calleeType);
  FuncType funcType = generator.getFuncType();
  if (funcType.hasFlag(FuncTypeFlags::Throws))
    return checking.emitDynamicValueError(call.callNode,
                                          "cannot call raising function");
  if (funcType.hasFlag(FuncTypeFlags::Async))
    return checking.emitDynamicValueError(call.callNode,
                                          "cannot call async function");

  llvm::SmallVector<mlir::TypedAttr, 4> operands;
  ComptimeOriginBinder originBinder;
  bool hasImplicitOrigins = LIT::getFuncTypeNumImplicitOriginDecls(funcType);
  if (hasImplicitOrigins) {
    auto functionType = llvm::cast_or_null<mlir::FunctionType>(
        originBinder.substituteTypeByKey(funcType.getFunctionType(), 0));
    if (functionType && functionType != funcType.getFunctionType())
      funcType = FuncType::get(functionType, funcType.getArgConventions(),
                               funcType.getFlags(), funcType.getMetadata(),
                               funcType.getPogList());
  }
  // A function value known only at run time cannot be called here.
  if (!call.callee.is(UValue::Param))
    return checking.emitDynamicValueError(call.callNode);
  mlir::TypedAttr callee = call.callee.getAttr();
  if (funcType != generator.getFuncType())
    callee = rebindToType(callee, generator.withResultType(funcType));
  operands.push_back(callee);
  // The callee's input and result types are read one scope further out.
  ParamDepthShifter &outward = getBuiltinInputShifter(call.emitter.getSession());

  llvm::ArrayRef<mlir::Type> inputs = funcType.getInputs();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    uint32_t convention = conventions[index];
    if (convention == uint32_t(ArgConvention::byref_result))
      continue;
    const UValue &value = argument.value;
    mlir::TypedAttr attr;
    // Compile-time memory, borrowed or a copy made for the call.
    if (value.is(UValue::Param) || value.is(UValue::ComptimeBorrowedMemory) ||
        value.is(UValue::ComptimeOwnedMemory))
      attr = value.getAttr();
    if (!attr)
      return checking.emitDynamicValueError(argument.node);
    mlir::Type inputType = outward.shiftType(inputs[index], 0);
    if (value.is(UValue::Param) && !LIT::passesValue(convention))
      attr = StoreToMemAttr::get(attr, inputType);
    if (hasImplicitOrigins)
      if (mlir::TypedAttr substituted = originBinder.substituteTypedAttr(attr))
        attr = substituted;
    operands.push_back(rebindToType(attr, inputType));
  }

  mlir::Type resultType =
      outward.shiftType(LIT::getFnResultType(funcType), 0);
  // A builtin callee folds; the value remembers the call it came from.
  mlir::TypedAttr result;
  bool refuted = false;
  if (mlir::TypedAttr folded = evaluateBuiltinCall(
          checking.getSession(), operands,
          checking.getSession().getLoc(
              getAssertionReportNode(call, kind, bound)->getLoc()),
          /*emitDiagnostics=*/false, &refuted))
    if (mlir::TypedAttr sugared =
            buildCallExpr(checking.getSession(), POC::apply, operands,
                          resultType))
      result = SugarAttr::get(SugarKind::aibuiltin, {}, sugared, folded);
  // The callee's assertion about these values is false, and reported.
  if (refuted)
    return {};
  if (!result) {
    result = buildCallExpr(
        checking.getSession(),
        funcType.hasByRefResult() ? POC::apply_result_slot : POC::apply,
        operands, resultType);
    if (result && funcType.hasFlag(FuncTypeFlags::RefResult))
      if (auto ref = llvm::dyn_cast<LIT::RefType>(resultType))
        result = buildCallExpr(checking.getSession(), POC::load_from_mem,
                               {result}, ref.getElementType());
  }
  if (!result) {
    checking.getSession().emitError(
        call.callNode->getLoc(),
        "internal error: this call cannot be evaluated at compile time");
    return {};
  }

  // A result of an operand's sugared type keeps the operand's sugar.
  if (!isSugaredParamType(result.getType()))
    for (mlir::Type sugared : sugaredTypes)
      if (getDesugaredType(sugared) == getDesugaredType(result.getType())) {
        result = rebindToType(result, sugared);
        break;
      }
  if (evaluated)
    *evaluated = result;
  LValue noDest(operandsContext);
  LValue &dest = call.dest ? *call.dest : noDest;
  return call.emitter.materializeValueCopy(UValue::param(result),
                                           call.callNode, dest);
}

bool V::ZADO::checkRuntimeBuiltinCall(CallContext &call, CallKind kind,
                                      const BoundCallArguments &bound) {
  auto generator = llvm::cast<FuncTypeGeneratorType>(call.calleeType);
  FuncType funcType = generator.getFuncType();
  mlir::MLIRContext *context = funcType.getContext();
  // Only the callee's parameters and the arguments known while compiling
  // can decide an assertion; the others are unknown values of their type.
  mlir::TypedAttr callee = call.callee.getAttr();
  // Only a builtin callee has assertions to check: the arguments' values
  // are put together for it alone (most calls are to other functions).
  BuiltinCallee builtin =
      callee ? findBuiltinCallee(call.emitter.getSession(), callee)
             : BuiltinCallee();
  if (!builtin.second)
    return true;
  llvm::SmallVector<mlir::TypedAttr, 4> operands{callee};
  ParamDepthShifter &outward = getBuiltinInputShifter(call.emitter.getSession());
  llvm::ArrayRef<mlir::Type> inputs = funcType.getInputs();
  llvm::ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  for (auto [index, argument] : llvm::enumerate(bound.arguments)) {
    if (conventions[index] == uint32_t(ArgConvention::byref_result))
      continue;
    mlir::Type inputType = outward.shiftType(inputs[index], 0);
    if (!inputType)
      return true;
    mlir::TypedAttr attr =
        argument.value.is(UValue::Param) &&
                LIT::passesValue(conventions[index])
            ? rebindToType(argument.value.getAttr(), inputType)
            : mlir::TypedAttr(UnknownAttr::get(context, inputType));
    operands.push_back(attr);
  }
  return checkBuiltinCallAssertions(
      call.emitter.getSession(), builtin, operands,
      call.emitter.getSession().getLoc(
          getAssertionReportNode(call, kind, bound)->getLoc()));
}
