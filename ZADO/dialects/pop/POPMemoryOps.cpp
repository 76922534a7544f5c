//===- POPMemoryOps.cpp - Memory, allocation and atomic operations --------===//
//
// The textual forms, checks, memory effects, folds, rewrites and interpreter
// handlers of loads, stores, copies, allocations, lifetime markers and
// atomics. Volatile and atomic accesses report a write as well as their
// read, so that no transformation drops or merges them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/pop/POPSyntax.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"

#include <cstring>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;
namespace Memory = ::V::InterpreterMemory;

//===----------------------------------------------------------------------===//
// Directives of the textual forms
//===----------------------------------------------------------------------===//

/// An ordering or operator as its bare keyword (the attribute's own printer
/// writes a blank before it).
template <typename EnumAttrT>
static ParseResult parseKeyword(OpAsmParser &parser, EnumAttrT &value) {
  return parser.parseCustomAttributeWithFallback(value);
}

// The assembly format hands each custom print directive the operation first, so the unnamed
// parameter has to stay in the signature although the keyword depends on the attribute alone.
static void printKeyword(OpAsmPrinter &printer, Operation *, Attribute value) {
  printEnumKeyword(printer, value);
}

/// The accessed pointer's type. It gives the other operands' and the result's
/// types, so a type that is no pointer, or points to a value the operation
/// cannot take, is refused here with the operand's requirement.
static ParseResult parsePointerTypeOf(OpAsmParser &parser, Type &pointer,
                                      unsigned dtypes, StringRef requirement) {
  // parseType has already reported its own error, so just the failure is passed on.
  if (parser.parseType(pointer))
    return failure();
  auto pointerType = dyn_cast<PointerType>(pointer);
  // A mask of 0 switches the element check off and leaves the requirement that the type is a
  // pointer. The null test comes first because getElementType is called on the result of the
  // dyn_cast.
  if (!pointerType || (dtypes && !isSIMDOf(pointerType.getElementType(), dtypes, true)))
    return parser.emitError(parser.getNameLoc(), "'ptr' must be ")
           << requirement << ", but got " << pointer;
  return success();
}

static ParseResult parsePointerType(OpAsmParser &parser, Type &pointer) {
  return parsePointerTypeOf(parser, pointer, 0, "parameterized pointer type");
}

// Reads one type and fills in two: for a pointer to T, `pointer` becomes the written type and
// `value` becomes T. The stored value's type therefore never appears in the text.
static ParseResult parseStoredPointerType(OpAsmParser &parser, Type &pointer,
                                          Type &value) {
  if (parsePointerType(parser, pointer))
    return failure();
  // The cast cannot fail, because parsePointerType has just refused everything that is not a
  // pointer.
  value = cast<PointerType>(pointer).getElementType();
  return success();
}

// The compared and the new value both take the pointee type, so a single written type fixes three
// operand types. Integral elements are required here, while the read-modify-write form below takes
// arithmetic ones.
static ParseResult parseExchangePointerType(OpAsmParser &parser, Type &pointer,
                                            Type &cmp, Type &val) {
  if (parsePointerTypeOf(parser, pointer, kIntegralDTypes,
                         "pointer to whose type is unbound, index, or integral dtype"))
    return failure();
  cmp = val = cast<PointerType>(pointer).getElementType();
  return success();
}

static ParseResult parseRMWPointerType(OpAsmParser &parser, Type &pointer, Type &val) {
  if (parsePointerTypeOf(parser, pointer, kArithDTypes,
                         "pointer to whose type is an arithmetic dtype"))
    return failure();
  val = cast<PointerType>(pointer).getElementType();
  return success();
}

/// Only the pointer's type is written; the others follow from it.
static void printPointerType(OpAsmPrinter &printer, Operation *, Type pointer) {
  printer << pointer;
}

// The trailing type parameters mirror those of the matching parse directive. They are left out of
// the text because parsing derives them from the pointer again; printing them would produce text
// that the parser does not accept.
static void printStoredPointerType(OpAsmPrinter &printer, Operation *op, Type pointer,
                                   Type) {
  printPointerType(printer, op, pointer);
}

static void printExchangePointerType(OpAsmPrinter &printer, Operation *op, Type pointer,
                                     Type, Type) {
  printPointerType(printer, op, pointer);
}

static void printRMWPointerType(OpAsmPrinter &printer, Operation *op, Type pointer,
                                Type) {
  printPointerType(printer, op, pointer);
}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPMemoryOps.cpp.inc"

// The generated file is included a second time with GET_OP_LIST, which makes it expand to the
// comma-separated operation classes that serve as template arguments here.
void V::ZADO::POP::registerMemoryOps(POPDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPMemoryOps.cpp.inc"
      >();
}

