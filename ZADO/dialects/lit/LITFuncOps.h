//===- LITFuncOps.h - Functions and aliases --------------------*- C++ -*-===//
//
// lit.fn, lit.end_fn and lit.alias.decl.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITFUNCOPS_H
#define ZADO_DIALECTS_LIT_LITFUNCOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/FunctionInterfaces.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITFuncOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITFUNCOPS_H
