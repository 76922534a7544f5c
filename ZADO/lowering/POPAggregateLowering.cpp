//===- POPAggregateLowering.cpp - Arrays, unions, strings, SIMD to llvm ---===//
//
// Arrays and strings are first-class LLVM aggregates; a union value is its
// representative struct, so wrapping and unwrapping a member goes through a
// stack slot, while a pointer to a union already points at every member. A
// SIMD value of width 1 is a plain scalar, for which most SIMD operations
// pass a value through.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// Only a constant width of 1 is a scalar.
bool isScalarSIMD(Type type) {
  // A type that is not SIMD makes the cast null and the answer false. A width that is still a
  // parameter gives an empty optional, which never equals 1, so such a value takes the vector path
  // in the patterns below.
  auto simd = llvm::dyn_cast<SIMDType>(type);
  return simd && simd.getConstantSize() == 1;
}

/// An `i32` constant, the index type of vector element positions.
Value createI32(OpBuilder &builder, Location loc, int32_t value) {
  return LLVM::ConstantOp::create(builder, loc, builder.getI32Type(),
                                  builder.getI32IntegerAttr(value));
}

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

/// Fills an undefined array position by position; position j takes element
/// j modulo the number of elements, so a repeat and a create share it.
template <typename SourceOp>
struct ArrayFillPattern : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  // LLVM aggregates are immutable values, so each insertvalue yields a new array and the loop
  // threads it through `array`. Repeating the elements {a, b} over a type of size 5 picks indices
  // 0, 1, 0, 1, 0 and builds {a, b, a, b, a}.
  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type arrayType = this->getTypeConverter()->convertType(op.getType());
    if (!arrayType)
      return op.emitError("failed to convert array type");
    ValueRange elements = adaptor.getElements();
    int64_t positions = elements.size();
    // A create has exactly one position for each operand, so the modulo changes nothing there. A
    // repeat has to take its position count from the result type, because its operands hold only
    // the pattern to be repeated.
    if constexpr (std::is_same_v<SourceOp, POP::ArrayRepeatOp>)
      positions = llvm::cast<POP::ArrayType>(op.getType())
                      .getConstantSize()
                      .value_or(0);
    Location loc = op.getLoc();
    Value array = LLVM::UndefOp::create(rewriter, loc, arrayType);
    // The test for empty elements keeps the modulo from dividing by zero. With no elements, or no
    // positions, nothing is inserted and the result is the undefined array itself.
    for (int64_t j = 0; j < positions && !elements.empty(); ++j)
      array = LLVM::InsertValueOp::create(rewriter, loc, array,
                                          elements[j % elements.size()], j);
    rewriter.replaceOp(op, array);
    return success();
  }
};
using ConvertPOPArrayCreate = ArrayFillPattern<POP::ArrayCreateOp>;
using ConvertPOPArrayRepeat = ArrayFillPattern<POP::ArrayRepeatOp>;

// Reads an element of an array held as a value. extractvalue encodes its position in the
// instruction and not as an operand, so only an index attribute that resolves to an integer can be
// lowered here. An index known only at run time needs the array in memory and the GEP pattern
// below.
struct ConvertPOPArrayGet : ConvertOpToLLVMPattern<POP::ArrayGetOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::ArrayGetOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    std::optional<int64_t> index = getIntegerValue(op.getIndexAttr());
    // Failing before anything is created leaves the operation untouched, so the conversion driver
    // can report it or try another pattern.
    if (!index)
      return failure();
    rewriter.replaceOpWithNewOp<LLVM::ExtractValueOp>(op, adaptor.getArray(),
                                                      *index);
    return success();
  }
};

// insertvalue returns a copy of the array with one position changed. Other users of the old array
// value still see the old element, so no explicit copy is needed. The position must be a constant
// for the same reason as in the get pattern.
struct ConvertPOPArrayReplace : ConvertOpToLLVMPattern<POP::ArrayReplaceOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::ArrayReplaceOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    std::optional<int64_t> index = getIntegerValue(op.getIndexAttr());
    if (!index)
      return failure();
    rewriter.replaceOpWithNewOp<LLVM::InsertValueOp>(
        op, adaptor.getArray(), adaptor.getValue(), *index);
    return success();
  }
};

