//===- ZADOInterpretation.h - Shared pieces of the zado hooks --*- C++ -*-===//
//
// What the interpretation hooks of the zado operations share: their errors,
// the handler records they are built into, and the lookups of the functions
// that calls and cost queries name. Only the hook files include it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOINTERPRETATION_H
#define ZADO_DIALECTS_ZADO_ZADOINTERPRETATION_H

#include "ZADO/interfaces/InterpreterInterfaces.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"

#include "mlir/IR/Operation.h"

namespace V::ZADO::interpretation {

/// The error of a hook: \p message at the location of \p op.
inline InterpretResult fail(mlir::Operation *op, const char *message) {
  return InterpretResult::failure(op->getLoc(), ErrorOrSuccess::staticError(message));
}
inline InterpretResult fail(mlir::Operation *op, ErrorOrSuccess error) {
  return InterpretResult::failure(op->getLoc(), std::move(error));
}

/// The frame interpreter that runs a frame hook: only it calls them.
inline FrameInterpreter &asFrame(InterpreterBase &interpreter) {
  return static_cast<FrameInterpreter &>(interpreter);
}

/// The run hook of an operation that only the frame interpreter meets: the
/// compiling interpreter runs no parametric bodies.
InterpretResult runOnlyInFrame(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute>,
                               const void *, InterpreterBase &);

/// The handler record of an operation with a run hook per interpreter; a
/// null \p execute makes the compiling interpreter fold the operation.
inline InterpreterOpHandlers makeHandlers(InterpreterOpHandlers::ExecuteFn execute,
                                          InterpreterOpHandlers::ExecuteFn inFrame) {
  InterpreterOpHandlers handlers;
  handlers.execute = execute;
  handlers.executeInFrame = inFrame;
  return handlers;
}

/// The body of the function \p symbol names, for the compiling interpreter.
ErrorOr<mlir::Region *> lookupCallee(InterpreterBase &interpreter,
                                     mlir::SymbolRefAttr symbol);

/// Attributes as interpreter values.
inline llvm::SmallVector<mlir::Attribute, 4>
toValues(llvm::ArrayRef<mlir::TypedAttr> attrs) {
  return llvm::SmallVector<mlir::Attribute, 4>(attrs.begin(), attrs.end());
}

} // namespace V::ZADO::interpretation

#endif // ZADO_DIALECTS_ZADO_ZADOINTERPRETATION_H
