//===- ComptimeProgram.cpp - Function bodies flattened for the interpreter ===//
//
// A body is compiled depth first: each region gets a header with the slots
// of its entry block's arguments, each operation a record with the slots of
// its operands and results and room for its extra data, followed by the
// records of its own regions. Values are numbered once, so the interpreter
// reads and writes an array where the IR would need a map.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/ComptimeInterpreter.h"
#include "ZADO/interpreter/InterpreterEngine.h"

#include "mlir/IR/Operation.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>

using namespace mlir;
using namespace V;

uint32_t ComptimeProgram::getOffset(Region &region) const {
  auto found = offsets.find(&region);
  if (found == offsets.end())
    llvm::report_fatal_error("INTERNAL ERROR: interpreter entered a region outside "
                             "its program");
  return found->second;
}

uint32_t ComptimeProgram::getOffset(Operation *op) const {
  auto found = offsets.find(op);
  if (found == offsets.end())
    llvm::report_fatal_error(llvm::Twine("INTERNAL ERROR: interpreter left operation '") +
                             (op ? op->getName().getStringRef() : "") +
                             "' outside its program");
  return found->second;
}

ComptimeInterpreterOwner::~ComptimeInterpreterOwner() = default;

namespace V {
class ComptimeProgramBuilder {
public:
  ComptimeProgramBuilder(TargetInfoAttr target) : target(target) {}

  InterpreterErrorOr<std::unique_ptr<ComptimeProgram>> build(Region &body);

private:
  /// The buffer grows in chunks of this many bytes.
  static constexpr uint64_t kChunk = 32 * 1024;
  /// Offsets are 32-bit; the last value is kNoRecord.
  static constexpr uint64_t kMaxSize = ComptimeProgram::kNoRecord;

  InterpretResult compileRegion(Region &region);
  InterpretResult compileOperation(Operation *op, bool isLast);
  /// Reserves \p bytes zeroed bytes at the next 8-aligned offset; nothing
  /// when the program would outgrow its 32-bit offsets.
  std::optional<uint32_t> reserve(uint64_t bytes);
  uint8_t *at(uint32_t offset) {
    return reinterpret_cast<uint8_t *>(program->buffer.get()) + offset;
  }
  uint32_t slotOf(Value value) {
    auto found = slots.find(value);
    // The body was checked: every operand is defined earlier in it.
    if (found == slots.end())
      llvm::report_fatal_error("INTERNAL ERROR: interpreter found no slot for a value");
    return found->second;
  }
  InterpreterError tooLarge(Operation *op) {
    return InterpreterError(op->getLoc(), ErrorOrSuccess::staticError(
                                              "function is too large to interpret"));
  }

  TargetInfoAttr target;
  std::unique_ptr<ComptimeProgram> program;
  uint64_t capacity = 0;
  llvm::DenseMap<Value, uint32_t> slots;
};
} // namespace V

std::optional<uint32_t> ComptimeProgramBuilder::reserve(uint64_t bytes) {
  uint64_t offset = llvm::alignTo(program->size, 8);
  uint64_t end = offset + bytes;
  if (end > kMaxSize)
    return std::nullopt;
  if (end > capacity) {
    uint64_t chunks = llvm::NextPowerOf2(llvm::divideCeil(end, kChunk));
    uint64_t newCapacity = chunks * kChunk;
    // Left uninitialised: every byte below the size is written by the copy
    // or zeroed below, and nothing reads beyond it. Zeroing the whole chunk
    // cost more than compiling a small body.
    std::unique_ptr<uint64_t[]> grown(new uint64_t[newCapacity / 8]);
    if (program->size)
      std::memcpy(grown.get(), program->buffer.get(), program->size);
    program->buffer = std::move(grown);
    capacity = newCapacity;
  }
  // The alignment padding before the reservation is zeroed with it.
  if (end > program->size)
    std::memset(at(uint32_t(program->size)), 0, end - program->size);
  program->size = end;
  return uint32_t(offset);
}

