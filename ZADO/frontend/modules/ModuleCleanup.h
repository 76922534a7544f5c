//===- ModuleCleanup.h - Pruning the parsed module --------------*- C++ -*-===//

#ifndef ZADO_FRONTEND_MODULECLEANUP_H
#define ZADO_FRONTEND_MODULECLEANUP_H

namespace mlir {
class ModuleOp;
class Operation;
} // namespace mlir

namespace V::ZADO {

/// Removes the imports and aliases that only served name lookup and every
/// declaration that \p main (the main file module, or the package being
/// precompiled, which keeps everything) cannot reach through symbol
/// references. With \p closureTraits the methods of closure traits count as
/// reached.
void cleanupModule(mlir::Operation *main, mlir::ModuleOp module,
                   bool closureTraits);

/// Puts the uses of every value into program order, as creating them in
/// that order would: the last user first.
void normalizeUseLists(mlir::ModuleOp module);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_MODULECLEANUP_H
