//===- POPStackLowering.cpp - Stack memory and lifetime markers to llvm ---===//
//
// Stack allocations become allocas where they stand, bracketed by lifetime
// markers, so that an allocation in a loop body lives for one iteration.
// Slots marked for explicit lifetimes start dead and come alive at their
// lifetime-start markers. A slot written exactly once before every read has
// its reads replaced by the written value first. Where the converter makes
// no markers (code generated without optimisation, which ignores them)
// the allocas stand alone and the pop markers are only checked and erased.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/support/ir/DType.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/IR/Dominance.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

Value V::ZADO::createStackSlot(OpBuilder &builder, TargetInfoAttr target,
                               Type elementType, uint64_t count,
                               Operation *source, unsigned alignment,
                               bool lifetimeMarkers) {
  Location loc = source->getLoc();
  MLIRContext *context = builder.getContext();
  // A stack allocation that asks for an address space of its own gets it;
  // everything else lives where the target allocates and is seen through
  // address space 0.
  unsigned addressSpace = 0;
  bool needsCast = false;
  auto allocation = llvm::dyn_cast<POP::StackAllocationOp>(source);
  std::optional<uint32_t> requested;
  if (allocation)
    requested = llvm::cast<PointerType>(allocation.getType())
                    .getConstantAddressSpace();
  if (requested && *requested != 0) {
    addressSpace = *requested;
  } else {
    addressSpace =
        static_cast<unsigned>(target.getDataLayout().allocaAddressSpace);
    needsCast = addressSpace != 0;
  }

  Value size = LLVM::ConstantOp::create(builder, loc, builder.getI64Type(),
                                        builder.getI64IntegerAttr(count));
  auto slotType = LLVM::LLVMPointerType::get(context, addressSpace);
  Value slot = LLVM::AllocaOp::create(builder, loc, slotType, elementType,
                                      size, alignment);
  if (!lifetimeMarkers) {
    // No markers: the builder stays right after the alloca.
  } else if (allocation && allocation.getMarkedLifetimes()) {
    // Dead until an explicit lifetime start.
    LLVM::LifetimeEndOp::create(builder, loc, slot);
  } else {
    // The start goes before the source, the end before its block's
    // terminator; the builder stays right after the start.
    LLVM::LifetimeStartOp::create(builder, loc, slot);
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(&source->getBlock()->back());
    LLVM::LifetimeEndOp::create(builder, loc, slot);
  }
  if (!needsCast)
    return slot;
  return LLVM::AddrSpaceCastOp::create(builder, loc,
                                       LLVM::LLVMPointerType::get(context, 0),
                                       slot);
}

