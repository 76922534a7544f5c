//===- LITModuleOps.h - Modules, packages and imports ----------*- C++ -*-===//
//
// lit.file_module, lit.package, lit.import, lit.unresolved_import and
// lit.unresolved_wildcard_import.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITMODULEOPS_H
#define ZADO_DIALECTS_LIT_LITMODULEOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/RegionKindInterface.h"
#include "mlir/IR/SymbolTable.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITModuleOps.h.inc"

namespace V::ZADO::LIT {
/// Whether `op` may stand in the body of a package.
bool isPackageMemberOp(::mlir::Operation *op);
} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITMODULEOPS_H
