//===- ZADOClosureOps.h - Closures and function values ---------*- C++ -*-===//
//
// zado.closure.init, zado.stage_closure, zado.create_closure and
// zado.create_reg_stub.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCLOSUREOPS_H
#define ZADO_DIALECTS_ZADO_ZADOCLOSUREOPS_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOClosureOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOCLOSUREOPS_H
