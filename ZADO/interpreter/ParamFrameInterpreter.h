//===- ParamFrameInterpreter.h - Parameter frames of the walking interpreter -*- C++ -*-===//
//
// The interpreters that run generator bodies keep the parameter values they
// are handed in frames of tagged groups: a call opens a frame, branches and
// loops push and pop groups inside it, and the frame ends when the callee
// returns to the depth it was opened at, together with the scopes of
// bindings entered at its call level. How a scope holds its bindings is the
// deriving interpreter's.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_PARAMFRAMEINTERPRETER_H
#define ZADO_INTERPRETER_PARAMFRAMEINTERPRETER_H

#include "ZADO/interpreter/FrameInterpreterImpl.h"

#include "llvm/ADT/SmallVector.h"

namespace V {

class ParamFrameInterpreter : public FrameInterpreterImpl {
public:
  using FrameInterpreterImpl::FrameInterpreterImpl;

  /// One group of parameter values and the operation that pushed it.
  struct ParamGroup {
    llvm::SmallVector<mlir::Attribute> values;
    mlir::Operation *tag = nullptr;
  };
  /// The groups of one call, or of the run's own parameters. A frame that a
  /// call opened ends when the callee returns to the depth it was opened at.
  struct ParamFrame {
    llvm::SmallVector<ParamGroup> groups;
    bool openedByCall = false;
    uint64_t callDepth = 0;
  };

  void returnFromFunction(llvm::ArrayRef<mlir::Attribute> values) override;
  void pushParamGroup(llvm::ArrayRef<mlir::Attribute> values, bool newFrame,
                      mlir::Operation *tag) override;
  void popParamGroups(bool wholeFrame, mlir::Operation *tag) override;
  void appendParams(llvm::ArrayRef<mlir::Attribute> values,
                    mlir::Operation *tag) override;
  void bindGeneratorParams(mlir::Operation *generator,
                           llvm::ArrayRef<mlir::Attribute> values) override;
  /// A typed attribute substitutes as any attribute; null when it does not
  /// stay typed.
  mlir::TypedAttr substituteTypedAttr(mlir::TypedAttr attr) override {
    return llvm::dyn_cast_or_null<mlir::TypedAttr>(substituteAttr(attr));
  }
  mlir::TypedAttr evaluateTypedAttr(mlir::TypedAttr value) override {
    return substituteTypedAttr(value);
  }

  llvm::ArrayRef<ParamFrame> getParamFrames() const { return paramFrames; }

protected:
  /// The number of parameter frames that calls opened: the call level of
  /// the scopes entered now.
  size_t getCallLevel() const;
  /// Leaves every scope entered at call level \p level or deeper.
  virtual void leaveScopesFrom(size_t level) = 0;

  llvm::SmallVector<ParamFrame> paramFrames;
};

} // namespace V

#endif // ZADO_INTERPRETER_PARAMFRAMEINTERPRETER_H
