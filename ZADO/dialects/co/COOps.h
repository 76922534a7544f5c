//===- COOps.h - Operations of co -------------------------------*- C++ -*-===//
//
// The fourteen coroutine operations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_COOPS_H
#define ZADO_DIALECTS_CO_COOPS_H

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace mlir {
// Brings the generated co operation classes into scope through COOps.h.inc, after the dialect,
// debuginfo attribute and interface headers included above it. The pattern rewriter is only
// forward declared here, so code that calls into it needs its full definition.
class PatternRewriter;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/co/COOps.h.inc"

#endif // ZADO_DIALECTS_CO_COOPS_H
