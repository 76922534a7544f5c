//===- ZADOCallOps.h - Calls and cost queries ------------------*- C++ -*-===//
//
// zado.call, zado.call_param, zado.call_indirect and zado.cost_of.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCALLOPS_H
#define ZADO_DIALECTS_ZADO_ZADOCALLOPS_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"

namespace mlir {
class PatternRewriter;
} // namespace mlir

namespace V::ZADO::detail {
/// The generated signature checks of the calls whose callee's signature is
/// known from a type: operands (after a callee operand) against its inputs,
/// results against its results, exactly.
bool callOperandsMatchCallee(::mlir::Operation &op);
bool callResultsMatchCallee(::mlir::Operation &op);
} // namespace V::ZADO::detail

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOCallOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOCALLOPS_H
