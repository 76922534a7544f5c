//===- LITRefOps.h - References and reference packs ------------*- C++ -*-===//
//
// Reference access, conversions to and from zado pointers, reference packs
// and value movement.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITREFOPS_H
#define ZADO_DIALECTS_LIT_LITREFOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITRefOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITREFOPS_H
