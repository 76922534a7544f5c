//===- LITVersionOps.h - The language version ------------------*- C++ -*-===//
//
// lit.zelk.version.major, lit.zelk.version.minor and lit.zelk.version.patch.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITVERSIONOPS_H
#define ZADO_DIALECTS_LIT_LITVERSIONOPS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITVersionOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITVERSIONOPS_H
