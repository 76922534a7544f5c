//===- Constants.cpp - Compile-time values as LLVM-dialect code -----------===//
//
// One recursive walk over the value attribute. Aggregates are built from
// undef by llvm.insertvalue, so every member is lowered by the same walk.
// Interpreter memory is materialised once per operation: the blob that is
// referenced and every blob reachable through its pointer slots, written
// with as few stores as equal-byte runs and vector chunks allow.
//
//===----------------------------------------------------------------------===//

#include "ZADO/lowering/Constants.h"

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/RawBytes.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/DType.h"
#include "ZADO/support/ir/DTypeBuiltin.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/Support/Alignment.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Globals of memory blobs
//===----------------------------------------------------------------------===//

LLVM::GlobalOp MemoryGlobalTable::getOrCreateGlobal(Location loc,
                                                    MemoryBlobAttr blob) {
  // The key is the blob attribute itself, not its bytes, so a repeated request for the same blob
  // returns the global made earlier and nothing is added to the module.
  if (Operation *global = globals.lookup(blob))
    return cast<LLVM::GlobalOp>(global);
  MLIRContext *context = blob.getContext();
  const MemoryHandle &memory = blob.getMemory().getMemory();
  ArrayRef<char> bytes = memory.bytes;

  // The name is the prefix that matches the string flag, followed by the content hash as sixteen
  // zero-padded lowercase hex digits. It depends on the bytes alone, so blobs that differ only in
  // kind, alignment or address space ask for the same name.
  std::string name(memory.isString ? kStringPrefix : kBlobPrefix);
  llvm::raw_string_ostream os(name);
  os << llvm::format_hex_no_prefix(
      llvm::xxh3_64bits(ArrayRef<uint8_t>(
          reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())),
      16, /*Upper=*/false);

  auto i8 = IntegerType::get(context, 8);
  auto type = LLVM::LLVMArrayType::get(i8, bytes.size());
  // The initializer has two forms for the same i8 array type: a string attribute for string data,
  // and a dense i8 tensor built straight from the raw bytes for everything else.
  Attribute value;
  if (memory.isString)
    value = StringAttr::get(context, StringRef(bytes.data(), bytes.size()));
  else
    value = getDenseElementsFromRawBytes(
        context, RankedTensorType::get({int64_t(bytes.size())}, i8), bytes);

  // This builder has no insertion point, so the global is created detached. It becomes part of the
  // module through the symbol table insertion below, which also settles its final name.
  OpBuilder builder(context);
  auto global = LLVM::GlobalOp::create(
      builder, loc, type, /*isConstant=*/blob.getKind() == MemoryKind::const_global,
      LLVM::Linkage::Internal, name, value, memory.alignment,
      blob.getAddressSpace());
  // The symbol table renames the global when two blobs hash alike; data
  // goes before the functions.
  symbols.insert(global, symbols.getOp()->getRegion(0).front().begin());
  // Recorded after the insertion, so later lookups find the operation under whatever name the
  // symbol table gave it.
  globals[blob] = global;
  return global;
}

namespace {

//===----------------------------------------------------------------------===//
// The walk
//===----------------------------------------------------------------------===//

class ConstantLowering {
public:
  // The object lives for a single attribute walk; what must outlast it, the module's globals and
  // the blobs already materialised, is held by the caller behind the two pointers. The target and
  // index width are read once here because nearly every helper needs them.
  ConstantLowering(RewriterBase &rewriter,
                   const ZADOToLLVMTypeConverter &converter,
                   MemoryGlobalTable *globals, MemoryState *state, Location loc)
      : rewriter(rewriter), converter(converter), globals(globals),
        state(state), loc(loc), target(converter.getTargetInfo()),
        indexWidth(converter.getIndexTypeBitwidth()) {}

  // Dispatches on the attribute kind and recurses for the members of arrays, structs and unions
  // and for the value of a store to memory. Operations are emitted at the rewriter's current
  // insertion point. An error from a member ends the walk at once, and operations emitted before
  // it are not removed here.
  ErrorOr<Value> lower(Attribute attr);

private:
  ErrorOr<Value> lowerSIMD(SIMDAttr attr);
  ErrorOr<Value> lowerString(StringAttr attr);
  ErrorOr<Value> lowerUnion(POP::UnionAttr attr);
  ErrorOr<Value> lowerStoreToMem(StoreToMemAttr attr);
  ErrorOr<Value> lowerMemRef(MemRefAttr attr);
  ErrorOr<Value> materializeBlob(MemoryBlobAttr blob);
  void writeBlob(MemoryBlobAttr blob, Value base,
                 const llvm::DenseMap<int64_t, Value> &values);