// Compares the pointee with each value that travels through the pointer. The helper uses a plain
// cast, so the pointer operand of these operations must already be known to have a pointer type.
bool V::ZADO::POP::pointerElementMatches(Operation *op) {
  auto pointee = [](Value pointer) {
    return cast<PointerType>(pointer.getType()).getElementType();
  };
  if (auto load = dyn_cast<LoadOp>(op))
    return pointee(load.getPtr()) == load.getType();
  if (auto store = dyn_cast<StoreOp>(op))
    return pointee(store.getPtr()) == store.getValue().getType();
  if (auto exchange = dyn_cast<AtomicCmpXchgOp>(op))
    return pointee(exchange.getPtr()) == exchange.getCmp().getType() &&
           pointee(exchange.getPtr()) == exchange.getVal().getType();
  // A read-modify-write has two types to agree with the pointee: the operand that is combined into
  // memory and the result that is handed back.
  if (auto rmw = dyn_cast<AtomicRMWOp>(op))
    return pointee(rmw.getPtr()) == rmw.getVal().getType() &&
           pointee(rmw.getPtr()) == rmw.getType();
  // Operations outside the four cases above have no pointee to compare here and count as matching.
  return true;
}

//===----------------------------------------------------------------------===//
// pop.load
//===----------------------------------------------------------------------===//

/// What a load or a read-modify-write gives: the pointee of its pointer.
static LogicalResult inferPointeeType(ValueRange operands,
                                      SmallVectorImpl<Type> &inferred) {
  // Type inference can run on operands that no verifier has seen yet, so a missing operand or a
  // non-pointer gives a failure instead of an assertion.
  if (operands.empty())
    return failure();
  auto pointer = dyn_cast<PointerType>(operands[0].getType());
  if (!pointer)
    return failure();
  inferred.push_back(pointer.getElementType());
  return success();
}

LogicalResult LoadOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                       ValueRange operands, DictionaryAttr,
                                       OpaqueProperties, RegionRange,
                                       SmallVectorImpl<Type> &inferred) {
  return inferPointeeType(operands, inferred);
}

LogicalResult LoadOp::verify() {
  AtomicOrdering ordering = getOrdering();
  // Both attributes are tested by presence. An atomic load may carry neither of them, so later
  // code never has to combine the two kinds of access.
  if (ordering != AtomicOrdering::not_atomic && (getIsVolatileAttr() || getIsInvariantAttr()))
    return emitOpError("invalid combination of volatile or invariant with atomic load");
  // Release semantics order earlier accesses before a write. A load writes nothing, so release and
  // the release half of acq_rel have nothing to attach to.
  if (ordering == AtomicOrdering::release || ordering == AtomicOrdering::acq_rel)
    return emitOpError("invalid atomic ordering '")
           << stringifyAtomicOrdering(ordering)
           << "' for load operation. Valid orderings are: unordered, monotonic, "
              "acquire, seq_cst";
  if (ordering == AtomicOrdering::not_atomic && getSyncscopeAttr())
    return emitOpError("cannot specify syncscope without an atomic load");
  return success();
}

/// An access that must happen as written also counts as a write, so that
/// it is neither erased when unused nor merged with another.
static bool mustHappen(TypedAttr isVolatile, AtomicOrdering ordering) {
  // The volatile attribute counts by its presence; its value is not looked at. Every ordering
  // other than not_atomic counts too, even the weakest one, unordered.
  return isVolatile || ordering != AtomicOrdering::not_atomic;
}

void LoadOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // Effects are bound to the pointer operand, so analyses can tell which memory is touched instead
  // of assuming all of it.
  effects.emplace_back(MemoryEffects::Read::get(), &getPtrMutable());
  if (mustHappen(getIsVolatileAttr(), getOrdering()))
    effects.emplace_back(MemoryEffects::Write::get(), &getPtrMutable());
}

/// A constant position into an array held by a constant global.
static OpFoldResult elementOfGlobal(GlobalConstantOp global, Value index, Type type) {
  // An empty OpFoldResult means "no fold" on each exit of this function, so a position or type
  // that does not fit leaves the load as it is.
  auto array = dyn_cast<POP::ArrayAttr>(global.getValue());
  if (!array)
    return {};
  // Without an index the access is to the first element, which is what a load straight through a
  // bitcast of the array pointer reads.
  uint64_t position = 0;
  if (index) {
    llvm::APInt value;
    if (!matchPattern(index, m_ConstantInt(&value)) || value.isNegative())
      return {};
    // getZExtValue asserts when more than 64 bits are in use, so wider positions become UINT64_MAX
    // and fail the bounds test below. An index of 2^64, for instance, has 65 active bits and is
    // not folded.
    position = value.getActiveBits() > 64 ? UINT64_MAX : value.getZExtValue();
  }
  // With four elements, position 3 folds and position 4 does not. The type test matters because
  // the pointer may have passed through a bitcast: a load of another type would reinterpret bytes,
  // and the position would no longer count array elements.
  if (position >= array.getValue().size() ||
      cast<ArrayType>(array.getType()).getElementType() != type)
    return {};
  return array.getValue()[position];
}

