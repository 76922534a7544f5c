//===- ComptimeInterpreter.h - The compiling interpreter -------*- C++ -*-===//
//
// ComptimeInterpreter runs function bodies compiled once into flat programs:
// a byte buffer of region headers and operation records whose operands and
// results are numbered value slots, so that running an operation costs no
// hash lookup. Its owner (the elaborator) compiles and caches the programs
// and finds the functions that calls name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_COMPTIMEINTERPRETER_H
#define ZADO_INTERPRETER_COMPTIMEINTERPRETER_H

#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "mlir/IR/OpDefinition.h"
#include "llvm/ADT/DenseMap.h"

#include <memory>
#include <vector>

namespace V {

/// A function body compiled for ComptimeInterpreter. Programs are read-only
/// once built, so interpreters on several threads may share one.
class ComptimeProgram {
public:
  /// Marks "no record": the end of a block, a region without operations.
  static constexpr uint32_t kNoRecord = ~uint32_t(0);

  /// A region's entry: the slots of its entry block's arguments.
  struct RegionHeader {
    uint32_t numArguments;
    uint32_t firstRecord;
    const uint32_t *argumentSlots() const {
      return reinterpret_cast<const uint32_t *>(this + 1);
    }
  };

  /// One operation: its execute handler (null: fold it), the slots of its
  /// operands and then of its results, and its extra data. The records of a
  /// block follow one another; an operation's regions lie between it and its
  /// successor.
  struct OpRecord {
    mlir::Operation *op;
    InterpreterOpHandlers::ExecuteFn execute;
    uint32_t numOperands;
    uint32_t numResults;
    uint32_t extraDataOffset;
    uint32_t nextRecord;
    const uint32_t *operandSlots() const {
      return reinterpret_cast<const uint32_t *>(this + 1);
    }
    const uint32_t *resultSlots() const { return operandSlots() + numOperands; }
    const void *extraData() const {
      return reinterpret_cast<const uint8_t *>(this) + extraDataOffset;
    }
  };

  uint32_t getSlotCount() const { return slotCount; }
  uint64_t getSize() const { return size; }
  const RegionHeader &getHeader(uint32_t offset) const {
    return *reinterpret_cast<const RegionHeader *>(bytes() + offset);
  }
  const OpRecord &getRecord(uint32_t offset) const {
    return *reinterpret_cast<const OpRecord *>(bytes() + offset);
  }
  /// The offset of the header of \p region, or of the record of \p op.
  uint32_t getOffset(mlir::Region &region) const;
  uint32_t getOffset(mlir::Operation *op) const;

private:
  friend class ComptimeProgramBuilder;
  const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(buffer.get()); }

  uint32_t slotCount = 0;
  uint64_t size = 0;
  /// 8-byte aligned.
  std::unique_ptr<uint64_t[]> buffer;
  /// Regions and region-holding operations, to their header or record.
  llvm::DenseMap<const void *, uint32_t> offsets;
};

/// Compiles \p body, the body of a function. \p target is handed to every
/// operation's compile handler.
InterpreterErrorOr<std::unique_ptr<ComptimeProgram>>
compileComptimeProgram(mlir::Region &body, TargetInfoAttr target);

/// What supplies compiled programs to a ComptimeInterpreter.
class ComptimeInterpreterOwner {
public:
  virtual ~ComptimeInterpreterOwner();
  /// The program of the function whose body is \p body, compiled at most
  /// once; a compilation error is returned as it is.
  virtual InterpreterErrorOr<const ComptimeProgram *> getProgram(mlir::Region &body) = 0;
};

class ComptimeInterpreter : public InterpreterBase {
public:
  /// Calls deeper than this many frames are refused by default.
  static constexpr uint32_t kDefaultMaxCallDepth = uint32_t(1) << 16;

  ComptimeInterpreter(TargetInfoAttr target, ComptimeInterpreterOwner &owner);
  /// \p target may be null.
  ComptimeInterpreter(mlir::MLIRContext *context, TargetInfoAttr target,
                      ComptimeInterpreterOwner &owner);
  ~ComptimeInterpreter() override;

  uint32_t getMaxCallDepth() const { return maxCallDepth; }
  void setMaxCallDepth(uint32_t depth) { maxCallDepth = depth; }

  /// Runs the function whose body is \p body with \p arguments and a pointer
  /// to a fresh slot for a value of \p resultType as its last argument, and
  /// gives what the function wrote there; the memory is reset afterwards.
  InterpreterErrorOr<mlir::TypedAttr>
  callIntoMemory(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments,
                 mlir::Type resultType) {
    return callWithResultSlot(body, arguments, mlir::Type(), resultType);
  }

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

private:
  struct ComptimeFrame {
    /// The function whose body the frame runs.
    mlir::Operation *callee = nullptr;
    /// Stack blobs allocated while the frame was the innermost.
    uint64_t stackBlobs = 0;
    /// The calling record in the caller's program.
    uint32_t returnPosition = ComptimeProgram::kNoRecord;
    /// Null for the outermost frame.
    const ComptimeProgram *callerProgram = nullptr;
    /// One value per slot of the callee's program; kept when the frame is
    /// reused.
    std::unique_ptr<mlir::Attribute[]> slots;
    uint32_t slotCapacity = 0;
  };

  /// Copies \p values into \p count slots, null past the values.
  void fillSlots(const uint32_t *slotNumbers, uint32_t count,
                 llvm::ArrayRef<mlir::Attribute> values);

  ComptimeInterpreterOwner &owner;
  uint32_t maxCallDepth = kDefaultMaxCallDepth;
  /// Only grows; the first `depth` entries are active.
  std::vector<ComptimeFrame> frames;
  uint64_t depth = 0;
  uint32_t position = ComptimeProgram::kNoRecord;
  const ComptimeProgram *program = nullptr;
  mlir::Attribute *slots = nullptr;
  /// Set when an operation moved the position itself.
  bool jumped = false;
  llvm::SmallVector<mlir::Attribute, 32> operandBuffer;
  llvm::SmallVector<mlir::OpFoldResult, 32> foldResults;
  llvm::SmallVector<mlir::Attribute> foldedValues;
  llvm::SmallVector<mlir::Attribute> finalResults;
};

} // namespace V

#endif // ZADO_INTERPRETER_COMPTIMEINTERPRETER_H
