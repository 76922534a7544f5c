//===- ZADODeclOps.h - Struct declarations and conformances ----*- C++ -*-===//
//
// zado.struct.generator, zado.struct.instance, zado.conformance and
// zado.witness.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADODECLOPS_H
#define ZADO_DIALECTS_ZADO_ZADODECLOPS_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"

namespace mlir {
class ModuleOp;
} // namespace mlir

namespace V::ZADO {
class ConformanceOp;
} // namespace V::ZADO

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADODeclOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADODECLOPS_H
