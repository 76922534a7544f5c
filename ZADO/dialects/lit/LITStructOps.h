//===- LITStructOps.h - Structs, fields, traits, extensions ----*- C++ -*-===//
//
// lit.struct.decl, lit.struct.field, lit.trait.decl and lit.extension.decl.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITSTRUCTOPS_H
#define ZADO_DIALECTS_LIT_LITSTRUCTOPS_H

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/SymbolTable.h"

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITStructOps.h.inc"

#endif // ZADO_DIALECTS_LIT_LITSTRUCTOPS_H