namespace {

bool isPlainAccess(POP::LoadOp load) {
  return !load.isAtomic() && !isSetFlag(load.getIsVolatileAttr());
}
bool isPlainAccess(POP::StoreOp store) {
  return !store.isAtomic() && !isSetFlag(store.getIsVolatileAttr());
}

struct ConvertPOPStackAllocation
    : ConvertOpToLLVMPattern<POP::StackAllocationOp> {
  ConvertPOPStackAllocation(const ZADOToLLVMTypeConverter &converter,
                            TargetInfoAttr target)
      : ConvertOpToLLVMPattern(converter), target(target) {}

  LogicalResult
  matchAndRewrite(POP::StackAllocationOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type element = llvm::cast<PointerType>(op.getType()).getElementType();
    Type lowered = getTypeConverter()->convertType(element);
    if (!lowered)
      return op.emitError("could not lower pointer element type");
    TypeLayout elementLayout = getTypeLayout(target, element);
    if (!getAllocSize(elementLayout))
      return op.emitError("could not get size of variadic element");
    std::optional<uint64_t> elementAlignment = elementLayout.alignment;
    if (!elementAlignment)
      return op.emitError("could not get alignment of element type");
    int64_t requested = getIntegerValue(op.getAlignmentAttr()).value_or(0);
    if (failed(checkAlignment(op, requested)))
      return failure();
    uint64_t alignment =
        std::max<uint64_t>(*elementAlignment, static_cast<uint64_t>(requested));
    std::optional<int64_t> count = getIntegerValue(op.getCountAttr());
    if (!count || *count < 0)
      return op.emitError("could not get size of variadic element");

    forwardSingleStore(op, rewriter);
    Value slot = createStackSlot(
        rewriter, target, lowered, static_cast<uint64_t>(*count), op,
        static_cast<unsigned>(alignment),
        static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter())
            ->makesLifetimeMarkers());
    rewriter.replaceOp(op, slot);
    return success();
  }

private:
  /// A slot that one store fills before every load reads it needs no memory
  /// traffic: the loads take the stored value. Volatile and atomic accesses
  /// must happen, so a slot with any of them is left alone.
  void forwardSingleStore(POP::StackAllocationOp op,
                          ConversionPatternRewriter &rewriter) const {
    POP::StoreOp store;
    SmallVector<POP::LoadOp> loads;
    for (OpOperand &use : op->getUses()) {
      Operation *user = use.getOwner();
      if (llvm::isa<POP::StackAllocLifetimeStartOp,
                    POP::StackAllocLifetimeEndOp>(user))
        continue;
      if (auto candidate = llvm::dyn_cast<POP::StoreOp>(user)) {
        if (store || use.getOperandNumber() != 1 || !isPlainAccess(candidate))
          return;
        store = candidate;
        continue;
      }
      auto load = llvm::dyn_cast<POP::LoadOp>(user);
      if (!load || !isPlainAccess(load))
        return;
      loads.push_back(load);
    }
    if (!store || loads.empty())
      return;
    // Made for this slot alone: the pattern outlives the function it is
    // applied to, and a region's cached dominance would outlive its region.
    // In the single-block regions this lowering takes no tree is built.
    DominanceInfo dominance;
    for (POP::LoadOp load : loads)
      if (!dominance.properlyDominates(store, load))
        return;
    for (POP::LoadOp load : loads)
      rewriter.replaceOp(load, store.getValue());
  }

  TargetInfoAttr target;
};

/// The marker takes the alloca itself, never an address-space cast of it.
Value stripAddrSpaceCasts(Value value) {
  while (auto cast = value.getDefiningOp<LLVM::AddrSpaceCastOp>())
    value = cast.getArg();
  return value;
}

template <typename SourceOp, typename MarkerOp>
struct ConvertPOPStackAllocLifetime : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    for (Value operand : adaptor.getPtrs()) {
      Value slot = stripAddrSpaceCasts(operand);
      if (!slot.getDefiningOp<LLVM::AllocaOp>())
        return op.emitError("lifetime marker is only allowed for alloca");
      const auto &converter = *static_cast<const ZADOToLLVMTypeConverter *>(
          this->getTypeConverter());
      if (!converter.makesLifetimeMarkers())
        continue;
      const LLVMOperationMaker &maker = converter.getOperationMaker();
      if constexpr (std::is_same_v<MarkerOp, LLVM::LifetimeStartOp>)
        maker.createLifetimeStart(rewriter, op.getLoc(), slot);
      else
        maker.createLifetimeEnd(rewriter, op.getLoc(), slot);
    }
    rewriter.eraseOp(op);
    return success();
  }
};

using ConvertPOPStackAllocLifetimeStart =
    ConvertPOPStackAllocLifetime<POP::StackAllocLifetimeStartOp,
                                 LLVM::LifetimeStartOp>;
using ConvertPOPStackAllocLifetimeEnd =
    ConvertPOPStackAllocLifetime<POP::StackAllocLifetimeEndOp,
                                 LLVM::LifetimeEndOp>;

} // namespace

