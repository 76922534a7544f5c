//===- POPGlobalOps.cpp - Globals, external symbols and strings -----------===//
//
// Syntax, checks, effects, folds and interpreter handlers of module storage,
// constant globals, external symbols, compiler globals and string bytes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/pop/POPSyntax.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Builders.h"

#include <cstring>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;
namespace Memory = ::V::InterpreterMemory;

/// A global's optional "=" "<" initial value ">", an expression of the
/// allocated element type (which is why an optional group cannot hold it).
static ParseResult parseInitializer(OpAsmParser &parser, TypedAttr &initializer,
                                    Type pointer) {
  // With no equals sign the parse succeeds and leaves `initializer` as the caller passed it. Once
  // the sign has been read, the bracketed value is mandatory and any failure below is a real parse
  // error.
  if (failed(parser.parseOptionalEqual()))
    return success();
  // The chain stops at the first failure. The value is read as the pointer's element type, so the
  // pointer type has to be parsed before this runs, and `cast` requires it to be a PointerType.
  return failure(parser.parseLess() ||
                 parseParamExpr(parser, initializer,
                                cast<PointerType>(pointer).getElementType()) ||
                 parser.parseGreater());
}

static void printInitializer(OpAsmPrinter &printer, Operation *, TypedAttr initializer,
                             Type) {
  if (!initializer)
    return;
  printer << "= <";
  printParamExpr(printer, initializer);
  printer << '>';
}

/// A constant's [":" type] "=" "<" value ">", the type `index` unless written;
/// it is the type the value is read as.
static ParseResult parseConstantValue(OpAsmParser &parser, TypedAttr &value) {
  Type type;
  // The order matters: `type` is settled first, from the text or as `index`, because the value
  // expression is then parsed against it.
  return failure(
      parseOptionalColonTypeOr(parser, type, parser.getBuilder().getIndexType()) ||
      parser.parseEqual() || parser.parseLess() || parseParamExpr(parser, value, type) ||
      parser.parseGreater());
}

static void printConstantValue(OpAsmPrinter &printer, Operation *, TypedAttr value) {
  // No separate type is kept for the constant; the one written here is the value's own, which is
  // also what result inference for pop.global_constant builds on.
  printOptionalColonType(printer, value.getType());
  printer << " = <";
  printParamExpr(printer, value);
  printer << '>';
}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPGlobalOps.cpp.inc"

void V::ZADO::POP::registerGlobalOps(POPDialect *dialect) {
  // The included op list expands to the template arguments, so an operation generated into the
  // .inc file is registered without a change here.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPGlobalOps.cpp.inc"
      >();
}

/// A zero integer address space is the default one.
static bool isDefaultAddressSpace(TypedAttr space) {
  // A null space or one that is still a parameter expression is not the default, so the printer
  // writes it out. The zero test works for an integer of whatever width.
  auto integer = dyn_cast_or_null<IntegerAttr>(space);
  return integer && integer.getValue().isZero();
}

// Builds the whole pointer type from an element type and an optional `address_space` expression.
// Without the keyword the space is index 0, the very value the printer leaves out, so the short
// form reads back as the same address space.
ParseResult V::ZADO::POP::parsePointeeType(OpAsmParser &parser, Type &pointer) {
  Type element;
  if (parseTypeOrTypeParam(parser, element))
    return failure();
  TypedAttr space = parser.getBuilder().getIndexAttr(0);
  if (succeeded(parser.parseOptionalKeyword("address_space")) &&
      parseParamExprAtCurrentLoc(parser, space))
    return failure();
  pointer = PointerType::getWithAddressSpaceAttr(element, space, false);
  return success();
}

void V::ZADO::POP::printPointeeType(OpAsmPrinter &printer, Operation *,
                                    Type type) {
  auto pointer = cast<PointerType>(type);
  printTypeOrTypeParam(printer, pointer.getElementType());
  if (!isDefaultAddressSpace(pointer.getAddressSpace())) {
    printer << " address_space ";
    printOptionalTypedParamExpr(printer, nullptr, pointer.getAddressSpace());
    printer << ' ';
  }
}

//===----------------------------------------------------------------------===//
// pop.global_alloc
//===----------------------------------------------------------------------===//

