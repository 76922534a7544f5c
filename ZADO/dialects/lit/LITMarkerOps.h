//===- LITMarkerOps.h - Ownership and loop-exit markers --------*- C++ -*-===//
//
// The ownership markers, lit.break, lit.continue and lit.unbound_region.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITMARKEROPS_H
#define ZADO_DIALECTS_LIT_LITMARKEROPS_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/IR/OpDefinition.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITMarkerOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITMARKEROPS_H
