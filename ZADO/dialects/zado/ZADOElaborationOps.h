//===- ZADOElaborationOps.h - Operations elaboration resolves --*- C++ -*-===//
//
// zado.deferred, zado.codegen.reachable, zado.compile_offload and
// zado.is_run_in_comptime_interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOELABORATIONOPS_H
#define ZADO_DIALECTS_ZADO_ZADOELABORATIONOPS_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"

namespace mlir {
class PatternRewriter;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOElaborationOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOELABORATIONOPS_H
