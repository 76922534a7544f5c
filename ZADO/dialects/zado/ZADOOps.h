//===- ZADOOps.h - Operations of the zado dialect -------------------------===//
//
// The parameter value operations; the other zado operations join here as
// they are built.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOOPS_H
#define ZADO_DIALECTS_ZADO_ZADOOPS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "ZADO/dialects/zado/ZADOOpInterfaces.h.inc"

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOOPS_H