// Computes the address of an element without touching memory. Unlike get and replace, it passes
// the converted index operand on, so the index may be a run-time value.
struct ConvertPOPArrayGEP : ConvertOpToLLVMPattern<POP::ArrayGEPOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::ArrayGEPOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return op.emitError("failed to convert result type");
    // LLVM pointers do not carry their pointee type, so the array type has to come from the
    // original operand type; the adaptor's pointer no longer knows it. GEP needs it to scale the
    // indices.
    Type array = getTypeConverter()->convertType(
        llvm::cast<PointerType>(op.getArray().getType()).getElementType());
    if (!array)
      return failure();
    // The leading 0 stays at the array the pointer refers to, and the second index steps inside
    // it. For an array of four i32 and index 3 the offset is 0 * 16 + 3 * 4 = 12 bytes. `inbounds`
    // promises that the address stays within the allocated object or one past its end; an index
    // that breaks this yields poison.
    rewriter.replaceOpWithNewOp<LLVM::GEPOp>(
        op, result, array, adaptor.getArray(),
        ArrayRef<LLVM::GEPArg>{0, adaptor.getIndex()},
        LLVM::GEPNoWrapFlags::inbounds);
    return success();
  }
};

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

/// A one-element slot of the union's struct, aligned as the union.
FailureOr<Value> createUnionStackSlot(const TypeConverter *typeConverter,
                                      ConversionPatternRewriter &rewriter,
                                      Operation *op, Type unionType,
                                      Type structType) {
  // The cast is unchecked and relies on the patterns being built with a ZADOToLLVMTypeConverter,
  // which the signature of the populate function at the end ensures.
  const auto &converter =
      *static_cast<const ZADOToLLVMTypeConverter *>(typeConverter);
  TargetInfoAttr target = converter.getTargetInfo();
  // The layout is asked of the union type and not of the lowered struct, since the slot must suit
  // every member and the struct's own natural alignment need not say that.
  TypeLayout layout = getTypeLayout(target, unionType);
  std::optional<uint64_t> size = getAllocSize(layout);
  std::optional<uint64_t> alignment = layout.alignment;
  // Both values are optional and either may be missing. The error is emitted here, so the wrap and
  // unwrap patterns just return failure without a message of their own.
  if (!size || !alignment) {
    op->emitError("failed to get union type size and alignment");
    return failure();
  }
  return createStackSlot(rewriter, target, structType, 1, op,
                         static_cast<unsigned>(*alignment),
                         converter.makesLifetimeMarkers());
}

// Turns a member value into a union value by writing it with the member's type and reading the
// same bytes back as the struct. insertvalue could not do this, because the struct's fields need
// not include the member's type.
struct ConvertPOPUnionWrap : ConvertOpToLLVMPattern<POP::UnionWrapOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::UnionWrapOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type structType = getTypeConverter()->convertType(op.getType());
    // Covers two cases at once: a type conversion that returned null and one that produced
    // something other than a struct.
    if (!llvm::isa_and_present<LLVM::LLVMStructType>(structType))
      return failure();
    FailureOr<Value> slot =
        createUnionStackSlot(getTypeConverter(), rewriter, op,
                             op.getType(), structType);
    if (failed(slot))
      return failure();
    // The store must come before the load, as the slot has no contents until then. A one-byte
    // member in an eight-byte union defines only the first byte; the rest of the loaded struct has
    // no defined value.
    LLVM::StoreOp::create(rewriter, op.getLoc(), adaptor.getInput(), *slot);
    rewriter.replaceOpWithNewOp<LLVM::LoadOp>(op, structType, *slot);
    return success();
  }
};

// The reverse of the wrap: the struct is stored whole and then read with the type of the requested
// member.
struct ConvertPOPUnionUnwrap : ConvertOpToLLVMPattern<POP::UnionUnwrapOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::UnionUnwrapOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    // The adapted input already has its lowered type, so the struct type is taken from it. The
    // layout query further down still needs the original union type from the operation.
    Value input = adaptor.getInput();
    Type structType = input.getType();
    // A union without storage has no member to read.
    if (auto lowered = llvm::dyn_cast<LLVM::LLVMStructType>(structType);
        lowered && lowered.getBody().empty()) {
      rewriter.replaceOpWithNewOp<LLVM::UndefOp>(op, structType);
      return success();
    }
    FailureOr<Value> slot =
        createUnionStackSlot(getTypeConverter(), rewriter, op,
                             op.getInput().getType(), structType);
    if (failed(slot))
      return failure();
    // The member is loaded from the very address the struct was stored to, because all members of
    // a union begin at offset 0. This mirrors the wrap, which also stores the member at the start
    // of the slot.
    LLVM::StoreOp::create(rewriter, op.getLoc(), input, *slot);
    rewriter.replaceOpWithNewOp<LLVM::LoadOp>(op, result, *slot);
    return success();
  }
};

