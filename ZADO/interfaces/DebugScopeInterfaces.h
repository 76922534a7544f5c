//===- DebugScopeInterfaces.h - Debug scopes of operations ------*- C++ -*-===//
//
// ScopedLocation, SubprogramScoped and InlinedSubprogramScoped: how
// function-like operations of every dialect expose the debug scope their
// location carries. The scope attributes are the debuginfo dialect's; their
// definitions, and the generated interface methods, are compiled with that
// dialect, which every implementer of these interfaces links.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_DEBUGSCOPEINTERFACES_H
#define ZADO_INTERFACES_DEBUGSCOPEINTERFACES_H

#include "mlir/IR/OpDefinition.h"

namespace V::DebugInfo {
class DIScopeAttr;
class DISubprogramAttr;

/// The verifier of every SubprogramScoped operation.
llvm::LogicalResult verifySubprogramScopedLocation(mlir::Operation *op);
} // namespace V::DebugInfo

#include "ZADO/interfaces/DebugScopeInterfaces.h.inc"

#endif
