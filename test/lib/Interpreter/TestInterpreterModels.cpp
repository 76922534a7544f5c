//===- TestInterpreterModels.cpp - Test interpretation of MLIR operations -===//
//
// The compiler's own calls and control flow are interpreted by their
// dialects. To test the interpreters on their own, MLIR's func calls and
// returns, scf conditionals and loops and llvm stack memory get models here;
// only the test driver registers them.
//
//===----------------------------------------------------------------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/IR/DialectRegistry.h"

using namespace mlir;
using namespace V;

namespace {
// Places the message at the operation that could not run, so the handlers below report errors at
// their own location in the IR.
InterpretResult fail(Operation *op, const llvm::Twine &message) {
  return InterpretResult::failure(op->getLoc(), ErrorOrSuccess(message));
}

// Sets no results itself: it only enters the callee's body with the operands as arguments. The
// results come later, when runReturn passes its operands to returnFromFunction.
InterpretResult runCall(Operation *op, ArrayRef<Attribute> operands, const void *,
                        InterpreterBase &interpreter) {
  SymbolRefAttr callee = cast<func::CallOp>(op).getCalleeAttr();
  Region *body = interpreter.lookupFunction(callee);
  if (!body)
    return fail(op, llvm::Twine("unknown function ") + callee.getRootReference().getValue());
  // The outcome of entering is returned as it is, so a failure to enter the function becomes the
  // failure of the call.
  return interpreter.enterFunction(*body, operands);
}

InterpretResult runReturn(Operation *, ArrayRef<Attribute> operands, const void *,
                          InterpreterBase &interpreter) {
  interpreter.returnFromFunction(operands);
  return InterpretResult::success();
}

/// The truth of a condition operand, or nothing when it is not a constant.
std::optional<bool> getCondition(Attribute value) {
  // Accepts a null attribute as well as one of another kind; both count as not constant.
  auto condition = dyn_cast_or_null<IntegerAttr>(value);
  if (!condition)
    return std::nullopt;
  // Testing for zero avoids the sign: a true i1 reads as -1 when sign-extended, so a comparison
  // with 1 would miss it.
  return !condition.getValue().isZero();
}

// Only chooses the region. The scf.yield that ends it finishes the conditional through runYield
// and supplies its results.
InterpretResult runIf(Operation *op, ArrayRef<Attribute> operands, const void *,
                      InterpreterBase &interpreter) {
  std::optional<bool> condition = getCondition(operands[0]);
  if (!condition)
    return fail(op, "condition is not a constant");
  auto ifOp = cast<scf::IfOp>(op);
  Region &taken = *condition ? ifOp.getThenRegion() : ifOp.getElseRegion();
  // An scf.if without an else has an empty else region, which has no block to enter. Such a
  // conditional has no results, so it is left with none.
  if (taken.empty())
    interpreter.exitOperation(op, {});
  else
    interpreter.enterRegion(taken, {});
  return InterpretResult::success();
}

// Starts the loop with the initial values as arguments of the before region; runCondition and
// runYield do the rest. Counting from 0 while below 2, with the counter forwarded, runs before(0),
// after(0), before(1), after(1), before(2), and the loop then exits with 2.
InterpretResult runWhile(Operation *op, ArrayRef<Attribute> operands, const void *,
                         InterpreterBase &interpreter) {
  interpreter.enterRegion(cast<scf::WhileOp>(op).getBefore(), operands);
  return InterpretResult::success();
}

// Operand 0 is the condition and the others are forwarded, either as arguments of the after region
// or as results of the loop, so the first is dropped in both cases.
InterpretResult runCondition(Operation *op, ArrayRef<Attribute> operands, const void *,
                             InterpreterBase &interpreter) {
  std::optional<bool> condition = getCondition(operands[0]);
  if (!condition)
    return fail(op, "condition is not a constant");
  // scf.condition is only valid directly inside an scf.while, which the cast relies on. The loop
  // is what must be exited, not the scf.condition itself.
  auto loop = cast<scf::WhileOp>(op->getParentOp());
  if (*condition)
    interpreter.enterRegion(loop.getAfter(), operands.drop_front());
  else
    interpreter.exitOperation(loop, operands.drop_front());
  return InterpretResult::success();
}

InterpretResult runYield(Operation *op, ArrayRef<Attribute> operands, const void *,
                         InterpreterBase &interpreter) {
  Operation *parent = op->getParentOp();
  // A yield in a while loop ends the after region and goes back to before with the next values.
  // For another parent it ends that operation, which fits scf.if. A model for a further kind of
  // loop would need its own case here, or the loop would stop at its first yield.
  if (auto loop = dyn_cast<scf::WhileOp>(parent))
    interpreter.enterRegion(loop.getBefore(), operands);
  else
    interpreter.exitOperation(parent, operands);
  return InterpretResult::success();
}

/// The address a pointer operand holds.
std::optional<int64_t> getAddress(Attribute value) {
  if (auto pointer = dyn_cast_or_null<PointerAttr>(value))
    return pointer.getAddr();
  return std::nullopt;
}

InterpretResult runAlloca(Operation *op, ArrayRef<Attribute> operands, const void *,
                          InterpreterBase &interpreter) {
  auto alloca = cast<LLVM::AllocaOp>(op);
  auto count = dyn_cast_or_null<IntegerAttr>(operands[0]);
  // Both stay empty when the interpreter has no target, and the check below then reports the
  // failure.
  std::optional<uint64_t> size, alignment;
  if (TargetInfoAttr target = interpreter.getTarget()) {
    size = getTypeAllocSize(target, alloca.getElemType());
    alignment = getTypeAlignment(target, alloca.getElemType());
  }
  if (!count || !size || !alignment)
    return fail(op, "cannot size the allocation");
  // The byte count is the element's allocation size times the count, read as unsigned: three
  // elements of 4 bytes ask for 12.
  ErrorOr<int64_t> address = InterpreterMemory::allocateStack(
      interpreter, *size * count.getValue().getZExtValue(), *alignment);
  if (address.isError())
    return fail(op, address.getMessage());
  interpreter.setResults({PointerAttr::get(op->getContext(), *address, alloca.getType())});
  return InterpretResult::success();
}

InterpretResult runStore(Operation *op, ArrayRef<Attribute> operands, const void *,
                         InterpreterBase &interpreter) {
  // llvm.store takes the value first and the address second.
  std::optional<int64_t> address = getAddress(operands[1]);
  // The value must be a TypedAttr, as its type is needed to know which bytes to write.
  auto value = dyn_cast_or_null<TypedAttr>(operands[0]);
  if (!address || !value)
    return fail(op, "store needs a pointer and a value");
  ErrorOrSuccess written = InterpreterMemory::writeAttribute(interpreter, *address, value);
  if (written.isError())
    return fail(op, written.getMessage());
  return InterpretResult::success();
}

InterpretResult runLoad(Operation *op, ArrayRef<Attribute> operands, const void *,
                        InterpreterBase &interpreter) {
  // The result type is passed along because an LLVM pointer does not say what it points to.
  ErrorOr<TypedAttr> value = InterpreterMemory::loadPointerConstant(
      interpreter, operands[0], op->getResult(0).getType());
  if (value.isError())
    return fail(op, value.getMessage());
  interpreter.setResults({*value});
  return InterpretResult::success();
}

// The handler is a template argument, so each pair of operation and function gets its own
// stateless model type. One function fills both handler slots, which works because the handlers
// reach the interpreter only through InterpreterBase.
template <typename OpT, InterpreterOpHandlers::ExecuteFn Run>
struct TestModel
    : BytecodeInterpreterOpInterface::ExternalModel<TestModel<OpT, Run>, OpT> {
  InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    InterpreterOpHandlers handlers;
    handlers.execute = Run;
    handlers.executeInFrame = Run;
    return handlers;
  }
};