  // The LLVM constants of this class are all made here, integer() included, so the converter's
  // operation maker decides in one place how a constant is written.
  Value constant(Type type, Attribute value) {
    return converter.getOperationMaker().createConstant(rewriter, loc, type,
                                                        value);
  }
  // Fits the value to the requested width by sign extension or truncation. Callers pass 64-bit
  // values for index-sized results, so with a 32-bit index the low 32 bits are kept.
  Value integer(unsigned width, const APInt &value) {
    auto type = rewriter.getIntegerType(width);
    return constant(type, IntegerAttr::get(type, value.sextOrTrunc(width)));
  }
  // Offsets count bytes because the element type is i8, whatever is stored at the address. Offset
  // zero gives back the base itself without a GEP. The inbounds flag promises that the offset
  // stays inside the object base points to, or one past its end.
  Value byteAddress(Value base, uint64_t offset) {
    if (offset == 0)
      return base;
    return LLVM::GEPOp::create(rewriter, loc, base.getType(),
                               rewriter.getI8Type(), base,
                               ArrayRef<LLVM::GEPArg>{int64_t(offset)},
                               LLVM::GEPNoWrapFlags::inbounds);
  }
  /// A pointer as another pointer type: unchanged, across address spaces,
  /// or by bitcast.
  Value castPointer(Value value, Type type) {
    if (value.getType() == type)
      return value;
    auto from = dyn_cast<LLVM::LLVMPointerType>(value.getType());
    auto to = dyn_cast<LLVM::LLVMPointerType>(type);
    if (from && to && from.getAddressSpace() != to.getAddressSpace())
      return LLVM::AddrSpaceCastOp::create(rewriter, loc, type, value);
    return LLVM::BitcastOp::create(rewriter, loc, type, value);
  }
  Value addressOf(LLVM::GlobalOp global) {
    return LLVM::AddressOfOp::create(rewriter, loc, global);
  }

  RewriterBase &rewriter;
  const ZADOToLLVMTypeConverter &converter;
  // May be null. String constants and global blobs then fail with an error, while the other cases
  // do not need it.
  MemoryGlobalTable *globals;
  // May be null, in which case lower() does not take its memory reference case. Otherwise it
  // keeps, for each memory model, the base address of each blob already materialised.
  MemoryState *state;
  Location loc;
  TargetInfoAttr target;
  unsigned indexWidth;
};

std::string printAttribute(Attribute attr) {
  std::string text;
  llvm::raw_string_ostream os(text);
  attr.print(os);
  return text;
}

} // namespace

