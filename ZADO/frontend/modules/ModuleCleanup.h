//===- ModuleCleanup.h - Pruning the parsed module --------------*- C++ -*-===//

#ifndef ZADO_FRONTEND_MODULECLEANUP_H
#define ZADO_FRONTEND_MODULECLEANUP_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <memory>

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

/// Finds, while the parse is still completing declarations, the
/// conformances whose witnesses cleanupModule would keep if it ran on the
/// module as it is: what the module gains between updates can only add to
/// them. The module is left as it is.
class KeptWitnessSearch {
public:
  KeptWitnessSearch(mlir::Operation *main, mlir::ModuleOp module,
                    bool closureTraits);
  ~KeptWitnessSearch();
  /// Looks again; \p grown are the operations completed since the last
  /// update.
  void update(llvm::ArrayRef<mlir::Operation *> grown);
  /// The conformances found so far.
  bool keepsWitnessesOf(mlir::Operation *conformance) const {
    return kept.contains(conformance);
  }
  /// Whether the cleanup would keep \p op, as found so far.
  bool reaches(mlir::Operation *op) const;

private:
  class Impl;
  llvm::SmallPtrSet<mlir::Operation *, 32> kept;
  std::unique_ptr<Impl> impl;
};

/// Puts the uses of every value into program order, as creating them in
/// that order would: the last user first.
void normalizeUseLists(mlir::ModuleOp module);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_MODULECLEANUP_H
