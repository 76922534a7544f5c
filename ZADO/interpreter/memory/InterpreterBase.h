//===- InterpreterBase.h - The abstract compile-time interpreter -*- C++ -*-===//
//
// Every compile-time interpreter owns one simulated, byte-addressed memory:
// four spaces cut out of a private address range, the table of symbolic slots
// that stands for values without a byte form, and the arena that holds the
// bytes of every owned blob. The operations on that memory are in
// InterpreterMemory.h.
//
// InterpreterBase also declares the operations through which operation
// handlers steer execution (enter a region, give results, call and return,
// fold). Both interpreter families implement them, so one handler serves
// both.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_MEMORY_INTERPRETERBASE_H
#define ZADO_INTERPRETER_MEMORY_INTERPRETERBASE_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interfaces/InterpreterInterfaces.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Allocator.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace V {

namespace InterpreterMemory {

/// One bit per byte offset of a blob. Small blobs keep their bits inline;
/// only blobs that ever held a pointer or a symbolic slot index get one.
class OffsetBitSet {
public:
  explicit OffsetBitSet(uint64_t size) : numBits(size) {
    words.assign((size + 63) / 64, 0);
  }

  uint64_t size() const { return numBits; }
  bool test(uint64_t offset) const {
    return offset < numBits && (words[offset / 64] >> (offset % 64)) & 1;
  }
  void set(uint64_t offset) {
    if (offset < numBits)
      words[offset / 64] |= uint64_t(1) << (offset % 64);
  }
  /// Clears the bits of [begin, end), clamped to the set.
  void reset(uint64_t begin, uint64_t end);
  /// Whether any bit of [begin, end) is set, clamped to the set.
  bool any(uint64_t begin, uint64_t end) const;
  /// The first set bit at or after \p offset, or size() when there is none.
  uint64_t findNext(uint64_t offset) const;

private:
  llvm::SmallVector<uint64_t, 6> words;
  uint64_t numBits;
};

/// One allocation inside a space.
struct Blob {
  enum class Storage : uint8_t {
    /// Bytes taken from the interpreter's arena: readable and writable.
    Owned,
    /// The read-only bytes of a memory handle (constants, frozen globals).
    Handle,
    /// Freed for the last time: no bytes any more.
    Released,
  };

  int64_t start = 0;
  uint64_t size = 0;
  uint64_t alignment = 1;
  uint32_t addressSpace = 0;
  Storage storage = Storage::Owned;
  /// The owned bytes, or the handle's bytes (never written through).
  uint8_t *bytes = nullptr;
  /// The backing handle while the storage is Handle.
  MemoryHandleAttr handle;
  /// 1 after allocation, 0 after import; a free that takes it from 1 to 0
  /// releases the blob.
  int64_t referenceCount = 1;
  /// Set bits mark the first byte of a stored pointer.
  std::optional<OffsetBitSet> pointerRegions;
  /// Set bits mark the first byte of a stored symbolic slot index.
  std::optional<OffsetBitSet> symbolReferences;

  bool isOwned() const { return storage == Storage::Owned; }
  bool isReleased() const { return storage == Storage::Released; }
};

/// A fixed address range holding blobs in increasing address order.
/// Allocation only appends, so the list stays sorted.
struct Space {
  MemoryKind kind = MemoryKind::heap;
  int64_t firstAddress = 0;
  /// Exclusive.
  int64_t endAddress = 0;
  std::vector<Blob> blobs;

  bool contains(int64_t address) const {
    return address >= firstAddress && address < endAddress;
  }
};

} // namespace InterpreterMemory

/// The interpreter of compile-time code: its memory, its limits and the
/// operations that handlers call. The two interpreter families derive from
/// it.
class InterpreterBase {
public:
  /// The context is the target's.
  explicit InterpreterBase(TargetInfoAttr target);
  /// \p target may be null: operations that need the target model then fail
  /// with their own messages.
  InterpreterBase(mlir::MLIRContext *context, TargetInfoAttr target);
  virtual ~InterpreterBase();

  InterpreterBase(const InterpreterBase &) = delete;
  InterpreterBase &operator=(const InterpreterBase &) = delete;

  mlir::MLIRContext *getContext() const { return context; }
  TargetInfoAttr getTarget() const { return target; }

  /// P: the size in bits of pointers of address space 0 (0 without target).
  unsigned getPointerBitWidth() const { return pointerBits; }
  /// B: the size in bytes of those pointers.
  unsigned getPointerByteSize() const { return (pointerBits + 7) / 8; }
  /// The width of `index` values in memory: the target's index width, else P.
  unsigned getIndexBitWidth() const;

  InterpreterMemory::Space &getSpace(MemoryKind kind);
  const InterpreterMemory::Space &getSpace(MemoryKind kind) const;

  std::vector<mlir::TypedAttr> &getSymbolicSlots() { return symbolicSlots; }
  /// The compiler globals of the running evaluation: the value last stored
  /// under each name, which the evaluation may also bind beforehand.
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> &getCompilerGlobals() {
    return compilerGlobals;
  }
  const std::vector<mlir::TypedAttr> &getSymbolicSlots() const {
    return symbolicSlots;
  }

  /// Takes \p size bytes for an owned blob from the arena; null when that
  /// would take the owned bytes past their limit. The bytes never move and
  /// live until the next reset.
  uint8_t *allocateBlobBytes(uint64_t size, uint64_t alignment);

  /// Drops every frame, every blob of the four spaces and every symbolic
  /// slot, and gives the arena's bytes back for reuse.
  void resetMemory();

  //===--------------------------------------------------------------------===//
  // Limits
  //===--------------------------------------------------------------------===//