LogicalResult GlobalAllocOp::verify() {
  // Only a count already known as an integer can be rejected here; a parametric count passes. The
  // limit of 1 fits runGlobal, which writes the initializer once, at the start of the allocation.
  if (!getInitializerAttr())
    return success();
  if (auto count = dyn_cast<IntegerAttr>(getCount())) {
    int64_t value = count.getValue().sextOrTrunc(64).getSExtValue();
    if (value != 1)
      return emitOpError("with an initializer requires count to be 1, but got ") << value;
  }
  return success();
}

void GlobalAllocOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // The effect is tied to the op's own result. MLIR can therefore erase an unused allocation, yet
  // will not merge two identical ones, which would make distinct globals share storage.
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getOpResult(0));
}

// Works out size, alignment and address space ahead of execution and leaves them in `extra` for
// runGlobal. For example, a count of 3 with a stride of 8 gives 24 bytes. Every unresolved input
// handled here comes back as an error message, and `extra` is written only on success.
static ::V::ErrorOrSuccess prepareGlobal(Attribute countAttr, Attribute alignmentAttr,
                                         Type pointerType, ::V::TargetInfoAttr target,
                                         void *extra) {
  if (!target)
    return ::V::ErrorOrSuccess::staticError("global alloc requires a target");
  auto count = dyn_cast_or_null<IntegerAttr>(countAttr);
  if (!count)
    return ::V::ErrorOrSuccess::staticError("count is not concrete");
  auto pointer = cast<PointerType>(pointerType);
  std::optional<uint64_t> stride = ::V::getTypeAllocSize(target, pointer.getElementType());
  std::optional<uint64_t> abi = ::V::getTypeAlignment(target, pointer.getElementType());
  if (!stride || !abi)
    return ::V::ErrorOrSuccess::staticError("could not query global element layout");
  uint64_t alignment = *abi;
  // The element type's own alignment is the starting point, and it stands when no integer
  // alignment is given.
  if (auto given = dyn_cast_or_null<IntegerAttr>(alignmentAttr)) {
    int64_t value = given.getValue().sextOrTrunc(64).getSExtValue();
    // An alignment of 0 or less is no alignment to divide by.
    if (value < 0)
      return ::V::ErrorOrSuccess(llvm::Twine("invalid alignment value: ") +
                                 llvm::Twine(value));
    // A given 0 falls through and keeps the element type's alignment. A positive value replaces it
    // even when smaller: 4 given against 8 yields 4.
    if (value > 0)
      alignment = uint64_t(value);
  }
  int64_t elements = count.getValue().sextOrTrunc(64).getSExtValue();
  uint64_t size;
  // The sign test must come first, since -1 cast to unsigned would become a huge count. `size` is
  // read only after the multiplication has written it. The upper bounds exist because
  // AllocationData stores 32-bit fields: 2^29 elements of 8 bytes make 2^32, one more than
  // UINT32_MAX, and are refused, while a count of 0 is accepted with size 0.
  if (elements < 0 || __builtin_mul_overflow(uint64_t(elements), *stride, &size) ||
      size > UINT32_MAX || alignment > UINT32_MAX)
    return ::V::ErrorOrSuccess::staticError("global allocation is too large");
  // The casts cannot lose bits after the check above. An address space that is not a constant is
  // recorded as 0.
  AllocationData data{uint32_t(size), uint32_t(alignment),
                  pointer.getConstantAddressSpace().value_or(0)};
  // `extra` is raw storage, so the struct is copied in bytewise instead of being written through a
  // cast pointer; runGlobal copies it out the same way.
  std::memcpy(extra, &data, sizeof(data));
  return ::V::ErrorOrSuccess::success();
}

static ::V::InterpretResult runGlobal(Operation *op, Attribute initializer, Type type,
                                      const void *extra,
                                      ::V::InterpreterBase &interpreter) {
  // The layout comes entirely from prepareGlobal, which must have succeeded for this op first. An
  // alignment of 0 is raised to 1 before allocating.
  AllocationData data;
  std::memcpy(&data, extra, sizeof(data));
  ::V::ErrorOr<int64_t> address = Memory::allocatePersistent(
      interpreter, data.size, data.alignment == 0 ? 1 : data.alignment, data.addressSpace);
  if (address.isError())
    return failWith(op, address.takeError());
  // A null initializer skips the write, and the memory stays as the allocation returned it.
  if (auto value = dyn_cast_or_null<TypedAttr>(initializer)) {
    ::V::ErrorOrSuccess written = Memory::writeAttribute(interpreter, *address, value);
    if (written.isError())
      return failWith(op, std::move(written));
  }
  return setResult(interpreter, ::V::PointerAttr::get(*address, type));
}

