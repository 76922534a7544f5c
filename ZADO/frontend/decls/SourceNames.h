//===- SourceNames.h - Debug-info source names of declarations --*- C++ -*-===//
//
// Debug information names every function and type as the programmer wrote
// it: kind, name, enclosing declaration, the source names of its parameter
// and argument types and of the functions used as its decorators. Names of
// declarations are built once per op and kept by the session, which drops
// an op's name when the op is erased.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SOURCENAMES_H
#define ZADO_FRONTEND_SOURCENAMES_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace V::ZADO {

class ParserSession;

class SourceNameBuilder {
public:
  explicit SourceNameBuilder(ParserSession &session) : session(session) {}

  /// The source name of a declaration op, memoised per op.
  DebugInfo::SourceNameAttr getDeclSourceName(mlir::Operation *op);
  /// The source name of a type; a struct type takes its declaration's name
  /// with its parameter values. Not memoised.
  DebugInfo::SourceNameAttr getTypeSourceName(mlir::Type type);
  /// Appends the source names of the declared functions \p op's decorators
  /// name.
  void collectDecoratorNames(
      mlir::Operation *op,
      llvm::SmallVectorImpl<DebugInfo::SourceNameAttr> &names);
  /// The source name of the function a decorator names; null for any other
  /// decorator.
  DebugInfo::SourceNameAttr getDecoratorSourceName(mlir::Attribute decorator);

private:
  ParserSession &session;
};

/// The nearest enclosing op that is a symbol with a name, or null.
mlir::Operation *getEnclosingSymbolOp(mlir::Operation *op);

/// Gives a `lit.fn` its debug location: a subprogram scope when debug
/// information is built, its plain location otherwise.
void attachFunctionSubprogram(ParserSession &session, mlir::Operation *fn);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SOURCENAMES_H