// Looks back from the address to a constant global through four shapes: the global itself, an
// element pointer into it, an offset from a bitcast of it, and a bare bitcast. A volatile or
// atomic load is left alone, since folding would remove the access.
OpFoldResult LoadOp::fold(FoldAdaptor) {
  if (mustHappen(getIsVolatileAttr(), getOrdering()))
    return {};
  Operation *address = getPtr().getDefiningOp();
  if (auto global = dyn_cast_or_null<GlobalConstantOp>(address))
    return global.getValue();
  if (auto gep = dyn_cast_or_null<ArrayGEPOp>(address))
    if (auto global = gep.getArray().getDefiningOp<GlobalConstantOp>())
      return elementOfGlobal(global, gep.getIndex(), getType());
  // The offset counts in units of the pointer type it is applied to. elementOfGlobal insists that
  // the loaded type equals the array's element type, so the offset can serve directly as an array
  // position.
  if (auto offset = dyn_cast_or_null<OffsetOp>(address))
    if (auto bitcast = offset.getPtr().getDefiningOp<PointerBitcastOp>())
      if (auto global = bitcast.getInput().getDefiningOp<GlobalConstantOp>())
        return elementOfGlobal(global, offset.getIndex(), getType());
  if (auto bitcast = dyn_cast_or_null<PointerBitcastOp>(address))
    if (auto global = bitcast.getInput().getDefiningOp<GlobalConstantOp>())
      return elementOfGlobal(global, Value(), getType());
  return {};
}

// Finds the store whose value a load may reuse, or gives a null op. Both accesses must be plain,
// because forwarding removes the load and with it any ordering or volatile meaning.
StoreOp V::ZADO::POP::getForwardingStore(LoadOp load) {
  if (mustHappen(load.getIsVolatileAttr(), load.getOrdering()))
    return {};
  // Looking no further than the directly preceding operation means that nothing can write to the
  // memory in between, so no alias analysis is needed. getPrevNode gives null for the first
  // operation of a block, hence the null-tolerant cast.
  auto store = dyn_cast_or_null<StoreOp>(load->getPrevNode());
  if (!store || store.getPtr() != load.getPtr() ||
      mustHappen(store.getIsVolatileAttr(), store.getOrdering()))
    return {};
  return store;
}

LogicalResult LoadOp::canonicalize(LoadOp op, PatternRewriter &rewriter) {
  if (mustHappen(op.getIsVolatileAttr(), op.getOrdering()))
    return failure();
  // A load right after a plain store to the same pointer reads what was
  // stored.
  if (StoreOp store = getForwardingStore(op)) {
    // The load alone goes away. The store stays, because other readers of that memory may still
    // depend on it.
    rewriter.replaceOp(op, store.getValue());
    return success();
  }
  // The second rewrite moves a bitcast from the address to the loaded value. If a pointer to
  // "pointer to A" is cast to a pointer to "pointer to B" and then loaded, the result is a load of
  // "pointer to A" followed by a cast to "pointer to B".
  auto loaded = dyn_cast<PointerType>(op.getType());
  if (!loaded)
    return rewriter.notifyMatchFailure(op, "element type is not a pointer");
  auto bitcast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  // With a single use, the address cast has no user left after the rewrite. With more uses it
  // would stay, and the rewrite would merely add a second cast.
  if (!bitcast || !bitcast.getResult().hasOneUse())
    return rewriter.notifyMatchFailure(op, "pointer is not a bitcast");
  auto source = dyn_cast<PointerType>(bitcast.getInput().getType());
  auto sourceElement = source ? dyn_cast<PointerType>(source.getElementType()) : PointerType();
  if (!sourceElement)
    return rewriter.notifyMatchFailure(op, "bitcast input is not a pointer");
  // The new cast consumes the load's result, so it has to be placed after the load to keep
  // definitions ahead of uses.
  rewriter.setInsertionPointAfter(op);
  auto cast = PointerBitcastOp::create(rewriter, op.getLoc(), loaded, op.getResult());
  // Address and result type change together, because a load's result type must equal its pointer's
  // pointee. The change goes through the rewriter so that the driver learns of it.
  rewriter.modifyOpInPlace(op, [&] {
    op.getPtrMutable().assign(bitcast.getInput());
    op.getResult().setType(sourceElement);
  });
  // The new cast is excepted from the replacement; otherwise it would become its own operand.
  rewriter.replaceAllUsesExcept(op.getResult(), cast, cast);
  return success();
}