::V::InterpreterOpHandlers GlobalAllocOp::getInterpreterHandlers() {
  ::V::InterpreterOpHandlers handlers;
  // Reserves the room that prepareGlobal fills and runGlobal reads; the size must stay that of the
  // struct both of them copy.
  handlers.extraDataSize = sizeof(AllocationData);
  setAllocationPreparation<GlobalAllocOp, prepareGlobal>(handlers);
  handlers.execute = [](Operation *op, ArrayRef<Attribute>, const void *extra,
                        ::V::InterpreterBase &interpreter) {
    auto global = cast<GlobalAllocOp>(op);
    return runGlobal(op, global.getInitializerAttr(), global.getType(), extra,
                     interpreter);
  };
  // Same work as `execute`, but the op's attributes and types may still mention parameters of the
  // enclosing frame, so they are substituted before use.
  handlers.executeInFrame = [](Operation *op, ArrayRef<Attribute>, const void *extra,
                               ::V::InterpreterBase &interpreter) {
    auto global = cast<GlobalAllocOp>(op);
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    TypedAttr initializer = global.getInitializerAttr();
    // An absent initializer bypasses substitution and reaches runGlobal as null, which it takes to
    // mean no write.
    return runGlobal(op, initializer ? frame.substituteTypedAttr(initializer) : initializer,
                     frame.substituteType(global.getType()), extra, interpreter);
  };
  return handlers;
}

//===----------------------------------------------------------------------===//
// pop.global_constant
//===----------------------------------------------------------------------===//

LogicalResult GlobalConstantOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                                 Adaptor adaptor,
                                                 SmallVectorImpl<Type> &inferred) {
  TypedAttr value = adaptor.getValue();
  // A missing value fails inference here, before its type is asked for.
  if (!value)
    return failure();
  inferred.push_back(PointerType::get(value.getType(), 0, false));
  return success();
}

/// Places the value in read-only interpreter memory.
static ::V::InterpretResult interpretGlobalConstant(Operation *op, TypedAttr value,
                                                    Type type,
                                                    ::V::InterpreterBase &interpreter) {
  ::V::TargetInfoAttr target = interpreter.getTarget();
  // Without a target the size is empty too, so one check covers both cases, and the alignment
  // query below runs only with a target present.
  std::optional<uint64_t> size =
      target ? ::V::getTypeAllocSize(target, value.getType()) : std::nullopt;
  if (!size)
    return interpretFailure(op, "cannot get pop.global_constant value size");
  std::optional<uint64_t> alignment = ::V::getTypeAlignment(target, value.getType());
  if (!alignment)
    return interpretFailure(op, "cannot get pop.global_constant value alignment");
  ::V::ErrorOr<int64_t> address =
      Memory::allocateConstantGlobal(interpreter, value, *size, *alignment);
  if (address.isError())
    return failWith(op, address.takeError());
  return setResult(interpreter, ::V::PointerAttr::get(*address, type));
}

::V::InterpreterOpHandlers GlobalConstantOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute>, const void *,
                ::V::InterpreterBase &interpreter) {
    auto global = cast<GlobalConstantOp>(op);
    return interpretGlobalConstant(op, global.getValue(), global.getType(), interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute>, const void *,
                  ::V::InterpreterBase &interpreter) {
    auto global = cast<GlobalConstantOp>(op);
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    // Value and result type are substituted together, so the pointer handed back has an element
    // type that matches the value placed in memory.
    return interpretGlobalConstant(op, frame.substituteTypedAttr(global.getValue()),
                                   frame.substituteType(global.getType()), interpreter);
  };
  return makeHandlers(run, frame);
}

POP_NO_EFFECTS(GlobalConstantOp)

//===----------------------------------------------------------------------===//
// External symbols and compiler globals
//===----------------------------------------------------------------------===//

void ExternPointerSymbolOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // As for pop.global_alloc, the effect on the result lets an unused symbol op be erased but keeps
  // equal ones from being merged.
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getOpResult(0));
}