ErrorOr<Value> ConstantLowering::lower(Attribute attr) {
  MLIRContext *context = rewriter.getContext();
  // Unknown and uninitialized values have no bits that need to be kept, so an undef of the
  // converted type stands for both.
  if (isa<UnknownAttr, UninitMemAttr>(attr)) {
    Type type = converter.convertType(cast<TypedAttr>(attr).getType());
    if (!type)
      return ErrorOrSuccess::staticError(
          "unknown type lowering uninitialized memory");
    return Value(LLVM::UndefOp::create(rewriter, loc, type));
  }
  if (auto integerAttr = dyn_cast<IntegerAttr>(attr)) {
    // An index has no width of its own. The converter picks both the integer type and the value,
    // so the constant's type is taken from the attribute it returns.
    if (integerAttr.getType().isIndex()) {
      IntegerAttr lowered = converter.getLoweredIndexAttr(integerAttr);
      return constant(lowered.getType(), lowered);
    }
    Type type = converter.convertType(integerAttr.getType());
    if (!type)
      return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                            printAttribute(attr));
    return constant(type, IntegerAttr::get(type, integerAttr.getValue()));
  }
  if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    // Float types for which the converter layer names a storage width travel as integers. The
    // float's bit pattern is reused unchanged, so no rounding or numeric conversion takes place.
    if (std::optional<unsigned> width =
            getNarrowFloatStorageWidth(floatAttr.getType()))
      return integer(*width, floatAttr.getValue().bitcastToAPInt());
    return constant(floatAttr.getType(), floatAttr);
  }
  // A dtype used as a value is its one-byte code, held in an i8.
  if (auto dtype = dyn_cast<DTypeConstantAttr>(attr))
    return integer(8, APInt(8, DType(dtype.getDType()).code));
  // None carries no data and becomes an undef of the empty struct, which still gives an enclosing
  // aggregate a value to insert.
  if (isa<NoneAttr>(attr))
    return Value(LLVM::UndefOp::create(
        rewriter, loc, LLVM::LLVMStructType::getLiteral(context, {})));
  if (auto pointer = dyn_cast<PointerAttr>(attr)) {
    Type type = converter.convertType(pointer.getType());
    if (!type)
      return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                            printAttribute(attr));
    // The address starts as 64 bits, is cut to the index width when that is smaller, and is then
    // turned into a pointer of the converted type.
    Value address = integer(indexWidth, APInt(64, pointer.getAddr()));
    return Value(LLVM::IntToPtrOp::create(rewriter, loc, type, address));
  }
  if (auto store = dyn_cast<StoreToMemAttr>(attr))
    return lowerStoreToMem(store);
  // Tested together with the state because lowerMemRef dereferences it. With a null state the
  // attribute goes on to the later cases instead.
  if (auto memref = dyn_cast<MemRefAttr>(attr); memref && state)
    return lowerMemRef(memref);
  if (auto string = dyn_cast<StringAttr>(attr))
    return lowerString(string);
  if (auto symbol = dyn_cast<SymbolConstantAttr>(attr)) {
    // The function type sits inside a generator type. Any other symbol type leaves funcType null
    // and skips the capture check.
    auto generator = dyn_cast<GeneratorType>(symbol.getType());
    auto funcType =
        generator ? dyn_cast<FuncType>(generator.getGeneratedType()) : FuncType();
    // The value produced below is a bare function address, which has no room for captured state,
    // so capturing closures are refused before an address is taken.
    if (funcType && funcType.hasFlag(FuncTypeFlags::Capturing))
      return ErrorOrSuccess::staticError(
          "TODO: capturing closures cannot be materialized as runtime values");
    Type type = converter.convertType(symbol.getType());
    if (!type)
      return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                            printAttribute(attr));
    return Value(LLVM::AddressOfOp::create(
        rewriter, loc, type, symbol.getSymbol().getRootReference()));
  }
  if (auto simd = dyn_cast<SIMDAttr>(attr))
    return lowerSIMD(simd);
  if (auto array = dyn_cast<POP::ArrayAttr>(attr)) {
    Type type = converter.convertType(array.getType());
    if (!type)
      return ErrorOrSuccess::staticError(
          "cannot lower array constant with unknown type");
    // The aggregate is threaded through the loop: each insertvalue yields a new value holding the
    // members so far. An empty array therefore stays the plain undef.
    Value result = LLVM::UndefOp::create(rewriter, loc, type);
    for (auto [index, element] : llvm::enumerate(array.getValue())) {
      ErrorOr<Value> lowered = lower(element);
      if (lowered.isError())
        return lowered;
      result = LLVM::InsertValueOp::create(rewriter, loc, result, *lowered,
                                           int64_t(index));
    }
    return result;
  }
  if (auto structAttr = dyn_cast<StructAttr>(attr)) {
    StructType structType = structAttr.getType();
    Type type = converter.convertType(structType);
    if (!type)
      return ErrorOrSuccess::staticError(
          "cannot lower struct constant with unknown type");
    Value result = LLVM::UndefOp::create(rewriter, loc, type);
    for (auto [index, field] : llvm::enumerate(structAttr.getElements())) {
      ErrorOr<Value> lowered = lower(field);
      if (lowered.isError())
        return lowered;
      // The position in the LLVM struct comes from the converter and not from the loop counter,
      // since the converted struct need not number its fields as the source struct does. Positions
      // that receive no field stay undef.
      result = LLVM::InsertValueOp::create(
          rewriter, loc, result, *lowered,
          int64_t(converter.getLLVMFieldIndex(structType, index)));
    }
    return result;
  }
  if (auto unionAttr = dyn_cast<POP::UnionAttr>(attr))
    return lowerUnion(unionAttr);
  // Gives a parameter expression that is still not concrete the chance to report its own, more
  // specific error. If it reports none, the generic message below is used.
  if (auto parameter = dyn_cast<ParameterAttr>(attr)) {
    ErrorOrSuccess diagnosed = parameter.diagnoseNonConcrete();
    if (diagnosed.isError())
      return std::move(diagnosed);
  }
  return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                        printAttribute(attr));
}

//===----------------------------------------------------------------------===//
// SIMD values
//===----------------------------------------------------------------------===//

