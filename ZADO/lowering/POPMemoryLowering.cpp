//===- POPMemoryLowering.cpp - Memory, pointer and atomic ops to llvm -----===//
//
// Loads, stores, copies, pointer offsets and casts, atomic read-modify-write,
// compare-and-exchange and fences, each becoming at most two llvm operations
// on opaque pointers. Accesses without an explicit alignment take the ABI
// alignment of the lowered pointee, so the translation never has to guess.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// The LLVM dialect numbers its orderings without a gap after monotonic.
LLVM::AtomicOrdering toLLVMOrdering(POP::AtomicOrdering ordering) {
  switch (ordering) {
  case POP::AtomicOrdering::not_atomic:
    return LLVM::AtomicOrdering::not_atomic;
  case POP::AtomicOrdering::unordered:
    return LLVM::AtomicOrdering::unordered;
  case POP::AtomicOrdering::monotonic:
    return LLVM::AtomicOrdering::monotonic;
  case POP::AtomicOrdering::acquire:
    return LLVM::AtomicOrdering::acquire;
  case POP::AtomicOrdering::release:
    return LLVM::AtomicOrdering::release;
  case POP::AtomicOrdering::acq_rel:
    return LLVM::AtomicOrdering::acq_rel;
  case POP::AtomicOrdering::seq_cst:
    return LLVM::AtomicOrdering::seq_cst;
  }
  llvm_unreachable("unknown atomic ordering");
}

/// Whether an atomic read-modify-write or exchange can take `ordering` in
/// LLVM: `not_atomic` and `unordered` are no orderings of such an access.
bool isAtLeastMonotonic(POP::AtomicOrdering ordering) {
  return ordering != POP::AtomicOrdering::not_atomic &&
         ordering != POP::AtomicOrdering::unordered;
}

StringRef getSyncScope(std::optional<TypedAttr> scope) {
  if (auto text = llvm::dyn_cast_if_present<StringAttr>(scope.value_or(nullptr)))
    return text.getValue();
  return {};
}

} // namespace

std::optional<std::pair<Type, unsigned>>
V::ZADO::getLoweredAccess(const ZADOToLLVMTypeConverter &converter,
                          Type pointee, Attribute alignment) {
  Type lowered = converter.convertType(pointee);
  if (!lowered || isEmptyLLVMType(lowered))
    return std::nullopt;
  if (std::optional<int64_t> bytes = getIntegerValue(alignment)) {
    if (!isValidAlignment(*bytes))
      return std::nullopt;
    return std::make_pair(lowered, static_cast<unsigned>(*bytes));
  }
  std::optional<ABIAlignment> abi =
      getTypeABIAlignment(converter.getTargetInfo(), lowered);
  if (!abi)
    return std::nullopt;
  return std::make_pair(lowered, static_cast<unsigned>(abi->bytes));
}

LLVM::LoadOp V::ZADO::createLoweredLoad(
    OpBuilder &builder, const ZADOToLLVMTypeConverter &converter,
    POP::LoadOp op, Type type, unsigned alignment, Value address) {
  return converter.getOperationMaker().createLoad(
      builder, op.getLoc(), type, address, alignment,
      isSetFlag(op.getIsVolatileAttr()), isSetFlag(op.getIsNonTemporalAttr()),
      isSetFlag(op.getIsInvariantAttr()), toLLVMOrdering(op.getOrdering()),
      getSyncScope(op.getSyncscope()));
}

LLVM::StoreOp V::ZADO::createLoweredStore(
    OpBuilder &builder, const ZADOToLLVMTypeConverter &converter,
    POP::StoreOp op, unsigned alignment, Value value, Value address) {
  return converter.getOperationMaker().createStore(
      builder, op.getLoc(), value, address, alignment,
      isSetFlag(op.getIsVolatileAttr()), isSetFlag(op.getIsNonTemporalAttr()),
      toLLVMOrdering(op.getOrdering()), getSyncScope(op.getSyncscope()));
}

