//===- FrameInterpreterImpl.h - The walking interpreter --------*- C++ -*-===//
//
// FrameInterpreterImpl runs functions by walking their operations, with one
// map from SSA values to their values per call frame. It needs no compiling
// step, so it can run bodies that still change between evaluations, such as
// generator bodies whose parameters are bound as they run. The elaborator's
// parametric interpreter derives from it and supplies the lookup of callees
// and the substitution of parameters.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_FRAMEINTERPRETERIMPL_H
#define ZADO_INTERPRETER_FRAMEINTERPRETERIMPL_H

#include "ZADO/interpreter/memory/FrameInterpreter.h"

#include "mlir/IR/OpDefinition.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"

#include <memory>
#include <optional>

namespace V {

/// One call of the walking interpreter.
struct InterpreterFrame {
  /// The operation that made the call; null for the outermost frame.
  mlir::Operation *callOp = nullptr;
  /// The function whose body the frame runs.
  mlir::Operation *callee = nullptr;
  /// Stack blobs allocated while the frame was the innermost.
  uint64_t stackBlobs = 0;
  /// The value of every SSA value computed in the frame.
  llvm::DenseMap<mlir::Value, mlir::Attribute> values;
  /// The compile-time loops running in the frame.
  LoopStateMap loopStates;
};

class FrameInterpreterImpl : public FrameInterpreter {
public:
  using FrameInterpreter::FrameInterpreter;
  ~FrameInterpreterImpl() override;

  void exitOperation(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> values) override;
  void enterRegion(mlir::Region &region, llvm::ArrayRef<mlir::Attribute> values) override;
  InterpretResult enterFunction(mlir::Region &body,
                                llvm::ArrayRef<mlir::Attribute> arguments) override;
  void returnFromFunction(llvm::ArrayRef<mlir::Attribute> values) override;
  mlir::Operation *getCallOp(uint64_t level) override;
  void setResults(llvm::ArrayRef<mlir::Attribute> values) override;
  InterpretResult foldOperation(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute> operands) override;
  void noteStackAllocation() override;
  void resetFrames() override;
  InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>>
  callFunction(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments) override;
  InterpreterError addCallStackNotes(InterpreterError error) override;
  mlir::Operation *resumeAfter(mlir::Operation *op,
                               llvm::ArrayRef<mlir::Attribute> values) override;
  void restartOp(mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> values) override;
  LoopStateMap &getLoopStates() override { return currentFrame().loopStates; }

  /// The number of active call frames.
  uint64_t getDepth() const { return depth; }

  /// The size of the scratch buffer handed to the last prepare handler.
  uint64_t getScratchCapacity() const { return scratchCapacity; }

protected:
  InterpreterFrame &currentFrame() { return frames[depth - 1]; }

private:
  /// Runs \p op through its handlers or by folding.
  InterpretResult interpret(mlir::Operation *op);

  mlir::Block *currentBlock = nullptr;
  /// The operation interpreted last in the current block; null right after
  /// entering a region.
  mlir::Operation *cursor = nullptr;
  /// Only grows; the first `depth` entries are active.
  llvm::SmallVector<InterpreterFrame, 1> frames;
  uint64_t depth = 0;
  llvm::SmallVector<mlir::Attribute, 6> operandValues;
  std::unique_ptr<uint64_t[]> scratch;
  uint64_t scratchCapacity = 0;
  llvm::SmallVector<mlir::Attribute, 6> results;
  llvm::SmallVector<mlir::OpFoldResult, 6> foldResults;
  llvm::SmallVector<mlir::Attribute, 6> foldedValues;
  /// Bodies already found interpretable.
  llvm::DenseSet<mlir::Region *> checkedBodies;
  /// An error a handler caused by moving execution where it cannot go.
  std::optional<InterpreterError> movementError;
};

} // namespace V

#endif // ZADO_INTERPRETER_FRAMEINTERPRETERIMPL_H