ErrorOr<Value> ConstantLowering::lowerSIMD(SIMDAttr attr) {
  // Lowers in two steps: choose the element type in which the lanes are written, then build either
  // one scalar or a dense vector. Addresses are written as integers and converted to pointers at
  // the end, as a dense constant cannot hold pointers. A dtype or size that is still a parameter
  // is an error.
  SIMDType type = attr.getType();
  std::optional<uint8_t> dtype = type.getConstantDType();
  std::optional<int64_t> size = type.getConstantSize();
  Type converted = converter.convertType(type);
  if (!dtype || !size || !converted)
    return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                          printAttribute(attr));
  ArrayRef<SIMDElementValue> elements = attr.getElements();
  MLIRContext *context = rewriter.getContext();
  bool isAddress = *dtype == DType::Address;
  // Dtype codes from 64 up to and including 127 are treated as floats; for example, 63 and 128
  // take the integer paths.
  bool isFloat = *dtype >= 64 && *dtype < 128;
  Type floatType = isFloat ? getBuiltinTypeForDType(context, *dtype) : Type();
  // The element type of the constant's value: the DType's float type, or
  // the integer the lanes are written as.
  Type valueElement;
  if (isFloat)
    valueElement = floatType;
  else if (*dtype == DType::Bool)
    valueElement = rewriter.getI1Type();
  else if (*dtype == DType::Index || *dtype == DType::UIndex || isAddress)
    valueElement = rewriter.getIntegerType(indexWidth);
  else
    valueElement = converted.isIntOrFloat()
                       ? converted
                       : cast<VectorType>(converted).getElementType();
  if (!valueElement)
    return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                          printAttribute(attr));

  // Turns one element into an attribute of valueElement's type. Bool lanes are reduced to a single
  // bit, and other integers are resized to the lane width, because an integer attribute must match
  // its type's width exactly.
  auto laneAttr = [&](const SIMDElementValue &element) -> Attribute {
    if (isFloat)
      return FloatAttr::get(valueElement, element.copyFloat());
    if (*dtype == DType::Bool)
      return IntegerAttr::get(valueElement, APInt(1, element.isOne()));
    unsigned width = valueElement.getIntOrFloatBitWidth();
    return IntegerAttr::get(valueElement, element.copy().extOrTrunc(width));
  };

  // A one-lane vector is a plain scalar here, not a vector of one element, so it must not reach
  // the dense path below.
  if (*size == 1 && elements.size() == 1) {
    Type resultType = isAddress ? valueElement : converted;
    Value scalar = constant(resultType, laneAttr(elements.front()));
    if (isAddress)
      return Value(LLVM::IntToPtrOp::create(rewriter, loc, converted, scalar));
    return scalar;
  }

  SmallVector<Attribute> lanes;
  // A single stored element stands for all lanes. With size 4 and one element, index 0 is read
  // four times; with four elements, indices 0 to 3 are read in turn.
  for (int64_t i = 0; i < *size; ++i)
    lanes.push_back(laneAttr(elements[elements.size() == 1 ? 0 : i]));
  auto valueType = VectorType::get({*size}, valueElement);
  auto dense = DenseElementsAttr::get(valueType, lanes);
  if (isAddress) {
    Value integers = constant(valueType, dense);
    return Value(LLVM::IntToPtrOp::create(rewriter, loc, converted, integers));
  }
  // Narrow floats keep their float value; the constant's type is the
  // integer vector that carries them.
  return constant(converted, dense);
}

//===----------------------------------------------------------------------===//
// Strings and values in memory
//===----------------------------------------------------------------------===//

ErrorOr<Value> ConstantLowering::lowerString(StringAttr attr) {
  // The characters must live in a module global, so there is no way to lower a string without the
  // table.
  if (!globals)
    return ErrorOrSuccess::staticError(
        "cannot lower string constant without target memory model");
  MLIRContext *context = rewriter.getContext();
  std::string bytes = attr.getValue().str();
  // The terminator is part of the global but not of the length stored below: "abc" gives a
  // four-byte global and a length of 3. The bytes are copied first because the attribute's own
  // text cannot be changed.
  bytes.push_back('\0');
  auto handle = MemoryHandleAttr::get(context, bytes);
  // The blob carries no pointer slots. Because the table looks it up by attribute, equal strings
  // lowered through the same table share one global.
  auto blob = MemoryBlobAttr::get(handle, MemoryKind::const_global, {}, {});
  LLVM::GlobalOp global = globals->getOrCreateGlobal(loc, blob);

  auto ptr = LLVM::LLVMPointerType::get(context);
  auto type = LLVM::LLVMStructType::getLiteral(
      context, {ptr, rewriter.getIntegerType(indexWidth)});
  Value result = LLVM::UndefOp::create(rewriter, loc, type);
  // The global may sit in another address space, whereas the first struct field is a pointer in
  // the default one, so a cast is made when the two differ.
  Value address = castPointer(addressOf(global), ptr);
  result = LLVM::InsertValueOp::create(rewriter, loc, result, address,
                                       ArrayRef<int64_t>{0});
  Value length = integer(indexWidth, APInt(64, attr.getValue().size()));
  return Value(LLVM::InsertValueOp::create(rewriter, loc, result, length, 1));
}

// Puts a value in a fresh stack slot and returns the slot's address. The value is lowered first
// because its LLVM type decides both the slot's element type and its alignment.
ErrorOr<Value> ConstantLowering::lowerStoreToMem(StoreToMemAttr attr) {
  ErrorOr<Value> value = lower(attr.getValue());
  if (value.isError())
    return value;
  Type resultType = converter.convertType(attr.getType());
  if (!resultType)
    return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                          printAttribute(attr));
  Type valueType = value->getType();
  // With no known ABI alignment the slot and the store both claim 1, which is valid for any
  // address. The two must agree, since a store may not claim more than the slot provides.
  uint64_t alignment = 1;
  if (std::optional<ABIAlignment> align = getTypeABIAlignment(target, valueType))
    alignment = align->bytes;
  Value one = integer(64, APInt(64, 1));
  Value slot = LLVM::AllocaOp::create(rewriter, loc, resultType, valueType, one,
                                      alignment);
  LLVM::StoreOp::create(rewriter, loc, *value, slot, alignment);
  return slot;
}

