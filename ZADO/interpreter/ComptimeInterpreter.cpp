//===- ComptimeInterpreter.cpp - The compiling interpreter ----------------===//
//
// The run loop walks operation records by offset. Handlers move the position
// themselves (calls, returns, structured control flow) and set the jumped
// flag; otherwise the loop goes on with the next record of the block. Frames,
// their slot arrays and the operand buffer are reused across calls.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/ComptimeInterpreter.h"
#include "ZADO/interpreter/InterpreterEngine.h"

#include "mlir/IR/Operation.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace V;

using OpRecord = ComptimeProgram::OpRecord;

ComptimeInterpreter::ComptimeInterpreter(TargetInfoAttr target,
                                         ComptimeInterpreterOwner &owner)
    : ComptimeInterpreter(target ? target.getContext() : nullptr, target, owner) {}

ComptimeInterpreter::ComptimeInterpreter(MLIRContext *context, TargetInfoAttr target,
                                         ComptimeInterpreterOwner &owner)
    : InterpreterBase(context, target), owner(owner) {
  frames.reserve(256);
}

ComptimeInterpreter::~ComptimeInterpreter() = default;

void ComptimeInterpreter::fillSlots(const uint32_t *slotNumbers, uint32_t count,
                                    ArrayRef<Attribute> values) {
  for (uint32_t index = 0; index < count; ++index)
    slots[slotNumbers[index]] = index < values.size() ? values[index] : Attribute();
}

//===----------------------------------------------------------------------===//
// Moving execution
//===----------------------------------------------------------------------===//

void ComptimeInterpreter::exitOperation(Operation *op, ArrayRef<Attribute> values) {
  const OpRecord &record = program->getRecord(program->getOffset(op));
  fillSlots(record.resultSlots(), record.numResults, values);
  position = record.nextRecord;
  jumped = true;
}

void ComptimeInterpreter::enterRegion(Region &region, ArrayRef<Attribute> values) {
  const ComptimeProgram::RegionHeader &header =
      program->getHeader(program->getOffset(region));
  fillSlots(header.argumentSlots(), header.numArguments, values);
  position = header.firstRecord;
  jumped = true;
}

InterpretResult ComptimeInterpreter::enterFunction(Region &body,
                                                   ArrayRef<Attribute> arguments) {
  InterpretResult fits = engine::checkCallEntry(body, arguments, depth, maxCallDepth);
  if (fits.failed())
    return fits;

  if (depth == frames.size())
    frames.emplace_back();
  ComptimeFrame &frame = frames[depth++];
  frame.callee = body.getParentOp();
  frame.stackBlobs = 0;
  frame.returnPosition = position;
  frame.callerProgram = program;

  // The new frame stays active on failure, so the notes name the callee.
  InterpreterErrorOr<const ComptimeProgram *> callee = owner.getProgram(body);
  if (callee.failed())
    return callee.takeError();
  const ComptimeProgram *calleeProgram = *callee;
  if (frame.slotCapacity < calleeProgram->getSlotCount() || !frame.slots) {
    frame.slotCapacity = uint32_t(llvm::NextPowerOf2(calleeProgram->getSlotCount()));
    frame.slots = std::make_unique<Attribute[]>(frame.slotCapacity);
  }
  program = calleeProgram;
  slots = frame.slots.get();
  const ComptimeProgram::RegionHeader &header = program->getHeader(0);
  fillSlots(header.argumentSlots(), header.numArguments, arguments);
  position = header.firstRecord;
  jumped = true;
  return InterpretResult::success();
}

void ComptimeInterpreter::returnFromFunction(ArrayRef<Attribute> values) {
  ComptimeFrame &frame = frames[depth - 1];
  popStackBlobs(frame.stackBlobs);
  position = frame.returnPosition;
  program = frame.callerProgram;
  jumped = true;
  --depth;
  if (!program) {
    finalResults.assign(values.begin(), values.end());
    slots = nullptr;
    return;
  }
  slots = frames[depth - 1].slots.get();
  const OpRecord &call = program->getRecord(position);
  fillSlots(call.resultSlots(), call.numResults, values);
  position = call.nextRecord;
}

Operation *ComptimeInterpreter::getCallOp(uint64_t level) {
  if (level >= depth)
    return nullptr;
  const ComptimeFrame &frame = frames[depth - 1 - level];
  if (!frame.callerProgram)
    return nullptr;
  return frame.callerProgram->getRecord(frame.returnPosition).op;
}

void ComptimeInterpreter::setResults(ArrayRef<Attribute> values) {
  const OpRecord &record = program->getRecord(position);
  fillSlots(record.resultSlots(), record.numResults, values);
}

InterpretResult ComptimeInterpreter::foldOperation(Operation *op,
                                                   ArrayRef<Attribute> operands) {
  // Only an operand can stand for itself here: the program knows no other
  // value by its SSA name while it runs.
  InterpretResult folded =
      engine::foldToAttributes(op, operands, foldResults, foldedValues, [&](Value value) {
        return engine::getOperandValue(op, operands, value);
      });
  if (folded.succeeded())
    setResults(foldedValues);
  return folded;
}

void ComptimeInterpreter::noteStackAllocation() {
  if (depth != 0)
    ++frames[depth - 1].stackBlobs;
}

void ComptimeInterpreter::resetFrames() {
  depth = 0;
  position = ComptimeProgram::kNoRecord;
  program = nullptr;
  slots = nullptr;
}

//===----------------------------------------------------------------------===//
// The run loop
//===----------------------------------------------------------------------===//

InterpreterErrorOr<SmallVector<Attribute>>
ComptimeInterpreter::callFunction(Region &body, ArrayRef<Attribute> arguments) {
  if (depth == 0)
    restartOperationBudget();
  InterpretResult entered = enterFunction(body, arguments);
  if (entered.failed())
    return entered.takeError();

  Operation *last = body.getParentOp();
  while (program) {
    if (position == ComptimeProgram::kNoRecord)
      return engine::makeRanPastEndError(last);
    const OpRecord &record = program->getRecord(position);
    Operation *op = record.op;
    if (!chargeOperation())
      return makeBudgetError(op);
    jumped = false;
    operandBuffer.resize(record.numOperands);
    const uint32_t *operandSlots = record.operandSlots();
    for (uint32_t index = 0; index < record.numOperands; ++index)
      operandBuffer[index] = slots[operandSlots[index]];

    if (record.execute) {
      InterpretResult executed =
          record.execute(op, operandBuffer, record.extraData(), *this);
      if (executed.failed()) {
        InterpreterError error =
            makeOperationError(op, operandBuffer, "failed to interpret operation ");
        error.notes.push_back(executed.takeError());
        return error;
      }
    } else {
      InterpretResult folded = foldOperation(op, operandBuffer);
      if (folded.failed())
        return folded.takeError();
    }
    if (!jumped)
      position = record.nextRecord;
    last = op;
  }
  if (depth != 0)
    llvm::report_fatal_error(llvm::Twine("exiting interpreter with remaining stack frames ") +
                             llvm::Twine(depth));
  return SmallVector<Attribute>(finalResults);
}

InterpreterError ComptimeInterpreter::addCallStackNotes(InterpreterError error) {
  for (uint64_t index = std::min<uint64_t>(depth, frames.size()); index-- > 0;) {
    const ComptimeFrame &frame = frames[index];
    Operation *callOp = frame.callerProgram
                            ? frame.callerProgram->getRecord(frame.returnPosition).op
                            : nullptr;
    error = engine::wrapInCallFrame(std::move(error), frame.callee, callOp);
  }
  return error;
}