/// Reads a value of \p type through the pointer constant \p pointer.
static ::V::InterpretResult interpretLoad(Operation *op, Attribute pointer, Type type,
                                          ::V::InterpreterBase &interpreter) {
  // The operand may be null or some other constant when the address is not known, so this is
  // reported as an interpreter failure and not asserted.
  auto address = dyn_cast_or_null<::V::PointerAttr>(pointer);
  if (!address)
    return interpretFailure(op, "not a pointer constant");
  ::V::ErrorOr<TypedAttr> value = Memory::readAttribute(interpreter, address.getAddr(), type);
  if (value.isError())
    return failWith(op, value.takeError());
  return setResult(interpreter, *value);
}

::V::InterpreterOpHandlers LoadOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretLoad(op, operands[0], op->getResult(0).getType(), interpreter);
  };
  // Inside a frame the declared result type may still mention parameters. It is substituted first,
  // because the type decides how the bytes at the address are read.
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    return interpretLoad(op, operands[0],
                         frameOf(interpreter).substituteType(op->getResult(0).getType()),
                         interpreter);
  };
  return makeHandlers(run, frame);
}

//===----------------------------------------------------------------------===//
// pop.store
//===----------------------------------------------------------------------===//

LogicalResult StoreOp::verify() {
  AtomicOrdering ordering = getOrdering();
  if (ordering != AtomicOrdering::not_atomic && getIsVolatileAttr())
    return emitOpError("volatile stores cannot be atomic");
  // Acquire semantics order later accesses after a read. A store reads nothing, so acquire and the
  // acquire half of acq_rel are refused, the reverse of the rule for loads.
  if (ordering == AtomicOrdering::acquire || ordering == AtomicOrdering::acq_rel)
    return emitOpError("invalid atomic ordering '")
           << stringifyAtomicOrdering(ordering)
           << "' for store operation. Valid orderings are: unordered, monotonic, "
              "release, seq_cst";
  if (ordering == AtomicOrdering::not_atomic && getSyncscopeAttr())
    return emitOpError("cannot specify syncscope without an atomic store");
  return success();
}

void StoreOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // A store reports a write in any case, so volatile and atomic stores need no extra effect to be
  // kept, unlike loads.
  effects.emplace_back(MemoryEffects::Write::get(), &getPtrMutable());
}

LogicalResult StoreOp::canonicalize(StoreOp op, PatternRewriter &rewriter) {
  if (mustHappen(op.getIsVolatileAttr(), op.getOrdering()))
    return failure();
  // Storing the uninitialized-memory constant gives the location no particular value, so leaving
  // the old bytes in place is an acceptable outcome and the store can go. Volatile and atomic
  // stores have already been turned away above.
  if (auto constant = op.getValue().getDefiningOp<ParamConstantOp>())
    if (isa<::V::UninitMemAttr>(constant.getValue())) {
      rewriter.eraseOp(op);
      return success();
    }
  // The counterpart of the load rewrite: the cast moves from the address to the stored value.
  // Storing a "pointer to B" through a cast address becomes a cast to "pointer to A" and a store
  // through the original pointer.
  if (!isa<PointerType>(op.getValue().getType()))
    return rewriter.notifyMatchFailure(op, "arg is not a pointer");
  auto bitcast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  if (!bitcast)
    return rewriter.notifyMatchFailure(op, "ptr is not a bitcast");
  auto source = dyn_cast<PointerType>(bitcast.getInput().getType());
  auto sourceElement = source ? dyn_cast<PointerType>(source.getElementType()) : PointerType();
  if (!sourceElement)
    return rewriter.notifyMatchFailure(op, "bitcast input is not a pointer");
  auto value = PointerBitcastOp::create(rewriter, op.getLoc(), sourceElement, op.getValue());
  // Value and pointer are swapped in one step, so that the stored type and the pointee agree again
  // once the modification is reported.
  rewriter.modifyOpInPlace(op, [&] {
    op.getValueMutable().assign(value);
    op.getPtrMutable().assign(bitcast.getInput());
  });
  return success();
}