//===----------------------------------------------------------------------===//
// Interpreter memory
//===----------------------------------------------------------------------===//

ErrorOr<Value> ConstantLowering::materializeBlob(MemoryBlobAttr blob) {
  // Returns a base address for the blob but fills in no heap or stack bytes; writeBlob does that
  // once the blobs it points to have addresses too. A global already has its contents from its
  // initializer.
  if (blob.isGlobal()) {
    if (!globals)
      return ErrorOrSuccess::staticError(
          "cannot lower string constant without target memory model");
    return addressOf(globals->getOrCreateGlobal(loc, blob));
  }
  MLIRContext *context = rewriter.getContext();
  const MemoryHandle &memory = blob.getMemory().getMemory();
  auto byteType = SIMDType::getForDType(context, 1, DType::UI8);
  auto pointerType = PointerType::get(byteType, 0, /*nonNull=*/false);
  auto index = IndexType::get(context);
  Value allocation;
  if (blob.getKind() == MemoryKind::heap) {
    // The allocation operation takes operands of index type, while constants here are made as LLVM
    // integers. The unrealized cast bridges the two type systems until conversion resolves it.
    auto indexConstant = [&](uint64_t value) {
      Value lowered = integer(indexWidth, APInt(64, value));
      return UnrealizedConversionCastOp::create(rewriter, loc, index, lowered)
          .getResult(0);
    };
    Value alignment = indexConstant(memory.alignment);
    Value size = indexConstant(memory.bytes.size());
    allocation =
        POP::AlignedAllocOp::create(rewriter, loc, pointerType, alignment, size);
  } else {
    allocation = POP::StackAllocationOp::create(
        rewriter, loc, pointerType,
        IntegerAttr::get(index, int64_t(memory.bytes.size())),
        IntegerAttr::get(index, int64_t(memory.alignment)),
        /*markedLifetimes=*/false);
  }
  auto ptr = LLVM::LLVMPointerType::get(context);
  // The allocation yields a pointer of the source dialect, but the stores and GEPs that use it
  // need an LLVM pointer, hence a second bridging cast.
  Value cast =
      UnrealizedConversionCastOp::create(rewriter, loc, ptr, allocation)
          .getResult(0);
  return Value(LLVM::BitcastOp::create(rewriter, loc, ptr, cast));
}

