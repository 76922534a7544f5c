//===- InterpreterInterfaces.h - Compile-time interpreter hooks -*- C++ -*-===//
//
// The operation interface through which both compile-time interpreters run
// an operation, the handler record it returns and the results the handlers
// give back. The interpreters themselves are built above every dialect, so
// the handlers only see them through a forward declaration here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERINTERFACES_H
#define ZADO_INTERFACES_INTERPRETERINTERFACES_H

#include "ZADO/support/diagnostics/ElaborationError.h"
#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/OpDefinition.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <variant>

namespace V {

class InterpreterBase;
class TargetInfoAttr;

/// A failure of interpretation: a location, a message and the errors that
/// led to it as nested notes. The elaborator reports these trees, so the
/// interpreter builds them in the elaborator's own shape.
using InterpreterError = ElaborationError;

/// What running an operation gives: success, or the error that stopped it.
/// Success costs one null pointer.
class [[nodiscard]] InterpretResult {
public:
  InterpretResult() = default;
  static InterpretResult success() { return InterpretResult(); }
  InterpretResult(InterpreterError error)
      : error(std::make_unique<InterpreterError>(std::move(error))) {}
  static InterpretResult failure(mlir::Location loc, ErrorOrSuccess message) {
    return InterpretResult(InterpreterError(loc, std::move(message)));
  }

  bool succeeded() const { return !error; }
  bool failed() const { return bool(error); }
  const InterpreterError &getError() const {
    assert(error && "no error in a successful result");
    return *error;
  }
  /// Moves the error out of a failed result.
  InterpreterError takeError() {
    assert(error && "no error in a successful result");
    InterpreterError taken = std::move(*error);
    error.reset();
    return taken;
  }

private:
  std::unique_ptr<InterpreterError> error;
};

/// A value of type T, or the InterpreterError that prevented it.
template <typename T> class [[nodiscard]] InterpreterErrorOr {
public:
  InterpreterErrorOr(T value) : storage(std::in_place_index<0>, std::move(value)) {}
  InterpreterErrorOr(InterpreterError error)
      : storage(std::in_place_index<1>, std::move(error)) {}

  bool succeeded() const { return storage.index() == 0; }
  bool failed() const { return !succeeded(); }

  T &get() { return std::get<0>(storage); }
  const T &get() const { return std::get<0>(storage); }
  T &operator*() { return get(); }
  const T &operator*() const { return get(); }
  T *operator->() { return &get(); }
  const T *operator->() const { return &get(); }

  const InterpreterError &getError() const { return std::get<1>(storage); }
  InterpreterError takeError() { return std::move(std::get<1>(storage)); }

private:
  std::variant<T, InterpreterError> storage;
};

/// How an operation takes part in interpretation. Every handler is a plain
/// function, so a record is built from constants and shared by every
/// instance of its operation. Operand values are attributes, one per
/// operand, null where the interpreter has no value for the operand. A
/// handler gives its results through the interpreter (typically
/// InterpreterBase::setResults) and may move execution itself (enter a
/// region, leave an operation, call or return).
struct InterpreterOpHandlers {
  /// Fills the extra data of a compiled operation, once per compiled body.
  using CompileFn = ErrorOrSuccess (*)(mlir::Operation *op, void *extraData,
                                       TargetInfoAttr target);
  /// Runs the operation. \p extraData is what `compile` or `prepareInFrame`
  /// wrote (nothing when neither exists).
  using ExecuteFn = InterpretResult (*)(mlir::Operation *op,
                                        llvm::ArrayRef<mlir::Attribute> operands,
                                        const void *extraData,
                                        InterpreterBase &interpreter);
  /// Fills the frame interpreter's scratch buffer before each run.
  using PrepareInFrameFn = ErrorOrSuccess (*)(
      mlir::Operation *op, void *scratch, TargetInfoAttr target,
      llvm::ArrayRef<mlir::Attribute> operands, InterpreterBase &interpreter);

  /// Bytes of extra data per compiled operation, or of scratch buffer.
  uint32_t extraDataSize = 0;
  /// Compiling interpreter: once per compiled body (optional).
  CompileFn compile = nullptr;
  /// Compiling interpreter: runs the operation. Without it the operation
  /// is folded.
  ExecuteFn execute = nullptr;
  /// Frame interpreter: before each run (optional).
  PrepareInFrameFn prepareInFrame = nullptr;
  /// Frame interpreter: runs the operation.
  ExecuteFn executeInFrame = nullptr;
};

} // namespace V

#include "ZADO/interfaces/InterpreterInterfaces.h.inc"

#endif