Value V::ZADO::createSelfContainedStackSlot(
    OpBuilder &builder, const ZADOToLLVMTypeConverter &converter,
    POP::StackAllocationOp op) {
  TargetInfoAttr target = converter.getTargetInfo();
  Type element = llvm::cast<PointerType>(op.getType()).getElementType();
  Type lowered = converter.convertType(element);
  uint64_t alignment =
      std::max<uint64_t>(*getTypeLayout(target, element).alignment,
                         static_cast<uint64_t>(
                             getIntegerValue(op.getAlignmentAttr()).value_or(0)));
  return createStackSlot(builder, target, lowered,
                         static_cast<uint64_t>(*getIntegerValue(op.getCountAttr())),
                         op, static_cast<unsigned>(alignment),
                         converter.makesLifetimeMarkers());
}

void V::ZADO::createLoweredLifetimeMarker(
    OpBuilder &builder, const ZADOToLLVMTypeConverter &converter,
    Operation *op, Value slot) {
  if (!converter.makesLifetimeMarkers())
    return;
  const LLVMOperationMaker &maker = converter.getOperationMaker();
  slot = stripAddrSpaceCasts(slot);
  if (llvm::isa<POP::StackAllocLifetimeStartOp>(op))
    maker.createLifetimeStart(builder, op->getLoc(), slot);
  else
    maker.createLifetimeEnd(builder, op->getLoc(), slot);
}

//===----------------------------------------------------------------------===//
// Tail markers over an escaping frame
//===----------------------------------------------------------------------===//

/// Whether the address \p address gives may leave the function's own loads
/// and stores: passed to a call, stored as a value, or read as an integer.
static bool mayEscape(Value address) {
  SmallVector<Value> pending = {address};
  llvm::SmallPtrSet<Value, 8> seen;
  while (!pending.empty()) {
    Value value = pending.pop_back_val();
    if (!seen.insert(value).second)
      continue;
    for (OpOperand &use : value.getUses()) {
      Operation *user = use.getOwner();
      if (llvm::isa<LLVM::LoadOp, LLVM::LifetimeStartOp, LLVM::LifetimeEndOp,
                    LLVM::MemcpyOp, LLVM::MemmoveOp, LLVM::MemsetOp>(user))
        continue;
      if (auto store = llvm::dyn_cast<LLVM::StoreOp>(user)) {
        if (store.getAddr() == value && store.getValue() != value)
          continue;
        return true;
      }
      if (llvm::isa<LLVM::GEPOp, LLVM::AddrSpaceCastOp, LLVM::BitcastOp,
                    UnrealizedConversionCastOp>(user)) {
        for (Value result : user->getResults())
          pending.push_back(result);
        continue;
      }
      return true;
    }
  }
  return false;
}

void V::ZADO::dropTailMarkersOverEscapingFrame(Operation *function) {
  // `tail` tells LLVM that the callee reaches no memory of the caller's
  // frame. The front end decides it from the origins of a call's
  // arguments, but a raw pointer into a stack buffer carries none, and a
  // call inlined from another function keeps the marker it had there: once
  // an address of the frame escapes, no call keeps it (LLVM's own
  // tail-call marking gives it back to those it can prove safe).
  bool escapes = false;
  function->walk([&](LLVM::AllocaOp alloca) {
    if (!mayEscape(alloca.getResult()))
      return WalkResult::advance();
    escapes = true;
    return WalkResult::interrupt();
  });
  if (!escapes)
    return;
  auto none = LLVM::TailCallKindAttr::get(
      function->getContext(), LLVM::tailcallkind::TailCallKind::None);
  function->walk([&](LLVM::CallOp call) {
    if (call.getTailCallKind() == LLVM::tailcallkind::TailCallKind::Tail)
      call.setTailCallKindAttr(none);
  });
}

void V::ZADO::populatePOPStackLoweringPatterns(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter) {
  patterns.add<ConvertPOPStackAllocation>(converter, converter.getTargetInfo());
  patterns.add<ConvertPOPStackAllocLifetimeStart,
               ConvertPOPStackAllocLifetimeEnd>(converter);
}

