//===- FrameInterpreterImpl.cpp - The walking interpreter -----------------===//
//
// The cursor is the operation interpreted last in the current block; the
// loop runs the one after it. Handlers move the cursor themselves (region
// entry, exit, call, return); the values of a frame live in its map, so an
// operand that was never computed in the frame reads as null.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/FrameInterpreterImpl.h"
#include "ZADO/interpreter/InterpreterEngine.h"

#include "mlir/IR/Operation.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>

using namespace mlir;
using namespace V;

// Runs a function by stepping a cursor through its blocks, with SSA values kept in the current
// frame's map. callFunction enters the body, then repeatedly advances the cursor, charges the
// budget, gathers operands and runs a handler or the folder. Handlers redirect the run through the
// movement methods, which rewrite currentBlock and cursor; leaving the outermost frame clears
// currentBlock and so ends the loop. After an error the frames stay active for addCallStackNotes,
// until resetFrames drops them.
FrameInterpreterImpl::~FrameInterpreterImpl() = default;

//===----------------------------------------------------------------------===//
// Moving execution
//===----------------------------------------------------------------------===//

void FrameInterpreterImpl::exitOperation(Operation *op, ArrayRef<Attribute> values) {
  // A null operation means the outermost frame returned: its values become the results of
  // callFunction.
  if (!op) {
    currentBlock = nullptr;
    cursor = nullptr;
    results.assign(values.begin(), values.end());
    return;
  }
  currentBlock = op->getBlock();
  // setResults stores into the results of the cursor's operation, so the cursor has to move first.
  cursor = op;
  setResults(values);
}

void FrameInterpreterImpl::enterRegion(Region &region, ArrayRef<Attribute> values) {
  if (region.empty()) {
    // This method returns nothing, so the error is parked here and callFunction reports it once
    // the handler is done.
    movementError = engine::makeRanPastEndError(region.getParentOp());
    return;
  }
  Block &entry = region.front();
  InterpreterFrame &frame = currentFrame();
  for (auto [argument, value] : llvm::zip(entry.getArguments(), values))
    frame.values[argument] = value;
  currentBlock = &entry;
  cursor = nullptr;
}

InterpretResult FrameInterpreterImpl::enterFunction(Region &body,
                                                    ArrayRef<Attribute> arguments) {
  InterpretResult fits = engine::checkCallEntry(body, arguments, depth, maxCallDepth);
  if (fits.failed())
    return fits;

  // Entries past the depth are left from earlier calls and reused: after a chain three calls deep,
  // the next outermost call takes frames[0] again, hence the resets below. Growing may move the
  // frames, so a reference from currentFrame() must not be used across this.
  if (depth == frames.size())
    frames.emplace_back();
  InterpreterFrame &frame = frames[depth++];
  frame.callOp = cursor;
  frame.callee = body.getParentOp();
  frame.stackBlobs = 0;
  frame.values.clear();
  frame.loopStates.clear();
  // Checked with the frame active, as the compiling interpreter compiles
  // it: the notes name the function.
  if (!checkedBodies.contains(&body)) {
    InterpretResult checked = engine::checkInterpretableBody(body);
    if (checked.failed())
      return checked;
    // Only a successful check is remembered, so later or recursive calls skip it.
    checkedBodies.insert(&body);
  }
  enterRegion(body, arguments);
  return InterpretResult::success();
}

void FrameInterpreterImpl::returnFromFunction(ArrayRef<Attribute> values) {
  InterpreterFrame &frame = currentFrame();
  popStackBlobs(frame.stackBlobs);
  Operation *callOp = frame.callOp;
  // The frame is dropped before exitOperation, so that the values land in the caller's map.
  --depth;
  exitOperation(callOp, values);
}

Operation *FrameInterpreterImpl::resumeAfter(Operation *op, ArrayRef<Attribute> values) {
  exitOperation(op, values);
  cursor = op->getNextNode();
  return cursor;
}

void FrameInterpreterImpl::restartOp(Operation *op, ArrayRef<Attribute> values) {
  // The values are stored as the results of the operation before the cursor steps back to run it
  // again.
  exitOperation(op, values);
  // A null cursor runs the block's first operation next.
  cursor = op->getPrevNode();
}

Operation *FrameInterpreterImpl::getCallOp(uint64_t level) {
  if (level >= depth)
    return nullptr;
  // Level 0 is the innermost call: at depth 3 it reads frames[2], and level 2 reads frames[0].
  return frames[depth - 1 - level].callOp;
}

void FrameInterpreterImpl::setResults(ArrayRef<Attribute> values) {
  InterpreterFrame &frame = currentFrame();
  for (auto [result, value] : llvm::zip(cursor->getResults(), values))
    frame.values[result] = value;
}

