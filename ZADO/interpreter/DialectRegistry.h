//===- DialectRegistry.h - The compiler's dialects -------------*- C++ -*-===//
//
// Every MLIR context of the compiler knows the same dialects and the same
// extensions; the driver and zado-opt both build their contexts from here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_DIALECTREGISTRY_H
#define ZADO_INTERPRETER_DIALECTREGISTRY_H

#include "llvm/ADT/StringRef.h"

namespace mlir {
class DialectRegistry;
class MLIRContext;
} // namespace mlir

namespace V {

/// Writes the compiler's dialects and extensions into \p registry; filling
/// a registry twice changes nothing.
void registerCompilerDialects(mlir::DialectRegistry &registry);

/// Loads the dialects the front end parses into: all but the coroutine
/// dialect, which loads on first use, and the accelerators' dialects. Dialects
/// already loaded, or loading right now, are left alone.
void loadCompilerDialects(mlir::MLIRContext &context);

/// Loads the nvvm and rocdl dialects. No pass depends on them: a compilation
/// that may create or translate their operations or attributes (one with an
/// accelerator target, or one whose source or packages name them) loads them
/// before its passes run, since passes on several threads may not load a
/// dialect.
void loadAcceleratorDialects(mlir::MLIRContext &context);

/// Loads the accelerators' dialects if \p name (an operation's or an
/// attribute's qualified name) is in the namespace of one of them.
void loadAcceleratorDialectsFor(mlir::MLIRContext &context,
                                llvm::StringRef name);

} // namespace V

#endif // ZADO_INTERPRETER_DIALECTREGISTRY_H