  /// Runaway compile-time code ends with an error instead of running, or
  /// allocating, without end.
  static constexpr uint64_t kDefaultOperationBudget = 1'000'000'000;
  static constexpr uint64_t kDefaultOwnedBytesLimit = uint64_t(1) << 30;

  /// How many operations one top-level run may execute.
  uint64_t getOperationBudget() const { return operationBudget; }
  void setOperationBudget(uint64_t budget) { operationBudget = budget; }
  /// How many bytes the owned blobs may take between two resets.
  uint64_t getOwnedBytesLimit() const { return ownedBytesLimit; }
  void setOwnedBytesLimit(uint64_t limit) { ownedBytesLimit = limit; }
  /// Bytes taken by owned blobs since the last reset.
  uint64_t getOwnedBytes() const { return ownedBytes; }

  //===--------------------------------------------------------------------===//
  // Top-level evaluations
  //===--------------------------------------------------------------------===//

  /// Runs the function whose body is \p body on \p arguments: their memory
  /// references are imported first, pointers in the results leave as
  /// references, and call failures carry the call-stack notes. The memory is
  /// reset afterwards, whatever happened.
  InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>>
  evaluateCall(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments);

  //===--------------------------------------------------------------------===//
  // Operations that handlers call, and the interpreters implement
  //===--------------------------------------------------------------------===//

  /// The body of the function \p callee names; null when there is none.
  virtual mlir::Region *lookupFunction(mlir::SymbolRefAttr callee) = 0;
  /// Reads a value of \p type through the memory reference \p reference;
  /// pointers in it leave as references. This form resets the memory.
  virtual ErrorOr<mlir::TypedAttr> loadFromPointer(mlir::Attribute reference,
                                                   mlir::Type type);
  /// \p values become the results of \p op, a region-holding operation of
  /// the running function; execution continues after it.
  virtual void exitOperation(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// \p values become the entry block arguments of \p region, a region of
  /// the running function; execution continues at its first operation.
  virtual void enterRegion(mlir::Region &region,
                           llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// Pushes a frame for the function whose body is \p body and starts it
  /// with \p arguments. A call's handler calls it; the call's results arrive
  /// through returnFromFunction.
  virtual InterpretResult enterFunction(mlir::Region &body,
                                        llvm::ArrayRef<mlir::Attribute> arguments) = 0;
  /// Pops the innermost frame; \p values become the results of its call.
  virtual void returnFromFunction(llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// The call operation that created the frame \p level steps above the
  /// innermost one; null beyond the outermost frame or for it.
  virtual mlir::Operation *getCallOp(uint64_t level) = 0;
  /// \p values become the results of the operation being interpreted.
  virtual void setResults(llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// Interprets \p op by folding it over \p operands.
  virtual InterpretResult foldOperation(mlir::Operation *op,
                                        llvm::ArrayRef<mlir::Attribute> operands) = 0;
  /// One more stack blob belongs to the innermost frame.
  virtual void noteStackAllocation() = 0;
  /// Drops every frame.
  virtual void resetFrames() = 0;
  /// Runs the function whose body is \p body to completion.
  virtual InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>>
  callFunction(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments) = 0;
  /// Wraps \p error with one note per active frame, the outermost function
  /// outermost.
  virtual InterpreterError addCallStackNotes(InterpreterError error) = 0;

protected:
  /// loadFromPointer without the reset.
  ErrorOr<mlir::TypedAttr> loadThroughReference(mlir::Attribute reference,
                                                mlir::Type type);
  /// Runs the function whose body is \p body with \p arguments and a pointer
  /// of \p pointerType (the type of the body's last argument when null) to a
  /// fresh slot for a value of \p resultType, and gives the value the
  /// function wrote there. Resets the memory afterwards.
  InterpreterErrorOr<mlir::TypedAttr>
  callWithResultSlot(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments,
                     mlir::Type pointerType, mlir::Type resultType);

  /// Drops the last \p count blobs of the stack: those of a returning frame.
  void popStackBlobs(uint64_t count);

  /// Whether one more operation fits the run's budget; counts it.
  bool chargeOperation() {
    if (operationsLeft == 0)
      return false;
    --operationsLeft;
    return true;
  }
  /// Starts the budget of a new top-level run.
  void restartOperationBudget() { operationsLeft = operationBudget; }
  /// The error of an operation that no longer fits the budget.
  InterpreterError makeBudgetError(mlir::Operation *op) const;

private:
  mlir::MLIRContext *context;
  TargetInfoAttr target;
  InterpreterMemory::Space heapSpace;
  InterpreterMemory::Space stackSpace;
  InterpreterMemory::Space constGlobalSpace;
  InterpreterMemory::Space persistentSpace;
  std::vector<mlir::TypedAttr> symbolicSlots;
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> compilerGlobals;
  llvm::BumpPtrAllocator blobArena;
  unsigned pointerBits = 0;
  uint64_t ownedBytes = 0;
  uint64_t ownedBytesLimit = kDefaultOwnedBytesLimit;
  uint64_t operationBudget = kDefaultOperationBudget;
  uint64_t operationsLeft = kDefaultOperationBudget;
};

/// The located error of operation \p op that failed: \p prefix, the
/// operation's name, its attributes in braces (when it has any), its operand
/// values in parentheses, then \p suffix.
InterpreterError makeOperationError(mlir::Operation *op,
                                    llvm::ArrayRef<mlir::Attribute> operands,
                                    llvm::StringRef prefix,
                                    llvm::StringRef suffix = "");

/// Writes one attribute of an operation as `name: value`, the value printed
/// with its type.
void printNamedAttribute(llvm::raw_ostream &os, mlir::NamedAttribute attribute);

} // namespace V

#endif // ZADO_INTERPRETER_MEMORY_INTERPRETERBASE_H
