//===- POPCallOps.cpp - External calls, intrinsics and inline assembly ----===//
//
// The textual forms and checks of the three call-like operations, the
// side-effect rule of intrinsic calls, and the compile-time emulation of
// the few C functions that compile-time code may call. LLVM's constant
// folding of intrinsics lives in POPIntrinsicFold.cpp, apart from the LLVM
// IR headers it needs.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/pop/POPSyntax.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"
#include "ZADO/support/cache/BuildInputs.h"

#include "mlir/IR/Builders.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;
namespace Memory = ::V::InterpreterMemory;

/// The called function: a symbol, or "[" a string expression "]" when the
/// name is computed.
static ParseResult parseExternalCallee(OpAsmParser &parser, TypedAttr &func) {
  StringAttr symbol;
  if (succeeded(parser.parseOptionalSymbolName(symbol))) {
    // The symbol is stored as a StringAttr of StringType, so later code recognises a known name by
    // testing for StringAttr.
    func = StringAttr::get(symbol.getValue(), StringType::get(parser.getContext()));
    return success();
  }
  // A ParseResult converts to true on failure, so the chain stops at the first step that fails and
  // the remaining steps are not run.
  return failure(parser.parseLSquare() || parseStringParamExpr(parser, func) ||
                 parser.parseRSquare());
}

static void printExternalCallee(OpAsmPrinter &printer, Operation *, TypedAttr func) {
  // A known name prints as a symbol even if it was written in brackets. Anything else prints as a
  // bracketed expression, and parseExternalCallee takes both forms.
  if (auto name = dyn_cast<StringAttr>(func)) {
    printer.printSymbolName(name.getValue());
    return;
  }
  printer << '[';
  printParamExpr(printer, func);
  printer << ']';
}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPCallOps.cpp.inc"

void V::ZADO::POP::registerCallOps(POPDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPCallOps.cpp.inc"
      >();
}

bool V::ZADO::POP::isDictionaryArray(Attribute attr) {
  // The attribute must not be null, which dyn_cast does not allow. An empty array qualifies, while
  // an array with a null element does not.
  auto array = dyn_cast<mlir::ArrayAttr>(attr);
  return array && llvm::all_of(array, [](Attribute element) {
           return isa_and_nonnull<DictionaryAttr>(element);
         });
}

SmallVector<Attribute, 6> V::ZADO::POP::flattenPackArguments(ArrayRef<Attribute> operands) {
  SmallVector<Attribute, 6> arguments;
  for (Attribute operand : operands) {
    auto pack = dyn_cast_or_null<StructAttr>(operand);
    // Operands a, pack(b, c), d become a, b, c, d, and an empty pack adds nothing. Just one level
    // is opened, and a struct that is not a parameter pack stays a single argument. Null operands
    // are passed through, so the code reading the list must allow for null.
    if (pack && pack.getType().getIsParamPack())
      llvm::append_range(arguments, pack.getElements());
    else
      arguments.push_back(operand);
  }
  return arguments;
}

//===----------------------------------------------------------------------===//
// pop.external_call
//===----------------------------------------------------------------------===//

LogicalResult ExternalCallOp::verify() {
  mlir::ArrayAttr argAttrs = getArgAttrsAttr();
  if (!argAttrs)
    return success();
  size_t expected = getArgs().size();
  // An explicit function type takes precedence over the operands passed: with one declared input
  // and three operands, one argument attribute is expected.
  if (std::optional<FunctionType> fnType = getFnType())
    expected = fnType->getNumInputs();
  if (argAttrs.size() != expected)
    return emitError("external callee has ")
           << expected << " arguments but " << argAttrs.size()
           << " argument attributes specified";
  return success();
}

LogicalResult ExternalCallOp::verifySymbolUses(SymbolTableCollection &) {
  // The callee is an external symbol: nothing in the module declares it.
  return success();
}

namespace {
/// The result the call expects of an emulated function.
struct CallShape {
  size_t arguments;
  size_t results;
};
} // namespace

/// Writes at compile time go only to the compiler's standard output and
/// standard error: compile-time code must not write into arbitrary
/// descriptors of the compiling process.
static bool isWritableDescriptor(int descriptor) {
  // Standard input and negative numbers are refused by the same test.
  return descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO;
}

