//===- LITCallOps.h - Calls, closures and function exits -------*- C++ -*-===//
//
// lit.call, lit.call_indirect, lit.async.call, lit.closure.init, lit.return
// and lit.error_return.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITCALLOPS_H
#define ZADO_DIALECTS_LIT_LITCALLOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "ZADO/interfaces/FunctionLikeInterface.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/ControlFlowInterfaces.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITCallOps.h.inc"

namespace V::ZADO::LIT {

/// The argument operands of a `lit.call` or `lit.call_indirect`: all
/// operands of the first, all but the callee of the second.
::mlir::OperandRange getCallArgOperands(::mlir::Operation *call);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITCALLOPS_H