::V::InterpreterOpHandlers StoreOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    // The stored value is operand 0 and the pointer operand 1, the reverse of what a reader coming
    // from memcpy's destination-first order may expect.
    auto value = dyn_cast_or_null<TypedAttr>(operands[0]);
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(operands[1]);
    if (!value || !pointer)
      return interpretFailure(op, "non-constant inputs");
    ::V::ErrorOrSuccess written =
        Memory::writeAttribute(interpreter, pointer.getAddr(), value);
    if (written.isError())
      return failWith(op, std::move(written));
    // The operation has no results, yet the empty list is still set explicitly before success is
    // returned, as in the other handlers without results.
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  };
  // One handler serves both modes, since there is no result type to substitute and the value
  // carries its own type.
  return makeHandlers(run, run);
}

//===----------------------------------------------------------------------===//
// pop.memcpy
//===----------------------------------------------------------------------===//

LogicalResult MemcpyOp::verify() {
  // The element types must match exactly. The casts presume that both operands have already been
  // checked to be pointers.
  Type source = cast<PointerType>(getSrc().getType()).getElementType();
  Type destination = cast<PointerType>(getDst().getType()).getElementType();
  if (source != destination)
    return emitOpError("source and destination must have same element type, got ")
           << source << " and " << destination;
  return success();
}

void MemcpyOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // Each effect names its own operand, so a pass can see that the source is merely read and the
  // destination merely written.
  effects.emplace_back(MemoryEffects::Write::get(), &getDstMutable());
  effects.emplace_back(MemoryEffects::Read::get(), &getSrcMutable());
}

::V::InterpretResult V::ZADO::POP::interpretMemcpy(Operation *op, Attribute dst,
                                                   Attribute src, Attribute len,
                                                   ::V::InterpreterBase &interpreter) {
  // The length is examined before either pointer, so that a copy of zero bytes succeeds even when
  // an address is not a constant.
  auto length = dyn_cast_or_null<IntegerAttr>(len);
  if (!length)
    return interpretFailure(
        op, "interpreting memcpy 3nd operand len is not interpreted correctly");
  // Narrow lengths are sign-extended: a 32-bit length with all bits set becomes -1 and is refused
  // below, not taken as 4294967295 bytes.
  int64_t size = length.getValue().sextOrTrunc(64).getSExtValue();
  if (size == 0) {
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  }
  // This test has to come before the conversions to uint64_t further down, where -1 would turn
  // into the largest unsigned value.
  if (size < 0)
    return interpretFailure(op, "interpreting memcpy with a negative length");
  auto destination = dyn_cast_or_null<::V::PointerAttr>(dst);
  if (!destination)
    return interpretFailure(
        op, "interpreting memcpy 1st operand dst addr is not interpreted correctly");
  auto source = dyn_cast_or_null<::V::PointerAttr>(src);
  if (!source)
    return interpretFailure(
        op, "interpreting memcpy 2nd operand src addr is not interpreted correctly");
  ::V::ErrorOr<uint8_t *> to = Memory::getWritableAddress(
      interpreter, destination.getAddr(), uint64_t(size), Memory::WriteKind::Data);
  // The error says which side of the copy failed, and the reason given by the memory layer is
  // attached as a note, so both reach the user.
  if (to.isError()) {
    ::V::InterpreterError error(op->getLoc(),
                                ::V::ErrorOrSuccess::staticError(
                                    "interpreting memcpy can't get dst memory from "
                                    "the interpreter"));
    error.notes.emplace_back(op->getLoc(), to.takeError());
    return error;
  }
  ::V::ErrorOr<const uint8_t *> from =
      Memory::getReadableAddress(interpreter, source.getAddr(), uint64_t(size));
  // Both addresses are resolved before any byte moves, so an unreadable source leaves the
  // destination's bytes uncopied.
  if (from.isError()) {
    ::V::InterpreterError error(op->getLoc(),
                                ::V::ErrorOrSuccess::staticError(
                                    "interpreting memcpy can't get src memory from "
                                    "the interpreter"));
    error.notes.emplace_back(op->getLoc(), from.takeError());
    return error;
  }
  // The ranges may overlap; the copy behaves as if through a buffer.
  std::memmove(*to, *from, size_t(size));
  ::V::ErrorOrSuccess marks = Memory::copyPointerRegions(
      interpreter, source.getAddr(), destination.getAddr(), uint64_t(size));
  // This step follows the byte copy, so a failure here is reported after the destination's bytes
  // have already changed.
  if (marks.isError())
    return failWith(op, std::move(marks));
  interpreter.setResults({});
  return ::V::InterpretResult::success();
}