/// The emulated external functions.
static ::V::InterpretResult interpretExternalCall(Operation *op, StringRef name,
                                                  ArrayRef<Attribute> operands,
                                                  ::V::InterpreterBase &interpreter) {
  // Packs are opened before the counts are checked, so a call that forwards its arguments as a
  // pack meets the same checks as one that spells them out.
  SmallVector<Attribute, 6> args = flattenPackArguments(operands);
  size_t results = op->getNumResults();
  // Failures made here are reported at the call. A branch that succeeds calls setResults before it
  // returns, with an empty list if the call has no results.
  auto fail = [&](const llvm::Twine &message) {
    return ::V::InterpretResult::failure(op->getLoc(), ::V::ErrorOrSuccess(message));
  };
  if (name == "free") {
    if (args.size() != 1 || results != 0)
      return fail("unable to interpret call to 'free', expected 1 operand and 0 results");
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(args[0]);
    if (!pointer)
      return fail("unable to interpret call to 'free', expected a pointer operand");
    ::V::ErrorOrSuccess freed = Memory::freeHeap(interpreter, pointer.getAddr());
    if (freed.isError())
      return ::V::InterpretResult::failure(op->getLoc(), std::move(freed));
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  }
  if (name == "malloc") {
    if (args.size() != 1 || results != 1)
      return fail("unable to interpret call to 'malloc', expected 1 operand and 1 result");
    auto size = dyn_cast_or_null<IntegerAttr>(args[0]);
    // The sign has to be tested before the value is zero-extended: a 64-bit size of -1 would
    // otherwise ask for 2^64 - 1 bytes.
    if (!size || size.getValue().isNegative())
      return fail("unable to interpret call to 'malloc', expected a non-negative "
                  "integer size");
    ::V::ErrorOr<int64_t> address =
        Memory::allocateHeap(interpreter, size.getValue().getZExtValue(), 64);
    if (address.isError())
      return ::V::InterpretResult::failure(op->getLoc(), address.takeError());
    // The address is wrapped in the pointer type that the call declares for its result.
    interpreter.setResults({::V::PointerAttr::get(*address, op->getResult(0).getType())});
    return ::V::InterpretResult::success();
  }
  if (name == "write") {
    if (args.size() != 3 || results != 1)
      return fail("unable to interpret call to 'write', expected 3 operands and 1 results");
    Type resultType = op->getResult(0).getType();
    // Tested ahead of the write, so a result type outside these three classes produces no output.
    if (!isa<IntegerType, IndexType, SIMDType>(resultType))
      return fail("unable to interpret call to 'write', expected integer result type");
    auto descriptor = dyn_cast_or_null<IntegerAttr>(args[0]);
    if (!descriptor)
      return fail("unable to interpret call to 'write', expected integer typed first operand");
    auto buffer = dyn_cast_or_null<::V::PointerAttr>(args[1]);
    if (!buffer)
      return fail("unable to interpret call to 'write', expected pointer typed second operand");
    auto count = dyn_cast_or_null<IntegerAttr>(args[2]);
    if (!count)
      return fail("unable to interpret call to 'write', expected integer typed third operand");
    // Keeps the low 32 bits and reads them as signed: a 32-bit descriptor of -1 zero-extends to
    // 4294967295 and comes back as -1, which the check below refuses.
    int fd = int(uint32_t(descriptor.getValue().getZExtValue()));
    int32_t bytes = int32_t(uint32_t(count.getValue().getZExtValue()));
    if (!isWritableDescriptor(fd))
      return fail("unable to interpret call to 'write': compile-time code may only "
                  "write to standard output and standard error, not to descriptor " +
                  llvm::Twine(fd));
    // This has to come before the count is widened to uint64_t for the address lookup, where a
    // negative count would turn into a huge length.
    if (bytes < 0)
      return fail("unable to interpret call to 'write' with a negative count");
    ::V::ErrorOr<const uint8_t *> data =
        Memory::getReadableAddress(interpreter, buffer.getAddr(), uint64_t(bytes));
    // The lookup was asked for the whole count, so a range it cannot provide ends here, before the
    // host's write is reached.
    if (data.isError())
      return ::V::InterpretResult::failure(op->getLoc(), data.takeError());
    // A build that printed at compile time cannot be replayed from a
    // stored result.
    ::V::noteCompileTimeOutput();
    // The bytes really go out on the compiling process's descriptor. A short count, or -1 on
    // failure, is handed back to the compile-time code as the call's result and does not fail the
    // evaluation.
    int32_t written = int32_t(::write(fd, *data, size_t(bytes)));
    Attribute value;
    if (auto simd = dyn_cast<SIMDType>(resultType)) {
      std::optional<uint8_t> code = simd.getConstantDType();
      // For a SIMD result the width follows from its dtype; an unresolved dtype leaves 0 and is
      // refused next.
      int64_t width = code ? getDTypeLaneBitWidth(DType(*code)) : 0;
      if (!code || width <= 0)
        return fail("unable to interpret call to 'write', expected integer result type");
      // The count is widened as a signed number, so a -1 from a failed write is still -1 in a
      // 64-bit lane.
      value = splatLane(
          SIMDElementValue(llvm::APInt(unsigned(width), uint64_t(int64_t(written)), true),
                           *code),
          simd);
      if (!value)
        return fail("unable to interpret call to 'write', expected integer result type");
    } else {
      value = IntegerAttr::get(resultType, written);
    }
    interpreter.setResults({value});
    return ::V::InterpretResult::success();
  }
  if (name == "ZADO_CompilerRT_AlignedRealloc") {
    // The library's growing containers resize through the runtime; compile
    // time moves the bytes into a fresh heap blob, which is what the
    // runtime's contract promises at worst.
    if (args.size() != 4 || results != 1)
      return fail("unable to interpret call to 'ZADO_CompilerRT_AlignedRealloc', "
                  "expected 4 operands and 1 result");
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(args[0]);
    auto alignment = dyn_cast_or_null<IntegerAttr>(args[1]);
    auto oldSize = dyn_cast_or_null<IntegerAttr>(args[2]);
    auto newSize = dyn_cast_or_null<IntegerAttr>(args[3]);
    if (!pointer || !alignment || !oldSize || !newSize)
      return fail("unable to interpret call to 'ZADO_CompilerRT_AlignedRealloc', "
                  "expected a pointer and three integer operands");
    // Brings operands of any integer width to 64 bits with their sign kept, since getSExtValue
    // needs a value that fits 64 bits.
    int64_t kept = oldSize.getValue().sextOrTrunc(64).getSExtValue();
    int64_t bytes = newSize.getValue().sextOrTrunc(64).getSExtValue();
    if (kept < 0 || bytes < 0)
      return fail("unable to interpret call to 'ZADO_CompilerRT_AlignedRealloc' "
                  "with a negative size");
    // An alignment of zero or less falls back to 64, the value the malloc branch passes.
    int64_t align = alignment.getValue().sextOrTrunc(64).getSExtValue();
    ::V::ErrorOr<int64_t> address =
        Memory::allocateHeap(interpreter, uint64_t(bytes), align <= 0 ? 64 : uint64_t(align));
    // Nothing has been copied or freed at this point, so a failed allocation leaves the old block
    // as it was.
    if (address.isError())
      return ::V::InterpretResult::failure(op->getLoc(), address.takeError());
    // Growing from 16 to 64 bytes copies 16, and shrinking from 64 to 16 also copies 16, so the
    // copy stays within both blocks.
    kept = std::min(kept, bytes);
    // With a null old pointer or nothing to keep, the copy is skipped and the call comes down to
    // the allocation and the free below.
    if (kept > 0 && pointer.getAddr() != 0) {
      // Translated after the allocation, which may move the space's blobs.
      ::V::ErrorOr<const uint8_t *> from =
          Memory::getReadableAddress(interpreter, pointer.getAddr(), uint64_t(kept));
      if (from.isError())
        return ::V::InterpretResult::failure(op->getLoc(), from.takeError());
      ::V::ErrorOr<uint8_t *> to = Memory::getWritableAddress(
          interpreter, *address, uint64_t(kept), Memory::WriteKind::Data);
      if (to.isError())
        return ::V::InterpretResult::failure(op->getLoc(), to.takeError());
      // The destination was allocated just above, so the ranges do not overlap and memcpy is
      // allowed. It moves bytes only; the pointer regions of the same range are carried over by
      // the separate call that follows.
      std::memcpy(*to, *from, size_t(kept));
      ::V::ErrorOrSuccess marks = Memory::copyPointerRegions(
          interpreter, pointer.getAddr(), *address, uint64_t(kept));
      if (marks.isError())
        return ::V::InterpretResult::failure(op->getLoc(), std::move(marks));
    }
    ::V::ErrorOrSuccess freed = Memory::freeHeap(interpreter, pointer.getAddr());
    // The old block is given up last because the copy above still reads from it.
    if (freed.isError())
      return ::V::InterpretResult::failure(op->getLoc(), std::move(freed));
    interpreter.setResults({::V::PointerAttr::get(*address, op->getResult(0).getType())});
    return ::V::InterpretResult::success();
  }
  if (name == "ZADO_CompilerRT_CheckWrite") {
    // Called only after a write failed; compile-time output that cannot be
    // written fails the evaluation instead of ending the compiler.
    auto descriptor = args.empty() ? IntegerAttr() : dyn_cast_or_null<IntegerAttr>(args[0]);
    // This branch never succeeds. The message shows -1 when the first argument is absent or is not
    // an integer constant.
    return fail("compile-time code could not write to descriptor " +
                llvm::Twine(descriptor ? descriptor.getValue().getSExtValue() : -1));
  }
  if (name == "ZADO_CompilerRT_GetStackTrace") {
    // No trace is gathered at compile time: a call without results is a no-op, and one with an
    // integer result gets zero below.
    if (results == 0) {
      interpreter.setResults({});
      return ::V::InterpretResult::success();
    }
    Type resultType = op->getResult(0).getType();
    if (!isa<IntegerType, IndexType>(resultType))
      return fail("unable to interpret call to 'ZADO_CompilerRT_GetStackTrace', "
                  "expected integer result type");
    interpreter.setResults({IntegerAttr::get(resultType, 0)});
    return ::V::InterpretResult::success();
  }
  // A name that matches none of the branches fails the evaluation; the host's function of that
  // name is not called.
  return fail("unable to interpret call to unknown external function: " + name);
}

