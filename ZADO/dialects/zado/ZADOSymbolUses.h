//===- ZADOSymbolUses.h - Checks of values that name a declaration -*- C++ -*-===//
//
// A symbol constant or a function symbol names a function, possibly nested
// in parametric declarations, and carries parameter values for it. The check
// resolves the reference, finds the generator type under which the function
// is seen from outside, binds the values and compares the value's type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSYMBOLUSES_H
#define ZADO_DIALECTS_ZADO_ZADOSYMBOLUSES_H

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"

#include "mlir/IR/SymbolTable.h"

namespace V::ZADO {

/// Where the symbols that values name are looked up: a symbol-table
/// operation and the collection that caches the tables below it.
struct SymbolLookupContext {
  ::mlir::Operation *symbolTableOp;
  ::mlir::SymbolTableCollection &symbolTables;
};

/// The generator type under which `func` is referred to through `path`
/// (the operations each symbol component names, outermost first, ending with
/// the function): the enclosing declarations' parameters come before the
/// function's own.
GeneratorType getReferenceGeneratorType(::mlir::Operation *funcOp,
                                        FuncInterface func,
                                        ::llvm::ArrayRef<::mlir::Operation *> path);

/// Checks a symbol constant / function symbol resolved from `symbolTableOp`,
/// reporting the first error at `loc`.
::mlir::LogicalResult
verifySymbolConstantUse(SymbolConstantAttr attr, ::mlir::Operation *symbolTableOp,
                        ::mlir::SymbolTableCollection &symbolTable,
                        ::mlir::Location loc);
::mlir::LogicalResult
verifyFuncSymbolUse(FuncSymbolAttr attr, ::mlir::Operation *symbolTableOp,
                    ::mlir::SymbolTableCollection &symbolTable,
                    ::mlir::Location loc);
/// Checks a struct generator reference: its values against the generator's
/// parameters and its type against the generator's meta type with the values
/// bound. A symbol that names no struct generator is not this check's to
/// report.
::mlir::LogicalResult
verifyTypeGeneratorRefUse(TypeGeneratorRefAttr attr,
                          ::mlir::Operation *symbolTableOp,
                          ::mlir::SymbolTableCollection &symbolTable,
                          ::mlir::Location loc);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSYMBOLUSES_H
