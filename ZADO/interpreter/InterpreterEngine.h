//===- InterpreterEngine.h - What both interpreter families share -*- C++ -*-===//
//
// The checks and errors that the compiling and the walking interpreter give
// alike, so that both report the same failures in the same words.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPRETERENGINE_H
#define ZADO_INTERPRETER_INTERPRETERENGINE_H

#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace mlir {
class OpFoldResult;
} // namespace mlir

namespace V::engine {

/// Whether the interpreters can run \p body: every region in it has at most
/// one block, and no operand comes from outside it.
InterpretResult checkInterpretableBody(mlir::Region &body);

/// Whether a call of \p body with \p arguments may push a frame: \p depth
/// frames are active and at most \p maxDepth may be, and the arguments are
/// those its entry block takes.
InterpretResult checkCallEntry(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments,
                               uint64_t depth, uint64_t maxDepth);

/// The error of execution that ran past the last operation of a block,
/// at \p op.
InterpreterError makeRanPastEndError(mlir::Operation *op);

/// Wraps \p error in the notes of one call frame: the function that failed
/// and, when there is one, the call that entered it.
InterpreterError wrapInCallFrame(InterpreterError error, mlir::Operation *callee,
                                 mlir::Operation *callOp);

/// The value of \p value when it is an operand of \p op, whose operand values
/// are \p operands; nothing otherwise.
std::optional<mlir::Attribute> getOperandValue(mlir::Operation *op,
                                               llvm::ArrayRef<mlir::Attribute> operands,
                                               mlir::Value value);

/// Folds \p op over \p operands into one attribute per result. A fold may
/// answer with an SSA value, which \p valueOf turns into its attribute (or
/// nothing, when the interpreter cannot). A declined fold, an in-place fold
/// of an operation with results and a poison result are errors.
InterpretResult
foldToAttributes(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
                 llvm::SmallVectorImpl<mlir::OpFoldResult> &scratch,
                 llvm::SmallVectorImpl<mlir::Attribute> &results,
                 llvm::function_ref<std::optional<mlir::Attribute>(mlir::Value)> valueOf);

} // namespace V::engine

#endif // ZADO_INTERPRETER_INTERPRETERENGINE_H
