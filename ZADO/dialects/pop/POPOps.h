//===- POPOps.h - Operations of the pop dialect ------------------*- C++ -*-===//
//
// The 73 primitive operations, declared family by family, each family
// generated and defined in a translation unit of its own.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPOPS_H
#define ZADO_DIALECTS_POP_POPOPS_H

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPOpSupport.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/ComputeInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace mlir {
class PatternRewriter;
class RewritePatternSet;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPArithOps.h.inc"
#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPVectorOps.h.inc"

namespace V::ZADO::POP {

/// Registers every operation family.
void registerPOPOperations(POPDialect *dialect);
void registerArithOps(POPDialect *dialect);
void registerVectorOps(POPDialect *dialect);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPOPS_H
