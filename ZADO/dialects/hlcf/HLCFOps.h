//===- HLCFOps.h - Operations of hlcf ---------------------------*- C++ -*-===//
//
// The ten hlcf operations, and the lookups through which passes and the
// interpreter find the loop that a break or continue targets.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_HLCF_HLCFOPS_H
#define ZADO_DIALECTS_HLCF_HLCFOPS_H

#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace V::HLCF {

/// `!zado.scalar<bool>`, the type of every branch condition.
mlir::Type getScalarBoolType(mlir::MLIRContext *context);
/// `index`, or a zado scalar of a constant index or signed integer DType.
bool isLoopBoundType(mlir::Type type);
/// The unroll level property of hlcf.loop as a number: the level of an
/// unroll level attribute, the value of an integer attribute, else 0.
int64_t readLoopUnrollLevel(mlir::Attribute attr);

/// What control flow reads of compile-time values. A condition is known
/// from a SIMD constant only, and holds when every lane is one; an index or
/// bound is known from an integer attribute only, read as a signed 64-bit
/// number (sign-extended, or its low 64 bits when wider). Other attributes,
/// and null, are unknown.
std::optional<bool> getKnownTruth(mlir::Attribute value);
std::optional<int64_t> getKnownInteger(mlir::Attribute value);
/// The same for a value produced by a constant-like operation.
std::optional<bool> getConstantTruth(mlir::Value value);
std::optional<int64_t> getConstantInteger(mlir::Value value);

/// The interpreter handlers of an operation whose `interpret` runs it in
/// both interpreters.
template <typename OpT> InterpreterOpHandlers getDelegateHandlers() {
  auto run = [](mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
                const void *, InterpreterBase &interpreter) {
    return llvm::cast<OpT>(op).interpret(operands, interpreter);
  };
  InterpreterOpHandlers handlers;
  handlers.execute = run;
  handlers.executeInFrame = run;
  return handlers;
}

} // namespace V::HLCF

#define GET_OP_CLASSES
#include "ZADO/dialects/hlcf/HLCFOps.h.inc"

namespace V::HLCF {

/// Whether \p op is an hlcf.loop that a break or continue with \p label
/// (null: none) targets: any loop without a label, else a loop with the same
/// label.
bool matchesLabel(mlir::Operation *op, mlir::StringAttr label);
/// The innermost enclosing hlcf.loop of \p terminator that matches
/// \p label; null when there is none.
LoopOp findTargetLoop(mlir::Operation *terminator, mlir::StringAttr label);

} // namespace V::HLCF

#endif // ZADO_DIALECTS_HLCF_HLCFOPS_H