// The operation must already be registered in the context when an interface is attached, so this
// is called from the dialect extensions below.
template <typename OpT, InterpreterOpHandlers::ExecuteFn Run>
void attach(MLIRContext *context) {
  OpT::template attachInterface<TestModel<OpT, Run>>(*context);
}
} // namespace

// Makes the dialects available and defers the attaching: an extension runs once its dialect is
// loaded, when the operations exist.
void V::test::registerTestInterpreterModels(DialectRegistry &registry) {
  registry.insert<func::FuncDialect, scf::SCFDialect, LLVM::LLVMDialect>();
  // The plus sign turns the lambda into a function pointer, from which addExtension deduces the
  // dialect it waits for.
  registry.addExtension(+[](MLIRContext *context, func::FuncDialect *) {
    attach<func::CallOp, runCall>(context);
    attach<func::ReturnOp, runReturn>(context);
  });
  registry.addExtension(+[](MLIRContext *context, scf::SCFDialect *) {
    attach<scf::IfOp, runIf>(context);
    attach<scf::WhileOp, runWhile>(context);
    attach<scf::ConditionOp, runCondition>(context);
    attach<scf::YieldOp, runYield>(context);
  });
  registry.addExtension(+[](MLIRContext *context, LLVM::LLVMDialect *) {
    attach<LLVM::AllocaOp, runAlloca>(context);
    attach<LLVM::StoreOp, runStore>(context);
    attach<LLVM::LoadOp, runLoad>(context);
  });
}
