//===- CheckedCalls.h - From a resolved callee to a call --------*- C++ -*-===//
//
// Once overload resolution has chosen the callee, a call becomes either
// `lit` IR (a `lit.call`, `lit.call_indirect` or `lit.async.call` with every
// argument passed by its convention and checked for aliasing) or, where no
// IR can be written or the callee is a builtin over constants, a
// compile-time value.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CHECKEDCALLS_H
#define ZADO_FRONTEND_CHECKEDCALLS_H

#include "ZADO/frontend/calls/ArgumentPassing.h"
#include "ZADO/frontend/calls/CallOperands.h"

#include "llvm/ADT/SmallBitVector.h"

namespace V::ZADO {

/// The operands of a call laid out on the callee's inputs.
struct BoundCallArguments {
  /// One per callee input, in input order; slots get the empty value.
  llvm::SmallVector<BoundArgument, 4> arguments;
  /// Set for each input whose value is its declared default.
  llvm::SmallBitVector fromDefault;
  bool succeeded = false;
};

/// Binds \p operands to the inputs of `call.calleeType` by position, then by
/// keyword, then by default, packing positional variadic operands; each
/// operand is converted to what its input expects.
BoundCallArguments bindCallArguments(CallContext &call,
                                     CallOperands &operands);

/// \p value converted for input \p index (of \p convention and \p type);
/// for a variadic input, for its element \p element. Empty after a report.
UValue convertArgumentForInput(CallContext &call, const UValue &value,
                               const ASTNode *node, unsigned index,
                               uint32_t convention, mlir::Type type);

/// The compile-time value of the call `call` describes, of kind \p kind,
/// over \p bound; \p sugaredTypes are the sugared types of the operands,
/// whose sugar the result keeps. Empty after a report. \p evaluated, when
/// given, receives the value before its delivery to `call.dest`.
UValue evaluateCallAtCompileTime(CallContext &call, CallKind kind,
                                 const BoundCallArguments &bound,
                                 llvm::ArrayRef<mlir::Type> sugaredTypes,
                                 ExprContextKind operandsContext,
                                 mlir::TypedAttr *evaluated = nullptr);

/// Whether the compile-time assertions of a builtin callee hold for the
/// run-time call `call` describes, over \p bound, as far as the values
/// known while compiling decide them; false after a report.
bool checkRuntimeBuiltinCall(CallContext &call, CallKind kind,
                             const BoundCallArguments &bound);

/// Emits the call of \p callee (chosen by overload resolution) with
/// \p operands, delivering its result into `operands.dest`. Empty after a
/// report; `operands.dest` is always ended.
UValue emitCheckedCall(ExprEmitter &emitter, const UValue &callee,
                       CallOperands &operands);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CHECKEDCALLS_H
