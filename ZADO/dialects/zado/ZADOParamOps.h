//===- ZADOParamOps.h - Parameter operations -------------------*- C++ -*-===//
//
// The operations of the parameter domain: values, declarations, nested
// function declarations, compile-time branches, loops, applications and
// assertions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMOPS_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMOPS_H

#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

namespace mlir {
class PatternRewriter;
class RewritePatternSet;
} // namespace mlir

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamOps.h.inc"

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMOPS_H