InterpretResult FrameInterpreterImpl::foldOperation(Operation *op,
                                                    ArrayRef<Attribute> operands) {
  InterpreterFrame &frame = currentFrame();
  InterpretResult folded = engine::foldToAttributes(
      op, operands, foldResults, foldedValues,
      [&](Value value) -> std::optional<Attribute> { return frame.values[value]; });
  if (folded.failed())
    return folded;
  for (auto [result, value] : llvm::zip(op->getResults(), foldedValues))
    frame.values[result] = value;
  return InterpretResult::success();
}

void FrameInterpreterImpl::noteStackAllocation() {
  if (depth != 0)
    ++currentFrame().stackBlobs;
}

void FrameInterpreterImpl::resetFrames() {
  depth = 0;
  currentBlock = nullptr;
  // A cursor left from a failed run would be recorded as the caller of the next outermost frame.
  cursor = nullptr;
  movementError.reset();
}

//===----------------------------------------------------------------------===//
// The run loop
//===----------------------------------------------------------------------===//

InterpretResult FrameInterpreterImpl::interpret(Operation *op) {
  auto interpreted = dyn_cast<BytecodeInterpreterOpInterface>(op);
  InterpreterOpHandlers handlers;
  if (interpreted)
    handlers = interpreted.getInterpreterHandlers();
  if (!handlers.executeInFrame)
    return foldOperation(op, operandValues);

  if (handlers.prepareInFrame) {
    if (scratchCapacity < handlers.extraDataSize) {
      // NextPowerOf2 is strictly greater than its argument: 40 bytes give 64, and 64 give 128. The
      // buffer is not cleared between operations, so a prepare handler must write whatever its
      // execute handler reads.
      scratchCapacity = llvm::NextPowerOf2(handlers.extraDataSize);
      scratch = std::make_unique<uint64_t[]>(llvm::divideCeil(scratchCapacity, 8));
    }
    ErrorOrSuccess prepared = handlers.prepareInFrame(op, scratch.get(), getTarget(),
                                                      operandValues, *this);
    if (prepared.isError())
      return InterpretResult::failure(op->getLoc(), std::move(prepared));
  }
  InterpretResult executed =
      handlers.executeInFrame(op, operandValues, scratch.get(), *this);
  if (executed.succeeded())
    return executed;
  InterpreterError error =
      makeOperationError(op, operandValues, "failed to interpret operation ");
  // The handler's own error becomes a note below one naming the operation; errors from preparing
  // are returned without this wrapper.
  error.notes.push_back(executed.takeError());
  return error;
}

InterpreterErrorOr<SmallVector<Attribute>>
FrameInterpreterImpl::callFunction(Region &body, ArrayRef<Attribute> arguments) {
  // Only an outermost call gets a fresh budget.
  if (depth == 0)
    restartOperationBudget();
  InterpretResult entered = enterFunction(body, arguments);
  if (entered.failed())
    return entered.takeError();

  while (currentBlock) {
    Operation *op = cursor ? cursor->getNextNode()
                           : (currentBlock->empty() ? nullptr : &currentBlock->front());
    if (!op)
      return engine::makeRanPastEndError(cursor ? cursor : currentBlock->getParentOp());
    // Set before the operation runs, because enterFunction records the cursor as the call and
    // setResults writes to its results.
    cursor = op;
    if (!chargeOperation())
      return makeBudgetError(op);

    operandValues.clear();
    InterpreterFrame &frame = currentFrame();
    for (Value operand : op->getOperands())
      operandValues.push_back(frame.values[operand]);
    beforeOperation(op);

    InterpretResult done = interpret(op);
    if (done.failed())
      return done.takeError();
    if (movementError) {
      InterpreterError error = std::move(*movementError);
      // Moving out of an optional leaves it engaged, so it is reset explicitly; otherwise the next
      // run would report this error again.
      movementError.reset();
      return error;
    }
  }
  if (depth != 0)
    llvm::report_fatal_error(llvm::Twine("exiting interpreter with remaining stack frames ") +
                             llvm::Twine(depth));
  return SmallVector<Attribute>(results);
}

InterpreterError FrameInterpreterImpl::addCallStackNotes(InterpreterError error) {
  // Wraps from the innermost frame outwards: depth 3 visits 2, 1, 0.
  for (uint64_t index = std::min<uint64_t>(depth, frames.size()); index-- > 0;)
    error = engine::wrapInCallFrame(std::move(error), frames[index].callee,
                                    frames[index].callOp);
  return error;
}
