//===- DebugInfoOps.h - Operations of debuginfo -----------------*- C++ -*-===//
//
// debuginfo.value, debuginfo.kill and debuginfo.line_table_loc.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOOPS_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOOPS_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoOps.h.inc"

#endif
