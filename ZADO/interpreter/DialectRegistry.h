//===- DialectRegistry.h - The compiler's dialects -------------*- C++ -*-===//
//
// Every MLIR context of the compiler knows the same dialects and the same
// extensions; the driver and zado-opt both build their contexts from here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_DIALECTREGISTRY_H
#define ZADO_INTERPRETER_DIALECTREGISTRY_H

namespace mlir {
class DialectRegistry;
class MLIRContext;
} // namespace mlir

namespace V {

/// Writes the compiler's dialects and extensions into \p registry; filling
/// a registry twice changes nothing.
void registerCompilerDialects(mlir::DialectRegistry &registry);

/// Loads the dialects the front end parses into: all but the coroutine
/// dialect, which loads on first use. Dialects already loaded, or loading
/// right now, are left alone.
void loadCompilerDialects(mlir::MLIRContext &context);

} // namespace V

#endif // ZADO_INTERPRETER_DIALECTREGISTRY_H
