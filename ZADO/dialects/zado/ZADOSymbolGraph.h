//===- ZADOSymbolGraph.h - Symbols a module still needs --------*- C++ -*-===//
//
// Two walks over the symbols a module's operations refer to: the symbols
// reachable from the exported ones (what dead-symbol elimination keeps), and
// the copy of a set of root symbols with everything they reference into a
// module of their own (how offloaded kernels are compiled apart).
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOSYMBOLGRAPH_H
#define ZADO_DIALECTS_ZADO_ZADOSYMBOLGRAPH_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseSet.h"

namespace mlir {
class IRMapping;
class ModuleOp;
} // namespace mlir

namespace V::ZADO {

/// The names of the exported top-level symbols of `module` and of every
/// symbol they reach through flat symbol references in attributes, locations
/// and types. Names `symbolTable` does not know are kept but not followed.
::llvm::DenseSet<StringAttr> computeLiveSymbols(::mlir::SymbolTable &symbolTable,
                                                ::mlir::Operation *module);

/// A new module holding copies of the `roots` (name and export kind) of
/// `source` and of every symbol they reference, transitively; symbols named
/// only by decorators stay behind. A root keeps `exported` when it was, else
/// gets its given kind; with `internalise`, every other exported symbol of
/// the new module becomes not exported. `mapping` gains each root's copy.
::mlir::OwningOpRef<::mlir::ModuleOp>
extractSymbolsToModule(::mlir::ModuleOp source,
                       ::llvm::ArrayRef<std::pair<StringAttr, ExportKind>> roots,
                       ::mlir::IRMapping &mapping, bool internalise);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOSYMBOLGRAPH_H