namespace {

/// Shared by loads and stores: the explicit alignment (0 included), else the
/// ABI alignment of the lowered pointee. Fails when the pointee does not
/// lower, since nothing could be loaded or stored then.
template <typename SourceOp>
struct MemoryAccessPattern : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  std::optional<std::pair<Type, unsigned>> getAccess(SourceOp op) const {
    auto pointer = llvm::cast<PointerType>(op.getPtr().getType());
    Type lowered = this->getTypeConverter()->convertType(pointer.getElementType());
    if (!lowered)
      return std::nullopt;
    if (std::optional<int64_t> explicitAlignment =
            getIntegerValue(op.getAlignmentAttr())) {
      if (failed(checkAlignment(op, *explicitAlignment)))
        return std::nullopt;
      return std::make_pair(lowered, static_cast<unsigned>(*explicitAlignment));
    }
    std::optional<ABIAlignment> abi =
        getTypeABIAlignment(converter().getTargetInfo(), lowered);
    if (!abi)
      return std::nullopt;
    return std::make_pair(lowered, static_cast<unsigned>(abi->bytes));
  }

  const ZADOToLLVMTypeConverter &converter() const {
    return *static_cast<const ZADOToLLVMTypeConverter *>(
        this->getTypeConverter());
  }
  const LLVMOperationMaker &maker() const {
    return converter().getOperationMaker();
  }
};

/// A pop result whose one user is a cast back to the lowered type (what
/// lower-zado-to-llvm leaves where an operation it lowered reads the
/// result) would take a cast of \p lowered to its old type from the
/// replacement, and reconcile-unrealized-casts would later give the cast
/// back's users \p lowered, replacing all its uses at once while \p lowered
/// has no other use. Here they get \p lowered at once, in the same order on
/// its use list, and the cast back stays, dead, for that pass to erase.
/// Only without rollback, as a change outside the rewriter cannot be
/// undone, and only where the cast back's users are llvm operations:
/// nothing before that pass changes those but by erasing unreachable ones,
/// which leaves the others in order, so the cast back would have had the
/// same users there.
void forwardToCastBack(ConversionPatternRewriter &rewriter, Value result,
                       Value lowered) {
  if (rewriter.getConfig().allowPatternRollback || !result.hasOneUse())
    return;
  auto cast = dyn_cast<UnrealizedConversionCastOp>(*result.user_begin());
  if (!cast || cast->getNumOperands() != 1 || cast->getNumResults() != 1)
    return;
  Value castBack = cast->getResult(0);
  if (castBack.getType() != lowered.getType() ||
      !llvm::all_of(castBack.getUsers(), [](Operation *user) {
        return isa<LLVM::LLVMDialect>(user->getDialect());
      }))
    return;
  castBack.replaceAllUsesWith(lowered);
  cast->setOperand(0, lowered);
}

struct ConvertPOPLoad : MemoryAccessPattern<POP::LoadOp> {
  /// With \p forwardTarget, the conversion's target in lower-zado-to-llvm,
  /// an index result goes straight to the users that read it only through
  /// the conversion (forwardLoweredIndexResults).
  explicit ConvertPOPLoad(const LLVMTypeConverter &converter,
                          const ConversionTarget *forwardTarget = nullptr)
      : MemoryAccessPattern(converter), forwardTarget(forwardTarget) {}

  LogicalResult
  matchAndRewrite(POP::LoadOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto access = getAccess(op);
    if (!access)
      return failure();
    // A value of no bytes is read from nowhere: its address may be the end
    // of an object (an empty last field), where a sanitizer refuses even an
    // access of size 0.
    if (isEmptyLLVMType(access->first) && !isSetFlag(op.getIsVolatileAttr())) {
      rewriter.replaceOpWithNewOp<LLVM::UndefOp>(op, access->first);
      return success();
    }
    LLVM::LoadOp load = createLoweredLoad(rewriter, converter(), op,
                                          access->first, access->second,
                                          adaptor.getPtr());
    forwardToCastBack(rewriter, op.getResult(), load.getResult());
    if (forwardTarget)
      forwardLoweredIndexResults(
          rewriter,
          *static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter()),
          forwardTarget, op, load.getResult());
    rewriter.replaceOp(op, load);
    return success();
  }

  const ConversionTarget *forwardTarget;
};

struct ConvertPOPStore : MemoryAccessPattern<POP::StoreOp> {
  using MemoryAccessPattern::MemoryAccessPattern;