bool V::ZADO::isSelfContainedStackSlot(
    POP::StackAllocationOp op, const ZADOToLLVMTypeConverter &converter,
    llvm::function_ref<bool(Operation *)> takesLoweredValues,
    SmallVectorImpl<Operation *> &accesses) {
  if (!op.getMarkedLifetimes())
    return false;
  // The uses first: most slots are passed somewhere else, and the layout
  // queries cost more than the scan.
  size_t firstAccess = accesses.size();
  auto refuse = [&] {
    accesses.truncate(firstAccess);
    return false;
  };
  unsigned stores = 0, plainStores = 0, loads = 0, plainLoads = 0;
  bool passed = false;
  for (OpOperand &use : op->getUses()) {
    Operation *user = use.getOwner();
    bool fits = false;
    // A call converts the same with the slot as with its alloca, and keeps
    // the slot from being forwarded: lower-pop-to-llvm would see the cast
    // of the slot that the call's lowering took.
    // So does the address of one of its fields, which the slot can only be
    // the base of, a copy to or from it, whose pattern reads its addresses
    // only through the values the conversion hands it, and a struct that
    // holds its address (the argument packs of variadic calls), whose
    // pattern reads its fields so too.
    if (llvm::isa<V::ZADO::CallOp, StructGEPOp, POP::MemcpyOp,
                  StructCreateOp>(user)) {
      passed = true;
      continue;
    }
    if (auto start = llvm::dyn_cast<POP::StackAllocLifetimeStartOp>(user)) {
      fits = start.getPtrs().size() == 1;
    } else if (auto end = llvm::dyn_cast<POP::StackAllocLifetimeEndOp>(user)) {
      fits = end.getPtrs().size() == 1;
    } else if (auto store = llvm::dyn_cast<POP::StoreOp>(user)) {
      // A store of a built array is split by lower-pop-to-llvm first.
      Operation *producer = store.getValue().getDefiningOp();
      fits = use.getOperandNumber() == 1 &&
             !llvm::isa_and_present<POP::ArrayCreateOp>(producer) &&
             (!producer || takesLoweredValues(producer));
      ++stores;
      plainStores += isPlainAccess(store);
    } else if (auto load = llvm::dyn_cast<POP::LoadOp>(user)) {
      fits = llvm::none_of(load->getUsers(),
                           llvm::IsaPred<UnrealizedConversionCastOp>) &&
             llvm::all_of(load->getUsers(), takesLoweredValues);
      ++loads;
      plainLoads += isPlainAccess(load);
    }
    if (!fits)
      return refuse();
    // Each of these uses the slot once.
    accesses.push_back(user);
  }
  // A slot whose one store may be forwarded to its loads is left to the
  // stack-allocation pattern of lower-pop-to-llvm, which decides it.
  if (!passed && stores == 1 && plainStores == 1 && loads != 0 &&
      plainLoads == loads)
    return refuse();

  // Then what the patterns check, so that none of them fails.
  TargetInfoAttr target = converter.getTargetInfo();
  Type element = llvm::cast<PointerType>(op.getType()).getElementType();
  Type lowered = converter.convertType(element);
  if (!lowered)
    return refuse();
  TypeLayout elementLayout = getTypeLayout(target, element);
  if (!getAllocSize(elementLayout) || !elementLayout.alignment)
    return refuse();
  if (!isValidAlignment(getIntegerValue(op.getAlignmentAttr()).value_or(0)))
    return refuse();
  std::optional<int64_t> count = getIntegerValue(op.getCountAttr());
  if (!count || *count < 0)
    return refuse();
  // A load or store lowers with its explicit alignment, 0 or a power of
  // two, or else with the ABI alignment of the lowered element.
  std::optional<bool> abiKnown;
  for (Operation *access : ArrayRef(accesses).drop_front(firstAccess)) {
    Attribute alignment;
    if (auto store = llvm::dyn_cast<POP::StoreOp>(access))
      alignment = store.getAlignmentAttr();
    else if (auto load = llvm::dyn_cast<POP::LoadOp>(access))
      alignment = load.getAlignmentAttr();
    else
      continue;
    if (std::optional<int64_t> bytes = getIntegerValue(alignment)) {
      if (!isValidAlignment(*bytes))
        return refuse();
      continue;
    }
    if (!abiKnown)
      abiKnown = getTypeABIAlignment(target, lowered).has_value();
    if (!*abiKnown)
      return refuse();
  }
  return true;
}