::V::InterpreterOpHandlers ExternalCallOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    // This handler does no substitution, so a name that is still an expression is an error here.
    auto name = dyn_cast<StringAttr>(cast<ExternalCallOp>(op).getFunc());
    if (!name)
      return interpretFailure(op, "unable to interpret call to an unresolved function");
    return interpretExternalCall(op, name.getValue(), operands, interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    // The name may depend on the frame's parameters, so it is substituted before the test for a
    // known string. The cast is unchecked: this handler must be run by a FrameInterpreter.
    auto name = dyn_cast_or_null<StringAttr>(
        static_cast<::V::FrameInterpreter &>(interpreter)
            .substituteTypedAttr(cast<ExternalCallOp>(op).getFunc()));
    if (!name)
      return interpretFailure(op, "unable to interpret call to an unresolved function");
    return interpretExternalCall(op, name.getValue(), operands, interpreter);
  };
  // The order matters: the second slot takes the handler that casts to FrameInterpreter, the first
  // takes the one that works with any interpreter.
  return makeHandlers(run, frame);
}

//===----------------------------------------------------------------------===//
// pop.call_llvm_intrinsic
//===----------------------------------------------------------------------===//

/// Only a flag that is the constant false makes a call free of effects.
static bool hasNoSideEffects(TypedAttr flag) {
  // An absent flag, or one that is still a parameter expression, counts as having side effects.
  auto constant = dyn_cast_or_null<IntegerAttr>(flag);
  return constant && constant.getType().isInteger(1) && constant.getValue().isZero();
}

void CallLLVMIntrinsicOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // Reporting a write keeps an unused call from being erased as dead. With the flag known to be
  // false no effect is listed, and such a call may be removed.
  if (!hasNoSideEffects(getHasSideEffectsAttr()))
    effects.emplace_back(MemoryEffects::Write::get());
}

Speculation::Speculatability CallLLVMIntrinsicOp::getSpeculatability() {
  // Uses the same test as getEffects, so the two answers agree. A speculatable call may be moved
  // to where it runs even if the original would not have, such as out of a loop that runs zero
  // times.
  return hasNoSideEffects(getHasSideEffectsAttr()) ? Speculation::Speculatable
                                                  : Speculation::NotSpeculatable;
}

::V::InterpreterOpHandlers CallLLVMIntrinsicOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    auto call = cast<CallLLVMIntrinsicOp>(op);
    // A call without results passes a null Type, because getResult() has no value to return then.
    return interpretLLVMIntrinsic(op, call.getIntrin(), operands,
                                  call.getNumResults() ? call.getResult().getType() : Type(),
                                  interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    auto call = cast<CallLLVMIntrinsicOp>(op);
    auto &frame = static_cast<::V::FrameInterpreter &>(interpreter);
    // The intrinsic's name and the result type can both depend on the frame's parameters, so both
    // are substituted. The operands are passed on as they are.
    return interpretLLVMIntrinsic(
        op, frame.substituteTypedAttr(call.getIntrin()), operands,
        call.getNumResults() ? frame.substituteType(call.getResult().getType()) : Type(),
        interpreter);
  };
  return makeHandlers(run, frame);
}

//===----------------------------------------------------------------------===//
// pop.inline_asm
//===----------------------------------------------------------------------===//