  LogicalResult
  matchAndRewrite(POP::StoreOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto access = getAccess(op);
    if (!access)
      return failure();
    // Storing a value of no bytes writes nothing (see the load above).
    if (isEmptyLLVMType(access->first) && !isSetFlag(op.getIsVolatileAttr())) {
      rewriter.eraseOp(op);
      return success();
    }
    LLVM::StoreOp store =
        createLoweredStore(rewriter, converter(), op, access->second,
                           adaptor.getValue(), adaptor.getPtr());
    rewriter.replaceOp(op, store);
    return success();
  }
};

/// The length already counts bytes.
struct ConvertPOPMemcpy : ConvertOpToLLVMPattern<POP::MemcpyOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::MemcpyOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<LLVM::MemcpyOp>(
        op, adaptor.getDst(), adaptor.getSrc(), adaptor.getLen(),
        isSetFlag(op.getIsVolatileAttr()));
    return success();
  }
};

/// The offset counts elements and is signed: it is sign-extended or
/// truncated to the pointer width of the base's address space.
struct ConvertPOPOffset : ConvertOpToLLVMPattern<POP::OffsetOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::OffsetOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto pointer = llvm::cast<PointerType>(op.getPtr().getType());
    Type element = getTypeConverter()->convertType(pointer.getElementType());
    if (!element)
      return failure();
    Type indexType =
        getIntPtrType(pointer.getConstantAddressSpace().value_or(0));
    Value offset = adaptor.getIndex();
    auto offsetType = llvm::dyn_cast<IntegerType>(offset.getType());
    if (!offsetType)
      return failure();
    unsigned width = indexType.getIntOrFloatBitWidth();
    Location loc = op.getLoc();
    if (offsetType.getWidth() > width)
      offset = LLVM::TruncOp::create(rewriter, loc, indexType, offset);
    else if (offsetType.getWidth() < width)
      offset = LLVM::SExtOp::create(rewriter, loc, indexType, offset);
    Value base = adaptor.getPtr();
    rewriter.replaceOpWithNewOp<LLVM::GEPOp>(
        op, base.getType(), element, base, ArrayRef<LLVM::GEPArg>{offset},
        LLVM::GEPNoWrapFlags::inbounds);
    return success();
  }
};

/// Pointers are opaque: only a change of address space needs an operation.
struct ConvertPOPPointerBitcast : ConvertOpToLLVMPattern<POP::PointerBitcastOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::PointerBitcastOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    Value input = adaptor.getInput();
    if (input.getType() == result)
      rewriter.replaceOp(op, input);
    else
      rewriter.replaceOpWithNewOp<LLVM::AddrSpaceCastOp>(op, result, input);
    return success();
  }
};

/// The operator follows the element kind: float arithmetic for floats,
/// unsigned maximum and minimum for unsigned kinds.
struct ConvertPOPAtomicRMW : ConvertOpToLLVMPattern<POP::AtomicRMWOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::AtomicRMWOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    using B = LLVM::AtomicBinOp;
    if (!isAtLeastMonotonic(op.getOrdering()))
      return op.emitError()
             << "atomic read-modify-write needs an ordering of at least "
                "'monotonic', got '"
             << POP::stringifyAtomicOrdering(op.getOrdering()) << "'";
    DTypeClass kind = classifyDType(op.getType());
    bool isFloat = kind == DTypeClass::Float;
    // LLVM's atomicrmw has no bitwise operators on floating-point values.
    switch (op.getBinOp()) {
    case POP::AtomicBinOp::and_:
    case POP::AtomicBinOp::nand:
    case POP::AtomicBinOp::or_:
    case POP::AtomicBinOp::xor_:
      if (isFloat)
        return op.emitError()
               << "atomic operator '"
               << POP::stringifyAtomicBinOp(op.getBinOp())
               << "' cannot apply to a floating-point element type";
      break;
    default:
      break;
    }
    B binOp;
    switch (op.getBinOp()) {
    case POP::AtomicBinOp::xchg:
      binOp = B::xchg;
      break;
    case POP::AtomicBinOp::add:
      binOp = isFloat ? B::fadd : B::add;
      break;
    case POP::AtomicBinOp::sub:
      binOp = isFloat ? B::fsub : B::sub;
      break;
    case POP::AtomicBinOp::and_:
      binOp = B::_and;
      break;
    case POP::AtomicBinOp::nand:
      binOp = B::nand;
      break;
    case POP::AtomicBinOp::or_:
      binOp = B::_or;
      break;
    case POP::AtomicBinOp::xor_:
      binOp = B::_xor;
      break;
    case POP::AtomicBinOp::raz:
    case POP::AtomicBinOp::min: {
      bool isMax = op.getBinOp() == POP::AtomicBinOp::raz;
      switch (kind) {
      case DTypeClass::Float:
        binOp = isMax ? B::fmax : B::fmin;
        break;
      case DTypeClass::Signed:
        binOp = isMax ? B::max : B::min;
        break;
      case DTypeClass::Unsigned:
        binOp = isMax ? B::umax : B::umin;
        break;
      case DTypeClass::Other:
        // A float maximum of addresses or unknown kinds is not IR.
        return op.emitError(
            "atomic maximum and minimum need an integer or float element type");
      }
      break;
    }
    }
    rewriter.replaceOpWithNewOp<LLVM::AtomicRMWOp>(
        op, binOp, adaptor.getPtr(), adaptor.getVal(),
        toLLVMOrdering(op.getOrdering()), getSyncScope(op.getSyncscope()));
    return success();
  }
};

