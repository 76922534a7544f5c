//===- InterpreterEngine.cpp - What both interpreter families share -------===//
//
// Both interpreters only run what they can run soundly: bodies whose regions
// have one block and whose operands are the function's own, calls with the
// arguments the callee takes, and folds that give one value per result.
// Everything else is an error at the operation, never a crash.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpreterEngine.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V;

/// The symbol name of a function, or nothing.
static StringRef getFunctionName(Operation *function) {
  // A region without a parent operation gives a null function here; the empty name then leaves a
  // bare "@" in the messages built from it.
  if (!function)
    return "";
  auto name = function->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
  return name ? name.getValue() : "";
}

static Location getFunctionLoc(Region &body) {
  return body.getParentOp() ? body.getParentOp()->getLoc() : body.getLoc();
}

InterpretResult V::engine::checkInterpretableBody(Region &body) {
  // The walk callback can only return a WalkResult, so the error travels out through this
  // variable; a set value means the body was refused.
  std::optional<InterpreterError> error;
  auto checkRegion = [&](Region &region) {
    if (region.getBlocks().size() <= 1)
      return true;
    error.emplace(getFunctionLoc(region),
                  ErrorOrSuccess::staticError(
                      "cannot interpret a region with more than one block"));
    return false;
  };
  // The walk below visits the operations inside the body but never hands over the body region
  // itself, so its own block count is checked first. An empty region passes here; checkCallEntry
  // refuses it when it is called.
  if (!checkRegion(body))
    return std::move(*error);
  body.walk([&](Operation *op) {
    // isAncestor also holds for the body itself, so an operation in a nested region may use values
    // and block arguments of any region around it up to the body. A value defined above the body
    // is refused, as the callee's frame would have no value for it.
    for (OpOperand &operand : op->getOpOperands())
      if (!body.isAncestor(operand.get().getParentRegion())) {
        error.emplace(op->getLoc(),
                      ErrorOrSuccess(llvm::Twine("operand #") +
                                     llvm::Twine(operand.getOperandNumber()) +
                                     " is defined outside the interpreted function"));
        return WalkResult::interrupt();
      }
    // The walk is post-order: operations inside a nested region are visited before the operation
    // that owns it. A bad operand in there is therefore reported ahead of the region's block
    // count.
    for (Region &region : op->getRegions())
      if (!checkRegion(region))
        return WalkResult::interrupt();
    return WalkResult::advance();
  });
  if (error)
    return std::move(*error);
  return InterpretResult::success();
}

InterpretResult V::engine::checkCallEntry(Region &body, ArrayRef<Attribute> arguments,
                                          uint64_t depth, uint64_t maxDepth) {
  // The depth counts the frames already active, so the message adds the one being refused. With
  // maxDepth 2, calls at depth 0 and 1 pass, and a call at depth 2 fails as "3 levels deep". A
  // maxDepth of 0 refuses every call.
  if (depth >= maxDepth)
    return InterpretResult::failure(
        getFunctionLoc(body), ErrorOrSuccess(llvm::Twine("interpreter is ") +
                                             llvm::Twine(maxDepth + 1) +
                                             " levels deep - infinite recursion?"));
  StringRef name = getFunctionName(body.getParentOp());
  // This must come before the argument check, because front() needs a block to exist.
  if (body.empty())
    return InterpretResult::failure(
        getFunctionLoc(body),
        ErrorOrSuccess(llvm::Twine("function @") + name + " has no body to interpret"));
  // Only the number of arguments is compared, not their types.
  unsigned expected = body.front().getNumArguments();
  if (arguments.size() != expected)
    return InterpretResult::failure(
        getFunctionLoc(body),
        ErrorOrSuccess(llvm::Twine("function @") + name + " takes " +
                       llvm::Twine(expected) + " arguments, but the call passes " +
                       llvm::Twine(arguments.size())));
  return InterpretResult::success();
}

InterpreterError V::engine::makeRanPastEndError(Operation *op) {
  return InterpreterError(op->getLoc(),
                          ErrorOrSuccess::staticError(
                              "interpretation ran past the end of a block"));
}

InterpreterError V::engine::wrapInCallFrame(InterpreterError error, Operation *callee,
                                            Operation *callOp) {
  // The notes nest from the inside out: the original error sits under the callee's note, which in
  // turn sits under the call's note. The callee must not be null, since its location is read here.
  InterpreterError wrapped(callee->getLoc(),
                           ErrorOrSuccess(llvm::Twine("failed to interpret function @") +
                                          getFunctionName(callee)),
                           std::move(error));
  // A function entered without a call operation, such as the outermost one of a run, gets the
  // callee's note alone.
  if (!callOp)
    return wrapped;
  return InterpreterError(callOp->getLoc(),
                          ErrorOrSuccess::staticError("failed to evaluate call"),
                          std::move(wrapped));
}

std::optional<Attribute> V::engine::getOperandValue(Operation *op,
                                                    ArrayRef<Attribute> operands,
                                                    Value value) {
  // The array is indexed by operand number, so it must hold one entry per operand of the
  // operation. When a value is used twice, the first use answers for both.
  for (OpOperand &operand : op->getOpOperands())
    if (operand.get() == value)
      return operands[operand.getOperandNumber()];
  // An empty optional means that the value is no operand of this operation, which differs from an
  // operand whose attribute is null.
  return std::nullopt;
}

InterpretResult V::engine::foldToAttributes(
    Operation *op, ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &scratch,
    SmallVectorImpl<Attribute> &results,
    llvm::function_ref<std::optional<Attribute>(Value)> valueOf) {
  // Both buffers belong to the caller and may hold entries from an earlier operation. After a
  // failure, results can be partly filled and must not be used.
  scratch.clear();
  results.clear();
  // A fold in place gives no results; the interpreter cannot tell what the
  // operation's results are then.
  if (failed(op->fold(operands, scratch)) ||
      (scratch.empty() && op->getNumResults() != 0))
    return makeOperationError(op, operands, "failed to fold operation ");
  // An operation without results may fold to an empty list; the loop then does nothing and the
  // fold succeeds with no values.
  for (OpFoldResult folded : scratch) {
    if (auto value = dyn_cast<Attribute>(folded)) {
      if (isa<ub::PoisonAttrInterface>(value))
        return makeOperationError(op, operands, "failed to fold operation ",
                                  " (the result is poison)");
      results.push_back(value);
      continue;
    }
    // A folder may answer with an existing SSA value, as x + 0 folds to x. The caller's lookup
    // turns x into the attribute it holds in the current frame, and the order of the results is
    // kept.
    std::optional<Attribute> value = valueOf(cast<Value>(folded));
    if (!value)
      return InterpretResult::failure(
          op->getLoc(), ErrorOrSuccess(llvm::Twine("INTERNAL ERROR: operation '") +
                                       op->getName().getStringRef() +
                                       "' folder returned a relative value in the "
                                       "interpreter"));
    results.push_back(*value);
  }
  return InterpretResult::success();
}
