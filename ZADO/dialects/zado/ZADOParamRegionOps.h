//===- ZADOParamRegionOps.h - Parameter operations with regions -*- C++ -*-===//
//
// zado.param.declare.region, zado.param.yield, zado.param.if,
// zado.param.for and the loop terminators.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMREGIONOPS_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMREGIONOPS_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace mlir {
// Declares the region-holding parameter operations and their terminators by including the
// generated class definitions, after the interface headers and forward declarations those
// definitions rely on.
class PatternRewriter;
} // namespace mlir

namespace V::ZADO {
// Named ahead of the generated header so that code in it can refer to the branch or the loop
// wherever their definitions fall.
class ParamIfOp;
class ParamForOp;
} // namespace V::ZADO

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamRegionOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMREGIONOPS_H