InterpretResult ComptimeProgramBuilder::compileOperation(Operation *op, bool isLast) {
  InterpreterOpHandlers handlers;
  if (auto interpreted = dyn_cast<BytecodeInterpreterOpInterface>(op))
    handlers = interpreted.getInterpreterHandlers();
  uint32_t numOperands = op->getNumOperands(), numResults = op->getNumResults();
  std::optional<uint32_t> recordOffset = reserve(
      sizeof(ComptimeProgram::OpRecord) + 4 * (uint64_t(numOperands) + numResults));
  // Extra data starts 8-aligned, so that handlers may keep any value there.
  std::optional<uint32_t> extraOffset = reserve(handlers.extraDataSize);
  if (!recordOffset || !extraOffset)
    return tooLarge(op);

  auto *record = reinterpret_cast<ComptimeProgram::OpRecord *>(at(*recordOffset));
  record->op = op;
  record->execute = handlers.execute;
  record->numOperands = numOperands;
  record->numResults = numResults;
  record->extraDataOffset = *extraOffset - *recordOffset;
  record->nextRecord = ComptimeProgram::kNoRecord;
  auto *slotNumbers = const_cast<uint32_t *>(record->operandSlots());
  for (Value operand : op->getOperands())
    *slotNumbers++ = slotOf(operand);
  for (Value result : op->getResults()) {
    slots[result] = program->slotCount;
    *slotNumbers++ = program->slotCount++;
  }

  if (handlers.compile) {
    ErrorOrSuccess compiled = handlers.compile(op, at(*extraOffset), target);
    if (compiled.isError())
      return InterpretResult::failure(op->getLoc(), std::move(compiled));
  }
  if (op->getNumRegions() != 0) {
    for (Region &region : op->getRegions()) {
      InterpretResult compiled = compileRegion(region);
      if (compiled.failed())
        return compiled;
    }
    program->offsets[op] = *recordOffset;
  }
  if (!isLast) {
    uint64_t next = llvm::alignTo(program->size, 8);
    if (next >= kMaxSize)
      return tooLarge(op);
    // The buffer may have moved while the regions were compiled.
    reinterpret_cast<ComptimeProgram::OpRecord *>(at(*recordOffset))->nextRecord =
        uint32_t(next);
  }
  return InterpretResult::success();
}

InterpretResult ComptimeProgramBuilder::compileRegion(Region &region) {
  Block *block = region.empty() ? nullptr : &region.front();
  uint32_t numArguments = block ? block->getNumArguments() : 0;
  std::optional<uint32_t> headerOffset =
      reserve(sizeof(ComptimeProgram::RegionHeader) + 4 * uint64_t(numArguments));
  if (!headerOffset)
    return tooLarge(region.getParentOp());
  auto *header = reinterpret_cast<ComptimeProgram::RegionHeader *>(at(*headerOffset));
  header->numArguments = numArguments;
  header->firstRecord = ComptimeProgram::kNoRecord;
  if (block) {
    auto *argumentSlots = const_cast<uint32_t *>(header->argumentSlots());
    for (BlockArgument argument : block->getArguments()) {
      slots[argument] = program->slotCount;
      *argumentSlots++ = program->slotCount++;
    }
    if (!block->empty())
      header->firstRecord = uint32_t(llvm::alignTo(program->size, 8));
    for (Operation &op : *block) {
      InterpretResult compiled = compileOperation(&op, &op == &block->back());
      if (compiled.failed())
        return compiled;
    }
  }
  program->offsets[&region] = *headerOffset;
  return InterpretResult::success();
}

InterpreterErrorOr<std::unique_ptr<ComptimeProgram>>
ComptimeProgramBuilder::build(Region &body) {
  InterpretResult checked = engine::checkInterpretableBody(body);
  if (checked.failed())
    return checked.takeError();
  program = std::make_unique<ComptimeProgram>();
  InterpretResult compiled = compileRegion(body);
  if (compiled.failed())
    return compiled.takeError();
  // A program lives as long as the pass that interprets it, and most are far
  // smaller than the chunk the buffer grew by: keep only what is used.
  if (capacity > program->size) {
    auto fitted = std::make_unique<uint64_t[]>(llvm::divideCeil(program->size, 8));
    if (program->size)
      std::memcpy(fitted.get(), program->buffer.get(), program->size);
    program->buffer = std::move(fitted);
    capacity = program->size;
  }
  return std::move(program);
}

InterpreterErrorOr<std::unique_ptr<ComptimeProgram>>
V::compileComptimeProgram(Region &body, TargetInfoAttr target) {
  return ComptimeProgramBuilder(target).build(body);
}
