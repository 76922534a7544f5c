//===- InterpreterExtensions.h - Interpretation of foreign operations -*- C++ -*-===//
//
// The index and debuginfo dialects carry no interpretation of their own: the
// compiler's dialect registry attaches it (and the cost classes of the index
// arithmetic) through dialect extensions when those dialects are loaded.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPRETEREXTENSIONS_H
#define ZADO_INTERPRETER_INTERPRETEREXTENSIONS_H

namespace mlir {
class DialectRegistry;
} // namespace mlir

namespace V {
/// Adds the extension that attaches the interpretation models and cost
/// classes of the index operations.
void addIndexInterpreterExtension(mlir::DialectRegistry &registry);
/// Adds the extension that lets the interpreters step over the debug-info
/// operations.
void addDebugInfoInterpreterExtension(mlir::DialectRegistry &registry);
} // namespace V

#endif // ZADO_INTERPRETER_INTERPRETEREXTENSIONS_H
