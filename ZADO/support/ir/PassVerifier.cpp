//===- PassVerifier.cpp - Switching off verification between passes ------===//
//
// Kept apart from the other small utilities: it is the only one that needs
// MLIR's pass-manager header.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/PassVerifier.h"

#include "mlir/Pass/PassManager.h"

void V::disablePassVerifier(mlir::PassManager &pm) { pm.enableVerifier(false); }