/// Whether a value of \p element, lowered to \p lowered, is a plain scalar:
/// an integer, a 32- or 64-bit float or a pointer, which nothing between the
/// two conversions changes (closures, aggregates and the floats that
/// legalize-pop-operations widens are left out).
static bool isPlainScalar(Type element, Type lowered) {
  if (!llvm::isa<IntegerType, Float32Type, Float64Type, LLVM::LLVMPointerType>(
          lowered))
    return false;
  if (llvm::isa<IndexType, PointerType>(element))
    return true;
  auto simd = llvm::dyn_cast<SIMDType>(element);
  if (!simd || simd.getConstantSize() != 1)
    return false;
  std::optional<uint8_t> code = simd.getConstantDType();
  if (!code)
    return false;
  DType dtype(*code);
  return !dtype.isComplex() &&
         (dtype.isInteger() || dtype == DType::Bool || dtype == DType::Index ||
          dtype == DType::UIndex || dtype == DType::F32 ||
          dtype == DType::F64);
}

bool V::ZADO::isAccessThroughLoweredGEP(
    Operation *access, const ZADOToLLVMTypeConverter &converter,
    llvm::function_ref<bool(Operation *)> takesLoweredValues) {
  auto load = llvm::dyn_cast<POP::LoadOp>(access);
  auto store = llvm::dyn_cast<POP::StoreOp>(access);
  if (!load && !store)
    return false;
  // The address first, the cheapest test: it is lowered by the same
  // conversion, before the access, whose pattern reads it through the
  // adaptor either way; no fold of a pop load looks through such an
  // address.
  Value ptr = load ? load.getPtr() : store.getPtr();
  if (!ptr.getDefiningOp<StructGEPOp>())
    return false;
  Attribute alignment;
  if (load) {
    if (!isPlainAccess(load) ||
        llvm::any_of(load->getUsers(),
                     llvm::IsaPred<UnrealizedConversionCastOp>) ||
        !llvm::all_of(load->getUsers(), takesLoweredValues))
      return false;
    alignment = load.getAlignmentAttr();
  } else {
    // A store of a built array is split by lower-pop-to-llvm first.
    Operation *producer = store.getValue().getDefiningOp();
    if (!isPlainAccess(store) ||
        llvm::isa_and_present<POP::ArrayCreateOp>(producer) ||
        (producer && !takesLoweredValues(producer)))
      return false;
    alignment = store.getAlignmentAttr();
  }
  Type element = llvm::cast<PointerType>(ptr.getType()).getElementType();
  Type lowered = converter.convertType(element);
  if (!lowered || !isPlainScalar(element, lowered))
    return false;
  // What the pattern checks, so that it does not fail.
  if (std::optional<int64_t> bytes = getIntegerValue(alignment))
    return isValidAlignment(*bytes);
  return getTypeABIAlignment(converter.getTargetInfo(), lowered).has_value();
}

void V::ZADO::populatePOPStackSlotLoweringPatterns(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const ConversionTarget &conversionTarget) {
  populatePOPStackLoweringPatterns(patterns, converter);
  populatePOPAccessLoweringPatterns(patterns, converter, &conversionTarget);
}
