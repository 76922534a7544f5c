//===- ZADOFuncOps.h - Generators and functions ----------------*- C++ -*-===//
//
// zado.generator, zado.func and zado.extern.generator: the module-level
// function symbols of the zado dialect.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOFUNCOPS_H
#define ZADO_DIALECTS_ZADO_ZADOFUNCOPS_H

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/FunctionInterfaces.h"

namespace mlir {
class ModuleOp;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOFuncOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOFUNCOPS_H