/// A pointer to a union points at each of its members.
struct ConvertPOPUnionBitcast : ConvertOpToLLVMPattern<POP::UnionBitcastOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // Since LLVM pointers have no pointee type, the input pointer serves as the result unchanged and
  // no instruction is emitted.
  LogicalResult
  matchAndRewrite(POP::UnionBitcastOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOp(op, adaptor.getInput());
    return success();
  }
};

//===----------------------------------------------------------------------===//
// Strings: a data pointer and a length
//===----------------------------------------------------------------------===//

template <typename SourceOp, int64_t Position>
struct StringFieldPattern : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  // The field number is a template argument, which suits extractvalue's need for a constant
  // position. The aliases below bind 0 to the address and 1 to the size, so they must change
  // together with the field order of the lowered string type.
  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<LLVM::ExtractValueOp>(op, adaptor.getOperand(),
                                                      Position);
    return success();
  }
};
using ConvertPOPStringAddress = StringFieldPattern<POP::StringAddressOp, 0>;
using ConvertPOPStringSize = StringFieldPattern<POP::StringSizeOp, 1>;

//===----------------------------------------------------------------------===//
// SIMD
//===----------------------------------------------------------------------===//

struct ConvertPOPSIMDExtractElement
    : ConvertOpToLLVMPattern<POP::SIMDExtractElementOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::SIMDExtractElementOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // The width is read from the original operand type. The index is ignored for a scalar, as lane
    // 0 is the only one it could name.
    if (isScalarSIMD(op.getVector().getType())) {
      rewriter.replaceOp(op, adaptor.getVector());
      return success();
    }
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    // The lane index is an ordinary operand here and may be computed at run time. An index beyond
    // the last lane yields poison in LLVM.
    rewriter.replaceOpWithNewOp<LLVM::ExtractElementOp>(
        op, result, adaptor.getVector(), adaptor.getIndex());
    return success();
  }
};

struct ConvertPOPSIMDInsertElement
    : ConvertOpToLLVMPattern<POP::SIMDInsertElementOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::SIMDInsertElementOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // With a single lane the inserted value replaces everything the old vector held, so both the
    // old vector and the index are dropped.
    if (isScalarSIMD(op.getVector().getType())) {
      rewriter.replaceOp(op, adaptor.getValue());
      return success();
    }
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    rewriter.replaceOpWithNewOp<LLVM::InsertElementOp>(
        op, result, adaptor.getVector(), adaptor.getValue(),
        adaptor.getIndex());
    return success();
  }
};

struct ConvertPOPSIMDSelect : ConvertOpToLLVMPattern<POP::SIMDSelectOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // No width check is needed: LLVM's select accepts scalars as well as vectors. A vector condition
  // chooses lane by lane, while a single i1 chooses one operand as a whole.
  LogicalResult
  matchAndRewrite(POP::SIMDSelectOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto select = LLVM::SelectOp::create(
        rewriter, op.getLoc(), adaptor.getCondition(), adaptor.getTrueValue(),
        adaptor.getFalseValue());
    setFastmath(select, LLVM::FastmathFlags::contract);
    rewriter.replaceOp(op, select);
    return success();
  }
};

