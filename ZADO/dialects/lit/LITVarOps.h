//===- LITVarOps.h - Local variables ---------------------------*- C++ -*-===//
//
// lit.var.decl, lit.var.lifetime.start and lit.var.lifetime.end.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITVAROPS_H
#define ZADO_DIALECTS_LIT_LITVAROPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpImplementation.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITVarOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITVAROPS_H