// Emits the stores that reproduce the blob's bytes at base. Raw bytes are written between the
// pointer slots, and each slot gets the run-time address of its target instead of the bytes
// recorded there. The values map must already hold every blob that a slot names.
void ConstantLowering::writeBlob(MemoryBlobAttr blob, Value base,
                                 const llvm::DenseMap<int64_t, Value> &values) {
  const MemoryHandle &memory = blob.getMemory().getMemory();
  ArrayRef<char> bytes = memory.bytes;
  // One SIMD register's worth of bytes, 32 for a 256-bit target. The lower bound of 1 keeps the
  // loops below advancing when the target reports no SIMD width.
  uint64_t chunkSize = std::max<uint64_t>(1, target.getSimdBitWidth() / 8);
  uint64_t pointerSize =
      getTypeSizeInBytes(target, LLVM::LLVMPointerType::get(rewriter.getContext()))
          .value_or(8);
  llvm::Align blobAlign(std::max<uint64_t>(1, memory.alignment));
  // A store may claim the blob's alignment only where the offset keeps it.
  auto alignAt = [&](uint64_t offset) {
    // For a blob aligned to 16, offset 32 keeps 16, offset 24 gives 8 and offset 3 gives 1.
    // Claiming more than that would make the store undefined.
    return unsigned(llvm::commonAlignment(blobAlign, offset).value());
  };

  auto storeConstants = [&](uint64_t offset, uint64_t length) {
    while (length > 0) {
      Value address = byteAddress(base, offset);
      if (length == 1) {
        LLVM::StoreOp::create(rewriter, loc,
                              integer(8, APInt(8, uint8_t(bytes[offset]))),
                              address, alignAt(offset));
        return;
      }
      // Takes the largest power of two that still fits, so 13 bytes become stores of 8, 4 and 1.
      // The single byte is handled above as a plain i8.
      uint64_t width = llvm::bit_floor(length);
      auto type = VectorType::get({int64_t(width)}, rewriter.getI8Type());
      SmallVector<int8_t> piece(bytes.begin() + offset,
                                bytes.begin() + offset + width);
      Value value = constant(type, DenseElementsAttr::get(type, ArrayRef(piece)));
      LLVM::StoreOp::create(rewriter, loc, value, address, alignAt(offset));
      offset += width;
      length -= width;
    }
  };

  // A pending stretch of equal bytes that has not been written yet. Length zero means that nothing
  // is pending.
  struct Run {
    uint64_t offset = 0, length = 0;
    char byte = 0;
  } run;
  auto flushRun = [&]() {
    if (run.length == 0)
      return;
    // Up to eight chunks are written as vector stores, and longer runs use one memset. With
    // 32-byte chunks, a run of 256 bytes gives eight stores and one of 288 bytes gives a memset.
    if (run.length <= 8 * chunkSize) {
      for (uint64_t done = 0; done < run.length; done += chunkSize)
        storeConstants(run.offset + done,
                       std::min(chunkSize, run.length - done));
    } else {
      Value value = integer(8, APInt(8, uint8_t(run.byte)));
      Value length = integer(64, APInt(64, run.length));
      LLVM::MemsetOp::create(rewriter, loc, byteAddress(base, run.offset),
                             value, length, /*isVolatile=*/false);
    }
    run = Run();
  };
  auto writeBytes = [&](uint64_t from, uint64_t to) {
    for (uint64_t offset = from; offset < to;) {
      uint64_t length = std::min(chunkSize, to - offset);
      ArrayRef<char> chunk = bytes.slice(offset, length);
      // Uniform chunks are only collected, so neighbours with the same byte merge into one run. A
      // mixed chunk first flushes what is pending and is then stored directly, which keeps the
      // stores in address order.
      if (llvm::all_equal(chunk)) {
        if (run.length == 0 || run.byte != chunk.front() ||
            run.offset + run.length != offset) {
          flushRun();
          run = {offset, 0, chunk.front()};
        }
        run.length += length;
      } else {
        flushRun();
        storeConstants(offset, length);
      }
      offset += length;
    }
    // The run must not outlive this range: what follows is a pointer slot or the end of the blob,
    // and pending bytes would otherwise be lost or merged across the slot.
    flushRun();
  };

  // The list is copied because the attribute's own cannot be reordered. The loop below moves a
  // single offset forward, so it depends on ascending slots.
  SmallVector<PointerRegion> pointers(blob.getPointers());
  llvm::sort(pointers, [](const PointerRegion &a, const PointerRegion &b) {
    return a.offset < b.offset;
  });
  uint64_t offset = 0;
  for (const PointerRegion &slot : pointers) {
    writeBytes(offset, slot.offset);
    // The lookup yields a null value for an absent blob, so lowerMemRef gives every target an
    // address before it calls this method. The address is then moved by the slot's offset inside
    // the target blob.
    Value targetBase = values.lookup(slot.blobIndex);
    Value pointer = byteAddress(targetBase, slot.targetOffset);
    LLVM::StoreOp::create(rewriter, loc, pointer, byteAddress(base, slot.offset),
                          alignAt(slot.offset));
    // Skips the recorded bytes under the slot. With 8-byte pointers and a slot at 16, raw writing
    // resumes at 24.
    offset = slot.offset + pointerSize;
  }
  writeBytes(offset, bytes.size());
}

