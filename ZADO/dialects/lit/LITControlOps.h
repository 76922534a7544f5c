//===- LITControlOps.h - Loops, try and raise ------------------*- C++ -*-===//
//
// lit.loop with its terminators, lit.try, lit.try.raise, lit.try.yield and
// lit.raise.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITCONTROLOPS_H
#define ZADO_DIALECTS_LIT_LITCONTROLOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITControlOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITCONTROLOPS_H