::V::InterpreterOpHandlers MemcpyOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretMemcpy(op, operands[0], operands[1], operands[2], interpreter);
  };
  // In a frame the operands themselves may still depend on parameters, so each one is substituted
  // before the shared routine sees it.
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    SmallVector<Attribute, 3> resolved;
    // A null operand is kept as null instead of being substituted; interpretMemcpy then reports
    // which operand is missing, or ignores a missing pointer when the length is zero.
    for (Attribute operand : operands)
      resolved.push_back(operand ? frame.substituteAttr(operand) : operand);
    return interpretMemcpy(op, resolved[0], resolved[1], resolved[2], interpreter);
  };
  return makeHandlers(run, frame);
}

//===----------------------------------------------------------------------===//
// Heap allocation
//===----------------------------------------------------------------------===//

void AlignedAllocOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // The effect is bound to the result, since the new memory is reachable through that value alone
  // at this point. This also lets MLIR drop an allocation whose result is unused.
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getOpResult(0));
}

static ::V::InterpretResult interpretAlignedAlloc(Operation *op,
                                                  ArrayRef<Attribute> operands,
                                                  Type type,
                                                  ::V::InterpreterBase &interpreter) {
  // The alignment is the first operand and the size the last.
  auto alignment = dyn_cast_or_null<IntegerAttr>(operands.front());
  auto size = dyn_cast_or_null<IntegerAttr>(operands.back());
  if (!alignment || !size)
    return interpretFailure(op, "non-concrete inputs");
  int64_t bytes = size.getValue().sextOrTrunc(64).getSExtValue();
  // Checked while the value is still signed, because the call below takes an unsigned size. A size
  // of zero is passed on to the allocator.
  if (bytes < 0)
    return interpretFailure(op, "alloc has negative size");
  // An alignment that is zero or negative falls back to 64 bytes: 0 and -8 both give 64, while 16
  // stays 16.
  int64_t align = alignment.getValue().sextOrTrunc(64).getSExtValue();
  ::V::ErrorOr<int64_t> address =
      Memory::allocateHeap(interpreter, uint64_t(bytes), align <= 0 ? 64 : uint64_t(align));
  if (address.isError())
    return failWith(op, address.takeError());
  return setResult(interpreter, ::V::PointerAttr::get(*address, type));
}

::V::InterpreterOpHandlers AlignedAllocOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretAlignedAlloc(op, operands, op->getResult(0).getType(), interpreter);
  };
  // The operands are used as they come; just the result type is substituted, because the pointer
  // constant that is returned carries it.
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    return interpretAlignedAlloc(
        op, operands, frameOf(interpreter).substituteType(op->getResult(0).getType()),
        interpreter);
  };
  return makeHandlers(run, frame);
}

void AlignedFreeOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  effects.emplace_back(MemoryEffects::Free::get(), &getPtrMutable());
}

// Freeing depends on the address and not on the pointee type, so a cast in front of it can be
// skipped. One application removes one cast; a chain of them takes repeated applications.
LogicalResult AlignedFreeOp::canonicalize(AlignedFreeOp op, PatternRewriter &rewriter) {
  auto bitcast = op.getPtr().getDefiningOp<PointerBitcastOp>();
  if (!bitcast)
    return failure();
  rewriter.modifyOpInPlace(op, [&] { op.getPtrMutable().assign(bitcast.getInput()); });
  return success();
}

::V::InterpreterOpHandlers AlignedFreeOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(operands[0]);
    if (!pointer)
      return interpretFailure(op, "non-constant inputs");
    ::V::ErrorOrSuccess freed = Memory::freeHeap(interpreter, pointer.getAddr());
    if (freed.isError())
      return failWith(op, std::move(freed));
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  };
  // No result type is involved, so the same handler works with and without a frame.
  return makeHandlers(run, run);
}

//===----------------------------------------------------------------------===//
// Stack allocation and lifetimes
//===----------------------------------------------------------------------===//

void StackAllocationOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getOpResult(0));
}

