//===- FrameInterpreter.h - The walking interpreter's interface -*- C++ -*-===//
//
// The frame interpreters walk operations directly and keep one map from SSA
// values to their values per call frame. Their bodies may still hold
// parameter expressions, so besides InterpreterBase's operations handlers
// can ask a frame interpreter to substitute the bound parameter values into
// a type or an attribute. The elaborator's parametric interpreter implements
// those; the run loop lives in FrameInterpreterImpl.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_FRAMEINTERPRETER_H
#define ZADO_INTERPRETER_FRAMEINTERPRETER_H

#include "ZADO/interpreter/InterpreterBase.h"

namespace V {

class FrameInterpreter : public InterpreterBase {
public:
  /// Calls deeper than \p maxCallDepth frames are refused.
  FrameInterpreter(uint32_t maxCallDepth, TargetInfoAttr target);
  FrameInterpreter(uint32_t maxCallDepth, mlir::MLIRContext *context,
                   TargetInfoAttr target);
  ~FrameInterpreter() override;

  uint32_t getMaxCallDepth() const { return maxCallDepth; }
  /// Whether the operation being interpreted needs its parameters
  /// substituted; beforeOperation sets it.
  bool needsSubstitution() const { return substituteParams; }

  /// Reads through a memory reference without resetting the memory.
  ErrorOr<mlir::TypedAttr> loadFromPointer(mlir::Attribute reference,
                                           mlir::Type type) override;
  /// Runs the function whose body is \p body with \p arguments and a pointer
  /// of \p pointerType to a fresh slot for a value of \p resultType, and
  /// gives what the function wrote there; the memory is reset afterwards.
  InterpreterErrorOr<mlir::TypedAttr>
  callIntoMemory(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments,
                 mlir::Type pointerType, mlir::Type resultType) {
    return callWithResultSlot(body, arguments, pointerType, resultType);
  }

  /// \p values become the results of \p op, which then counts as the last
  /// operation run; returns the operation that runs next.
  virtual mlir::Operation *resumeAfter(mlir::Operation *op,
                                       llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// \p type, \p attr with the bound parameter values substituted; unchanged
  /// when the current operation needs no substitution.
  virtual mlir::Type substituteType(mlir::Type type) = 0;
  virtual mlir::Attribute substituteAttr(mlir::Attribute attr) = 0;
  virtual mlir::TypedAttr substituteTypedAttr(mlir::TypedAttr attr) = 0;
  /// Called before each operation is interpreted; decides whether it needs
  /// substitution.
  virtual void beforeOperation(mlir::Operation *op) = 0;

protected:
  uint32_t maxCallDepth;
  bool substituteParams = true;
};

} // namespace V

#endif // ZADO_INTERPRETER_FRAMEINTERPRETER_H
