//===- LITStructFields.h - Field checks against struct declarations -*- C++ -*-===//
//
// The operations that read or write a field of a struct value or reference
// name the field; the symbol-use checks look the struct's declaration up and
// compare the field's declared type, with the struct's parameter values
// substituted, with the type the operation reads or writes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITSTRUCTFIELDS_H
#define ZADO_DIALECTS_LIT_LITSTRUCTFIELDS_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"

namespace V::ZADO::LIT {

class StructDeclOp;
class StructType;

/// The declaration of `type`, looked up from the module around `op`; null
/// after reporting "expected to find a struct decl for" on `op`.
StructDeclOp lookupStructDeclForType(::mlir::SymbolTableCollection &symbolTables,
                                     ::mlir::Operation *op, StructType type);

/// Checks that `type`'s declaration has a field `field` whose type, with the
/// struct's parameter values substituted, is `expected` up to sugar;
/// reports on `op` and fails otherwise.
::llvm::LogicalResult
verifyStructFieldRead(::mlir::SymbolTableCollection &symbolTables,
                      ::mlir::Operation *op, StructType type,
                      ::mlir::StringAttr field, ::mlir::Type expected);

/// The type of the field named `field` of `decl` in `type`, with `type`'s
/// parameter values substituted; null after reporting on `op` when `decl`
/// has no such field.
::mlir::Type getStructFieldType(::mlir::SymbolTableCollection &symbolTables,
                                ::mlir::Operation *op, StructDeclOp decl,
                                StructType type, ::mlir::StringAttr field);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITSTRUCTFIELDS_H