/// Two scalars have no vector to shuffle: the result is built lane by lane,
/// mask entry 0 naming the first scalar and any other entry the second.
struct ConvertPOPSIMDShuffle : ConvertOpToLLVMPattern<POP::SIMDShuffleOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::SIMDShuffleOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto maskAttr = llvm::dyn_cast<POP::ArrayAttr>(op.getMask());
    if (!maskAttr)
      return failure();
    SmallVector<int32_t> mask;
    // The mask becomes part of the instruction, so every entry must resolve to an integer. One
    // unresolved entry abandons the match before any operation has been created.
    for (Attribute entry : maskAttr.getValue()) {
      std::optional<int64_t> lane = getIntegerValue(entry);
      if (!lane)
        return failure();
      mask.push_back(static_cast<int32_t>(*lane));
    }
    Location loc = op.getLoc();
    // For vectors the mask can be passed on as it is, because shufflevector numbers the lanes of
    // both operands in one sequence. With width 4, entries 0 to 3 read the left operand and entry
    // 5 reads lane 1 of the right one.
    if (!isScalarSIMD(op.getLhs().getType())) {
      rewriter.replaceOpWithNewOp<LLVM::ShuffleVectorOp>(
          op, adaptor.getLhs(), adaptor.getRhs(), mask);
      return success();
    }
    // The lowered operands are plain scalars and offer no vector type to reuse, so it is put
    // together from the result's DType and the mask length. A DType that is still a parameter
    // cannot be lowered.
    std::optional<uint8_t> dtype =
        llvm::cast<SIMDType>(op.getType()).getConstantDType();
    if (!dtype)
      return failure();
    Type element = convertDTypeToLLVMType(
        getContext(), *dtype, getTypeConverter()->getIndexTypeBitwidth());
    if (!element)
      return failure();
    auto vectorType = VectorType::get({static_cast<int64_t>(mask.size())},
                                      element);
    Value vector = LLVM::UndefOp::create(rewriter, loc, vectorType);
    // `lane` is the position written and `entry` the operand read. The mask [1, 0, 1] on scalars x
    // and y gives the vector {y, x, y}.
    for (auto [lane, entry] : llvm::enumerate(mask))
      vector = LLVM::InsertElementOp::create(
          rewriter, loc, vector, entry == 0 ? adaptor.getLhs() : adaptor.getRhs(),
          createI32(rewriter, loc, static_cast<int32_t>(lane)));
    rewriter.replaceOp(op, vector);
    return success();
  }
};

struct ConvertPOPSIMDSplat : ConvertOpToLLVMPattern<POP::SIMDSplatOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // Puts the scalar into lane 0 and then copies that lane everywhere with a shuffle. This takes
  // two instructions whatever the width, and it is the usual LLVM form of a splat.
  LogicalResult
  matchAndRewrite(POP::SIMDSplatOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    if (isScalarSIMD(op.getType())) {
      rewriter.replaceOp(op, adaptor.getScalar());
      return success();
    }
    auto vectorType = llvm::dyn_cast_if_present<VectorType>(
        getTypeConverter()->convertType(op.getType()));
    if (!vectorType)
      return failure();
    Location loc = op.getLoc();
    Value undef = LLVM::UndefOp::create(rewriter, loc, vectorType);
    Value first = LLVM::InsertElementOp::create(
        rewriter, loc, undef, adaptor.getScalar(), createI32(rewriter, loc, 0));
    SmallVector<int32_t> zeros(vectorType.getNumElements(), 0);
    // For width 4 the mask is [0, 0, 0, 0]. Every entry names lane 0 of the first operand, so the
    // undefined second operand is never read.
    rewriter.replaceOpWithNewOp<LLVM::ShuffleVectorOp>(op, first, undef, zeros);
    return success();
  }
};

// Folds all lanes into one scalar with a vector reduction intrinsic. Lanes 1, 2, 4, 8 reduce to 15
// with `or` and to 0 with `and`.
template <typename SourceOp, typename ReduceOp>
struct SIMDReducePattern : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // A single lane is already its own reduction. The early return is also required, since the
    // reduction intrinsics accept only vectors.
    if (isScalarSIMD(op.getVector().getType())) {
      rewriter.replaceOp(op, adaptor.getVector());
      return success();
    }
    Type result = this->getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    rewriter.replaceOpWithNewOp<ReduceOp>(op, result, adaptor.getVector());
    return success();
  }
};
using ConvertPOPSIMDReduceOr =
    SIMDReducePattern<POP::SIMDReduceOrOp, LLVM::vector_reduce_or>;
using ConvertPOPSIMDReduceAnd =
    SIMDReducePattern<POP::SIMDReduceAndOp, LLVM::vector_reduce_and>;

} // namespace

// The patterns keep a reference to the converter, so it must outlive the pattern set. Each source
// operation has one pattern here, which makes the order of the list irrelevant.
void V::ZADO::populatePOPAggregateLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  patterns.add<ConvertPOPArrayCreate, ConvertPOPArrayGEP, ConvertPOPArrayGet,
               ConvertPOPArrayRepeat, ConvertPOPArrayReplace,
               ConvertPOPSIMDExtractElement, ConvertPOPSIMDInsertElement,
               ConvertPOPSIMDSelect, ConvertPOPSIMDShuffle, ConvertPOPSIMDSplat,
               ConvertPOPStringAddress, ConvertPOPStringSize,
               ConvertPOPUnionBitcast, ConvertPOPUnionUnwrap,
               ConvertPOPUnionWrap, ConvertPOPSIMDReduceOr,
               ConvertPOPSIMDReduceAnd>(converter);
}