/// Without an explicit alignment the address's own alignment (that of a
/// lowered stack slot) is used when it is known.
struct ConvertPOPAtomicCmpXchg : ConvertOpToLLVMPattern<POP::AtomicCmpXchgOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::AtomicCmpXchgOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // LLVM's cmpxchg exchanges atomically and never releases on failure.
    POP::AtomicOrdering successOrdering = op.getSuccessOrdering(),
                        failureOrdering = op.getFailureOrdering();
    if (!isAtLeastMonotonic(successOrdering))
      return op.emitError()
             << "atomic compare-and-exchange needs a success ordering of at "
                "least 'monotonic', got '"
             << POP::stringifyAtomicOrdering(successOrdering) << "'";
    if (!isAtLeastMonotonic(failureOrdering) ||
        failureOrdering == POP::AtomicOrdering::release ||
        failureOrdering == POP::AtomicOrdering::acq_rel)
      return op.emitError()
             << "atomic compare-and-exchange needs a failure ordering of "
                "'monotonic', 'acquire' or 'seq_cst', got '"
             << POP::stringifyAtomicOrdering(failureOrdering) << "'";
    std::optional<int64_t> alignment = getIntegerValue(op.getAlignmentAttr());
    if (!alignment) {
      if (Operation *address = adaptor.getPtr().getDefiningOp())
        alignment = getIntegerValue(address->getAttr("alignment"));
    } else if (failed(checkAlignment(op, *alignment))) {
      return failure();
    }
    auto exchange = LLVM::AtomicCmpXchgOp::create(
        rewriter, op.getLoc(), adaptor.getPtr(), adaptor.getCmp(),
        adaptor.getVal(), toLLVMOrdering(op.getSuccessOrdering()),
        toLLVMOrdering(op.getFailureOrdering()),
        getSyncScope(op.getSyncscope()),
        static_cast<unsigned>(alignment.value_or(0)), op.getWeak());
    rewriter.replaceOp(op, exchange);
    return success();
  }
};

struct ConvertPOPFence : ConvertOpToLLVMPattern<POP::FenceOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::FenceOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<LLVM::FenceOp>(
        op, toLLVMOrdering(op.getOrdering()),
        op.getSyncscope().value_or(StringRef()));
    return success();
  }
};

} // namespace

void V::ZADO::populatePOPAccessLoweringPatterns(
    RewritePatternSet &patterns, const ZADOToLLVMTypeConverter &converter,
    const ConversionTarget *forwardTarget) {
  patterns.add<ConvertPOPLoad>(converter, forwardTarget);
  patterns.add<ConvertPOPStore, ConvertPOPMemcpy>(converter);
}

void V::ZADO::populatePOPMemoryLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  patterns.add<ConvertPOPAtomicCmpXchg, ConvertPOPAtomicRMW, ConvertPOPFence,
               ConvertPOPLoad, ConvertPOPMemcpy, ConvertPOPOffset,
               ConvertPOPPointerBitcast, ConvertPOPStore>(converter);
}