namespace {
/// The cells of compiler globals, apart from user memory.
struct CompilerGlobalResource
    : public SideEffects::Resource::Base<CompilerGlobalResource> {
  StringRef getName() final { return "pop.compiler_global"; }
};
} // namespace

void CompilerGlobalLoadOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // The read is on the separate resource, so writes to ordinary memory do not conflict with it.
  // Being only a read, an unused load can still be erased.
  effects.emplace_back(MemoryEffects::Read::get(), CompilerGlobalResource::get());
}

::V::InterpreterOpHandlers CompilerGlobalLoadOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute>, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto &globals = interpreter.getCompilerGlobals();
    auto it = globals.find(cast<CompilerGlobalLoadOp>(op).getNameAttr());
    // A name never stored and a name stored with a null value fail alike. A load therefore needs
    // an earlier store of a known value under the same name in this interpreter.
    if (it == globals.end() || !it->second)
      return interpretFailure(op,
                              "cannot evaluate standalone capturing closure at compile time");
    return setResult(interpreter, it->second);
  };
  // One handler serves both modes because it uses only the op's name attribute and the stored
  // value, neither of which is substituted.
  return makeHandlers(run, run);
}

::V::InterpreterOpHandlers CompilerGlobalStoreOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    // Creates the entry or overwrites it, so the last store to a name wins. A null operand is
    // stored without complaint and is reported by the load that meets it.
    interpreter.getCompilerGlobals()[cast<CompilerGlobalStoreOp>(op).getNameAttr()] =
        operands[0];
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(run, run);
}

//===----------------------------------------------------------------------===//
// Strings
//===----------------------------------------------------------------------===//

LogicalResult StringAddressOp::inferReturnTypes(MLIRContext *context,
                                                std::optional<Location>, ValueRange,
                                                DictionaryAttr, OpaqueProperties,
                                                RegionRange,
                                                SmallVectorImpl<Type> &inferred) {
  // The result type is fixed and does not depend on the operand: a pointer to a one-lane SIMD
  // type.
  inferred.push_back(PointerType::get(SIMDType::getForDType(context, 1, 0x87), 0, false));
  return success();
}

/// The string's bytes and a terminating zero in constant memory; equal
/// strings share one address.
static ::V::InterpretResult interpretStringAddress(Operation *op, Attribute operand,
                                                   Type type,
                                                   ::V::InterpreterBase &interpreter) {
  // A null operand or a string expression not yet reduced to a StringAttr ends in the failure
  // below.
  auto text = dyn_cast_or_null<StringAttr>(operand);
  if (!text)
    return interpretFailure(op, "argument is not a concrete string");
  // A copy is needed because the attribute's text is immutable and the terminator has to be
  // appended. "abc" takes 4 bytes in memory, while pop's string size fold answers 3 for it.
  std::string bytes = text.getValue().str();
  if (!bytes.empty())
    bytes.push_back('\0');
  ::V::ErrorOr<int64_t> address = Memory::getConstantAddress(
      interpreter, ::V::MemoryHandleAttr::get(op->getContext(), bytes));
  if (address.isError())
    return failWith(op, address.takeError());
  return setResult(interpreter, ::V::PointerAttr::get(*address, type));
}

::V::InterpreterOpHandlers StringAddressOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretStringAddress(op, operands[0], op->getResult(0).getType(),
                                  interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    // Only the result type needs the frame here; the operand is used as the interpreter supplies
    // it.
    return interpretStringAddress(
        op, operands[0], frameOf(interpreter).substituteType(op->getResult(0).getType()),
        interpreter);
  };
  return makeHandlers(run, frame);
}

POP_NO_EFFECTS(StringAddressOp)
POP_NO_EFFECTS(StringSizeOp)

OpFoldResult StringSizeOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_or_null<TypedAttr>(adaptor.getOperand());
  if (!value)
    return {};
  // The size counts bytes, not characters, and leaves out the terminator that the address op
  // appends: a two-byte UTF-8 letter counts as 2.
  if (auto text = dyn_cast<StringAttr>(value))
    return IntegerAttr::get(IndexType::get(getContext()), int64_t(text.size()));
  // A constant operand that is not yet a literal string still folds, to an attribute that wraps
  // the expression in place of a number.
  return StringSizeAttr::get(getContext(), value);
}