// Works in phases: check the reference, give an address to each blob reachable from it, write the
// contents, then form the final pointer. Addresses come before contents because blobs may point at
// each other in a cycle, where no order of complete writes would have every address ready.
ErrorOr<Value> ConstantLowering::lowerMemRef(MemRefAttr attr) {
  MemoryModelAttr model = attr.getModel();
  ArrayRef<MemoryBlobAttr> blobs = model.getMemory().getValue();
  uint64_t pointerSize =
      getTypeSizeInBytes(target, LLVM::LLVMPointerType::get(rewriter.getContext()))
          .value_or(8);
  // Snapshots read from files are checked here, not trusted: every index
  // and slot must lie inside the model and its blobs.
  auto validBlob = [&](int64_t index) {
    if (index < 0 || uint64_t(index) >= blobs.size())
      return false;
    uint64_t size = blobs[index].getMemory().getMemory().bytes.size();
    return llvm::all_of(blobs[index].getPointers(), [&](const PointerRegion &slot) {
      return slot.offset >= 0 && uint64_t(slot.offset) + pointerSize <= size &&
             slot.blobIndex >= 0 && uint64_t(slot.blobIndex) < blobs.size();
    });
  };
  if (!validBlob(attr.getIndex()))
    return ErrorOrSuccess::staticError("invalid interpreter memory reference");

  // A reference into the state's map, so that new addresses remain for later lowerings. Nothing
  // may add another model to the state while it is in use, as growing a DenseMap moves its
  // entries.
  llvm::DenseMap<int64_t, Value> &values = state->blobs[model];
  // A blob that already has an address is not allocated or written again, so further references to
  // it share the same memory.
  if (!values.count(attr.getIndex())) {
    SmallVector<int64_t> materialized;
    auto materialize = [&](int64_t index) -> ErrorOrSuccess {
      ErrorOr<Value> value = materializeBlob(blobs[index]);
      if (value.isError())
        return value.takeError();
      values[index] = *value;
      materialized.push_back(index);
      return ErrorOrSuccess::success();
    };
    if (ErrorOrSuccess done = materialize(attr.getIndex()); done.isError())
      return std::move(done);
    // The list serves as a worklist and grows inside the loop, which is why it is walked by index:
    // an append may reallocate it and invalidate iterators.
    for (size_t i = 0; i < materialized.size(); ++i) {
      for (const PointerRegion &slot : blobs[materialized[i]].getPointers()) {
        if (values.count(slot.blobIndex))
          continue;
        // Reading the kind before the check below is in range, because the blob holding this slot
        // was validated and that covered the indices of its slots. The later check looks at the
        // target's own slots. A stack blob is accepted as the direct target of a reference but not
        // through a pointer.
        if (blobs[slot.blobIndex].getKind() == MemoryKind::stack)
          return ErrorOrSuccess::staticError(
              "indirect access to interpreter stack memory");
        if (!validBlob(slot.blobIndex))
          return ErrorOrSuccess::staticError(
              "invalid interpreter memory reference");
        if (ErrorOrSuccess done = materialize(slot.blobIndex); done.isError())
          return std::move(done);
      }
    }
    // Covers just the blobs added by this call; earlier ones were written when they were added.
    // Globals are left out because they carry their initializer.
    for (int64_t index : materialized)
      if (!blobs[index].isGlobal())
        writeBlob(blobs[index], values[index], values);
  }

  Type type = converter.convertType(attr.getType());
  if (!type)
    return ErrorOrSuccess("cannot lower unknown attribute to LLVM: " +
                          printAttribute(attr));
  Value base = values[attr.getIndex()];
  return castPointer(byteAddress(base, attr.getOffset()), type);
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

ErrorOr<Value> ConstantLowering::lowerUnion(POP::UnionAttr attr) {
  // Lowers the active member, takes it apart into scalar leaves, and packs their bits into integer
  // words shaped like the union's storage, with the lowest bits at the lowest position. The words
  // are then turned back into the storage type, all in SSA values without going through memory.
  ErrorOr<Value> active = lower(attr.getValue());
  if (active.isError())
    return active;
  auto type = dyn_cast_or_null<LLVM::LLVMStructType>(
      converter.convertType(attr.getType()));
  if (!type)
    return ErrorOrSuccess::staticError(
        "cannot lower union constant with unknown type");
  // A union without storage has nothing to pack, and the code below reads the first body element.
  if (type.getBody().empty())
    return Value(LLVM::UndefOp::create(rewriter, loc, type));

  // The words the bits go into: the representative's lanes or itself, then
  // the padding bytes.
  Type representative = type.getBody()[0];
  SmallVector<unsigned> widths;
  auto vector = dyn_cast<VectorType>(representative);
  Type scalar = vector ? vector.getElementType() : representative;
  unsigned scalarWidth = getTypeSizeInBits(target, scalar).value_or(0);
  for (int64_t i = 0, e = vector ? vector.getNumElements() : 1; i < e; ++i)
    widths.push_back(scalarWidth);
  uint64_t padding = 0;
  if (type.getBody().size() > 1)
    padding = cast<LLVM::LLVMArrayType>(type.getBody()[1]).getNumElements();
  widths.append(padding, 8);
  SmallVector<Value> words;
  SmallVector<uint64_t> starts;
  uint64_t total = 0;
  // Words start at zero because leaves are merged with OR; bits no leaf covers therefore stay
  // zero. For an i64 with four padding bytes the widths are 64, 8, 8, 8, 8, the starts 0, 64, 72,
  // 80, 88, and the total is 96.
  for (unsigned width : widths) {
    words.push_back(integer(width, APInt(width, 0)));
    starts.push_back(total);
    total += width;
  }

  uint64_t bit = 0;
  // Writes one scalar at the current bit position, splitting it over as many words as it touches.
  // Pointers and floats become integers of the same width first, since shifts and OR work on
  // integers.
  auto writeLeaf = [&](Value leaf) {
    Type leafType = leaf.getType();
    unsigned width = getTypeSizeInBits(target, leafType).value_or(0);
    auto integerType = rewriter.getIntegerType(width);
    if (isa<LLVM::LLVMPointerType>(leafType))
      leaf = LLVM::PtrToIntOp::create(rewriter, loc, integerType, leaf);
    else if (!isa<IntegerType>(leafType))
      leaf = LLVM::BitcastOp::create(rewriter, loc, integerType, leaf);
    for (uint64_t written = 0; written < width;) {
      uint64_t position = bit + written;
      // Finds the last word that starts at or before the position. With starts 0, 64, 72, position
      // 70 gives word 1 and position 72 gives word 2.
      auto word = llvm::upper_bound(starts, position) - starts.begin() - 1;
      if (position >= total || word < 0)
        break;
      unsigned wordWidth = widths[word];
      uint64_t inside = position - starts[word];
      Value piece = leaf;
      // Drops the bits already stored in earlier words. An i32 written at bit 64 over byte words
      // is shifted by 0, 8, 16 and 24, and each piece is truncated to i8.
      if (written > 0)
        piece = LLVM::LShrOp::create(rewriter, loc, piece,
                                     integer(width, APInt(64, written)));
      auto wordType = rewriter.getIntegerType(wordWidth);
      if (width < wordWidth)
        piece = LLVM::ZExtOp::create(rewriter, loc, wordType, piece);
      else if (width > wordWidth)
        piece = LLVM::TruncOp::create(rewriter, loc, wordType, piece);
      // Moves the piece to its place inside the word. An i16 at bit 32 of a 64-bit word is
      // widened, then shifted left by 32. Bits pushed out at the top are taken up by the next
      // round.
      if (inside > 0)
        piece = LLVM::ShlOp::create(rewriter, loc, piece,
                                    integer(wordWidth, APInt(64, inside)));
      words[word] = LLVM::OrOp::create(rewriter, loc, words[word], piece);
      written += wordWidth - inside;
    }
    bit += width;
  };
  auto write = [&](auto &self, Value value) -> void {
    Type valueType = value.getType();
    // Follows the in-memory layout: in a struct of i8 and i32 with 4-byte alignment, the i8 fills
    // bits 0 to 7 and the position then moves from 8 to 32. The lambda receives itself as a
    // parameter so that it can recurse into members.
    if (std::optional<ABIAlignment> align = getTypeABIAlignment(target, valueType))
      bit = llvm::alignTo(bit, 8 * align->bytes);
    if (auto structType = dyn_cast<LLVM::LLVMStructType>(valueType)) {
      for (size_t i = 0, e = structType.getBody().size(); i < e; ++i)
        self(self, LLVM::ExtractValueOp::create(rewriter, loc, value, i));
    } else if (auto array = dyn_cast<LLVM::LLVMArrayType>(valueType)) {
      for (uint64_t i = 0, e = array.getNumElements(); i < e; ++i)
        self(self, LLVM::ExtractValueOp::create(rewriter, loc, value, i));
    } else if (auto vectorType = dyn_cast<VectorType>(valueType)) {
      for (int64_t i = 0, e = vectorType.getNumElements(); i < e; ++i)
        self(self, LLVM::ExtractElementOp::create(
                       rewriter, loc, value, integer(64, APInt(64, i))));
    } else {
      writeLeaf(value);
    }
  };
  write(write, *active);

  // Reverses the conversion made for leaves: a word becomes a pointer or, by bitcast, a float of
  // equal width, and an integer of the right type is used as it is.
  auto asScalar = [&](Value word, Type scalarType) -> Value {
    if (word.getType() == scalarType)
      return word;
    if (isa<LLVM::LLVMPointerType>(scalarType))
      return LLVM::IntToPtrOp::create(rewriter, loc, scalarType, word);
    return LLVM::BitcastOp::create(rewriter, loc, scalarType, word);
  };
  Value result = LLVM::UndefOp::create(rewriter, loc, type);
  Value first;
  if (vector) {
    first = LLVM::UndefOp::create(rewriter, loc, vector);
    for (int64_t i = 0, e = vector.getNumElements(); i < e; ++i)
      first = LLVM::InsertElementOp::create(rewriter, loc, first,
                                            asScalar(words[i], scalar),
                                            integer(64, APInt(64, i)));
  } else {
    first = asScalar(words[0], representative);
  }
  result = LLVM::InsertValueOp::create(rewriter, loc, result, first,
                                       ArrayRef<int64_t>{0});
  if (padding > 0) {
    // The padding words were appended last, so they are the final entries of the list, and each
    // one is already an i8 that fits the byte array.
    size_t firstPadding = words.size() - padding;
    Value bytes = LLVM::UndefOp::create(rewriter, loc, type.getBody()[1]);
    for (uint64_t i = 0; i < padding; ++i)
      bytes = LLVM::InsertValueOp::create(rewriter, loc, bytes,
                                          words[firstPadding + i], int64_t(i));
    result = LLVM::InsertValueOp::create(rewriter, loc, result, bytes, 1);
  }
  return result;
}

ErrorOr<Value> V::ZADO::lowerConstantAttr(RewriterBase &rewriter,
                                          const ZADOToLLVMTypeConverter &converter,
                                          MemoryGlobalTable *globals,
                                          MemoryState *state, Attribute value,
                                          Location loc) {
  // The walker is temporary. Globals and materialised blobs carry over between calls solely
  // through the table and state passed in, so the caller decides how widely they are shared.
  return ConstantLowering(rewriter, converter, globals, state, loc).lower(value);
}