/// Size and alignment of \p count elements of the pointee of \p pointerType.
static ::V::ErrorOrSuccess prepareStack(Attribute countAttr, Attribute alignmentAttr,
                                        Type pointerType, ::V::TargetInfoAttr target,
                                        void *extra) {
  auto count = dyn_cast_or_null<IntegerAttr>(countAttr);
  if (!count)
    return ::V::ErrorOrSuccess::staticError("array size is not a constant");
  // The preparation works out size and alignment once and leaves them in `extra`, where
  // runStackAllocation picks them up on execution.
  int64_t elements = count.getValue().sextOrTrunc(64).getSExtValue();
  // Without a target no sizes can be computed. A single element is still accepted here, with
  // `extra` left unwritten; that works because runStackAllocation refuses to run without a target
  // before it reads `extra`.
  if (!target) {
    if (elements == 1)
      return ::V::ErrorOrSuccess::success();
    return ::V::ErrorOrSuccess::staticError("array allocation requires a target model");
  }
  Type element = cast<PointerType>(pointerType).getElementType();
  std::optional<uint64_t> stride = ::V::getTypeAllocSize(target, element);
  if (!stride)
    return ::V::ErrorOrSuccess::staticError("could not query type size");
  // Zero stands for "not given". An explicit alignment of 0 therefore has the same effect as none,
  // and the element type's own alignment is used.
  uint64_t alignment = 0;
  if (auto given = dyn_cast_or_null<IntegerAttr>(alignmentAttr)) {
    int64_t value = given.getValue().sextOrTrunc(64).getSExtValue();
    // Caught before the conversion to unsigned, so that the message can show the value as it was
    // written.
    if (value < 0)
      return ::V::ErrorOrSuccess(llvm::Twine("invalid alignment value: ") +
                                 llvm::Twine(value));
    alignment = uint64_t(value);
  }
  if (alignment == 0) {
    std::optional<uint64_t> abi = ::V::getTypeAlignment(target, element);
    if (!abi)
      return ::V::ErrorOrSuccess::staticError("could not query type alignment");
    alignment = *abi;
  }
  uint64_t size;
  // The sign test comes first, as a negative count would convert to a huge unsigned one. Both
  // results must fit in 32 bits: 3 elements of 8 bytes give 24, while 2^29 elements of 8 bytes
  // give 2^32, one more than UINT32_MAX, and are refused.
  if (elements < 0 || __builtin_mul_overflow(uint64_t(elements), *stride, &size) ||
      size > UINT32_MAX || alignment > UINT32_MAX)
    return ::V::ErrorOrSuccess::staticError("stack allocation is too large");
  AllocationData data{uint32_t(size), uint32_t(alignment), 0};
  // Just the size and alignment, the two leading 32-bit fields, are kept. The 8 must agree with
  // extraDataSize and with the copy in runStackAllocation.
  std::memcpy(extra, &data, 8);
  return ::V::ErrorOrSuccess::success();
}

/// Allocates the prepared bytes on the interpreter's stack.
static ::V::InterpretResult runStackAllocation(Operation *op, Type type, const void *extra,
                                               ::V::InterpreterBase &interpreter) {
  // This test must stay ahead of the copy below, since the preparation can succeed without a
  // target and without writing anything.
  if (!interpreter.getTarget())
    return interpretFailure(op, "stack allocation requires a target model");
  // The copy fills the first 8 bytes, so just size and alignment may be read from this object;
  // anything after them is not set.
  AllocationData data;
  std::memcpy(&data, extra, 8);
  ::V::ErrorOr<int64_t> address = Memory::allocateStack(
      interpreter, data.size, data.alignment == 0 ? 1 : data.alignment);
  if (address.isError())
    return failWith(op, address.takeError());
  return setResult(interpreter, ::V::PointerAttr::get(*address, type));
}

::V::InterpreterOpHandlers StackAllocationOp::getInterpreterHandlers() {
  ::V::InterpreterOpHandlers handlers;
  // Reserves room for the two 32-bit values that prepareStack writes. Storing another field means
  // changing this number and both copies together.
  handlers.extraDataSize = 8;
  setAllocationPreparation<StackAllocationOp, prepareStack>(handlers);
  // The operands are ignored on execution, because count and alignment were already consumed by
  // the preparation.
  handlers.execute = [](Operation *op, ArrayRef<Attribute>, const void *extra,
                        ::V::InterpreterBase &interpreter) {
    return runStackAllocation(op, op->getResult(0).getType(), extra, interpreter);
  };
  handlers.executeInFrame = [](Operation *op, ArrayRef<Attribute>, const void *extra,
                               ::V::InterpreterBase &interpreter) {
    return runStackAllocation(
        op, frameOf(interpreter).substituteType(op->getResult(0).getType()), extra,
        interpreter);
  };
  return handlers;
}

/// Operands that are not distinct marked stack allocations.
template <typename OpT> static LogicalResult verifyLifetimeOperands(OpT op) {
  llvm::SmallPtrSet<Value, 4> seen;
  for (auto [i, value] : llvm::enumerate(op.getPtrs())) {
    // The defining operation itself must be the allocation. A block argument or a cast of the
    // allocated pointer is refused, so a marker can be matched to its allocation without tracing
    // values.
    auto alloc = value.template getDefiningOp<StackAllocationOp>();
    if (!alloc) {
      InFlightDiagnostic diag = op.emitOpError("operand #")
                                << i << " is not defined by a stack allocation op";
      diag.attachNote(value.getLoc()) << "value is defined here";
      return diag;
    }
    if (!alloc.getMarkedLifetimes()) {
      InFlightDiagnostic diag =
          op.emitOpError("operand #")
          << i << " is not defined by a stack allocation with marked lifetimes";
      diag.attachNote(alloc.getLoc()) << "stack allocation defined here";
      return diag;
    }
    // insert reports false for a value that is already in the set, so with operands a, b, a the
    // error names operand #2, the repetition and not the first occurrence.
    if (!seen.insert(value).second) {
      InFlightDiagnostic diag = op.emitOpError("operand #") << i << " is a duplicate";
      diag.attachNote(value.getLoc()) << "operand defined here";
      return diag;
    }
  }
  return success();
}

