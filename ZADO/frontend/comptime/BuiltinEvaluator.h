//===- BuiltinEvaluator.h - Running builtin bodies at compile time -*- C++ -*-===//
//
// A function decorated `@always_inline("builtin")` has a body the front end
// can run over compile-time values: each operation becomes the parameter
// expression that means the same, so a call over constants folds to a
// constant and a call over symbolic values becomes a symbolic expression.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_BUILTINEVALUATOR_H
#define ZADO_FRONTEND_BUILTINEVALUATOR_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"

#include <utility>

namespace V::ZADO {

class DeclNode;
class ParserSession;
namespace LIT {
class FnOp;
} // namespace LIT

/// The value of one call of a builtin function: \p operands holds the
/// callee (a symbol constant) and then the argument values in order. Null
/// when the call cannot be evaluated; the reason is reported at \p loc (or
/// at the operation that stopped it) only with \p emitDiagnostics, except
/// that errors inside nested calls are always reported.
///
/// A `comptime assert` in the bodies it runs must hold for the call to
/// give a value. One that the values leave open gives null quietly (the
/// call is checked once they are known); one that is false is reported at
/// \p loc, whatever \p emitDiagnostics says, and sets \p refuted.
mlir::TypedAttr evaluateBuiltinCall(ParserSession &session,
                                    llvm::ArrayRef<mlir::TypedAttr> operands,
                                    mlir::Location loc, bool emitDiagnostics,
                                    bool *refuted = nullptr);

/// A builtin function with its declaration, or nothing.
using BuiltinCallee = std::pair<DeclNode *, LIT::FnOp>;

/// The builtin function the callee value \p callee names, whose calls'
/// compile-time assertions checkBuiltinCallAssertions checks; nothing when
/// it names another function (whose calls it accepts as they are).
BuiltinCallee findBuiltinCallee(ParserSession &session, mlir::TypedAttr callee);

/// Checks the compile-time assertions that a run-time call of the builtin
/// \p callee makes over \p operands (the callee's value, then the argument
/// values, unknown where they are known only at run time): one that these
/// values make false is reported at \p loc, and the result is false. The
/// assertions they leave open are elaboration's to check.
bool checkBuiltinCallAssertions(ParserSession &session,
                                const BuiltinCallee &callee,
                                llvm::ArrayRef<mlir::TypedAttr> operands,
                                mlir::Location loc);

/// Runs the body of the builtin function \p fn once over unknown values of
/// its parameters and arguments, reporting what it cannot evaluate. A
/// function that fails is demoted to `always_inline_no_debug`, so that no
/// later call tries again. False when it failed.
bool checkBuiltinFunctionDefinition(ParserSession &session, LIT::FnOp fn);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_BUILTINEVALUATOR_H
