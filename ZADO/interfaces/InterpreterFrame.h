//===- InterpreterFrame.h - What interpretation hooks see of the interpreter -*- C++ -*-===//
//
// An operation's interpretation hook receives the interpreter's frame: it
// records the values the operation computes and tells which target the
// interpreter computes for.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERFRAME_H
#define ZADO_INTERFACES_INTERPRETERFRAME_H

#include "ZADO/support/ErrorOr.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/Attributes.h"

namespace mlir {
class Operation;
class Region;
} // namespace mlir

#include <optional>

namespace V {

class TargetInfoAttr;

/// The interpreter as an interpretation hook sees it.
class InterpreterFrame {
public:
  virtual ~InterpreterFrame();

  /// The target the interpreter computes for; null when it has none.
  virtual TargetInfoAttr getTargetInfo() const = 0;
  /// Records the result values of the operation being interpreted.
  virtual void setResults(::llvm::ArrayRef<::mlir::Attribute> values) = 0;
  /// Continues at the first operation of \p region, the arguments of its
  /// entry block bound to \p values in order.
  virtual void enterRegion(::mlir::Region &region,
                           ::llvm::ArrayRef<::mlir::Attribute> values) = 0;
  /// Makes \p values the results of \p op, in order, and continues with the
  /// operation after it.
  virtual void exitOperation(::mlir::Operation *op,
                             ::llvm::ArrayRef<::mlir::Attribute> values) = 0;
};

/// A failure to interpret an operation, at the operation.
struct InterpreterError {
  ::mlir::Location loc;
  ErrorOrSuccess message;
};

/// Success, or the error that stopped interpretation.
class InterpretOutcome {
public:
  static InterpretOutcome success() { return InterpretOutcome(); }
  static InterpretOutcome failure(::mlir::Location loc, ErrorOrSuccess message) {
    InterpretOutcome outcome;
    outcome.error.emplace(InterpreterError{loc, std::move(message)});
    return outcome;
  }

  bool succeeded() const { return !error; }
  /// The error of a failed outcome; null on success.
  const InterpreterError *getError() const { return error ? &*error : nullptr; }

private:
  std::optional<InterpreterError> error;
};

} // namespace V

#endif // ZADO_INTERFACES_INTERPRETERFRAME_H