LogicalResult StackAllocLifetimeStartOp::verify() { return verifyLifetimeOperands(*this); }
LogicalResult StackAllocLifetimeEndOp::verify() { return verifyLifetimeOperands(*this); }

void StackAllocLifetimeStartOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  // Starting a lifetime is modelled as allocating the operand's memory and ending it as freeing
  // that memory. The paired effects keep accesses to the allocation from being moved across its
  // markers.
  for (OpOperand &operand : getPtrsMutable())
    effects.emplace_back(MemoryEffects::Allocate::get(), &operand);
}

void StackAllocLifetimeEndOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &effects) {
  for (OpOperand &operand : getPtrsMutable())
    effects.emplace_back(MemoryEffects::Free::get(), &operand);
}

/// Lifetime markers have no meaning at compile time.
static ::V::InterpreterOpHandlers lifetimeMarkerHandlers() {
  // The markers must still be interpretable, since code that contains them may be run at compile
  // time. They succeed without touching the interpreter's memory.
  auto run = [](Operation *, ArrayRef<Attribute>, const void *,
                ::V::InterpreterBase &interpreter) {
    interpreter.setResults({});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(run, run);
}
::V::InterpreterOpHandlers StackAllocLifetimeStartOp::getInterpreterHandlers() {
  return lifetimeMarkerHandlers();
}
::V::InterpreterOpHandlers StackAllocLifetimeEndOp::getInterpreterHandlers() {
  return lifetimeMarkerHandlers();
}

//===----------------------------------------------------------------------===//
// Atomics
//===----------------------------------------------------------------------===//

Type V::ZADO::POP::getExchangeResultType(Type pointer) {
  // A type that is not a pointer gives a null Type, which callers have to be prepared for.
  auto pointerType = dyn_cast<PointerType>(pointer);
  if (!pointerType)
    return {};
  MLIRContext *context = pointer.getContext();
  // The exchange yields a pair: for a pointer to T, a struct whose first field is a T and whose
  // second is a scalar bool.
  return StructType::get(context, {pointerType.getElementType(),
                                   SIMDType::getScalarBool(context)},
                         /*memoryOnly=*/false, TypedAttr());
}

bool V::ZADO::POP::isExchangeResultType(Type type) {
  auto structType = dyn_cast<StructType>(type);
  // The field list is optional even for a struct type, so an absent list and a type that is no
  // struct both end as "no fields" and give false.
  std::optional<SmallVector<Type>> fields =
      structType ? structType.getElementTypes() : std::nullopt;
  // The length is tested before the fields are indexed. This accepts the shape that
  // getExchangeResultType builds when the pointee is integral, without needing the pointer type.
  return fields && fields->size() == 2 &&
         isSIMDOf((*fields)[0], kIntegralDTypes, true) &&
         isSIMDOfDType((*fields)[1], DTypeCodes::Bool, true);
}

LogicalResult AtomicCmpXchgOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                                ValueRange operands, DictionaryAttr,
                                                OpaqueProperties, RegionRange,
                                                SmallVectorImpl<Type> &inferred) {
  if (operands.empty())
    return failure();
  // The result type follows from operand 0, the pointer; the compared and new values play no part
  // in the inference.
  inferred.push_back(getExchangeResultType(operands[0].getType()));
  return success();
}

LogicalResult AtomicRMWOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                            ValueRange operands, DictionaryAttr,
                                            OpaqueProperties, RegionRange,
                                            SmallVectorImpl<Type> &inferred) {
  // The result has the pointee type, exactly as for a load, so the same inference is shared.
  return inferPointeeType(operands, inferred);
}

LogicalResult FenceOp::verify() {
  // The comparison relies on the numeric order of the enum, in which the orderings up to monotonic
  // are the ones too weak for a fence. Reordering the enum's values would change what is accepted
  // here.
  if (uint32_t(getOrdering()) <= uint32_t(AtomicOrdering::monotonic))
    return emitOpError("can be given only acquire, release, acq_rel, and seq_cst orderings");
  return success();
}
