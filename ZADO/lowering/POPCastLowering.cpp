//===- POPCastLowering.cpp - Casts between element kinds to llvm ----------===//
//
// A cast converts every element of a SIMD value; one LLVM cast covers the
// scalar and the vector form. The float8 kinds travel as bytes, so their
// conversions to and from wider floats are built from the target's own
// instructions where it has them (PTX conversions through inline assembly
// on NVPTX, conversion intrinsics on AMDGPU) and are refused elsewhere.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/APFloat.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

// Float kinds take the codes 64 to 127, so 63 and 128 both fail the test. lowerOnTarget gives up
// at once unless both ends of the cast pass it.
bool isFloatDType(uint8_t code) { return code >= 64 && code < 128; }
// Relies on the numeric order of the DType codes: a float kind placed below F16 is refused by
// matchAndRewrite unless a target sequence takes the cast first.
bool isNarrowFloatDType(uint8_t code) {
  return isFloatDType(code) && code < DType::F16;
}
// These are the two kinds the PTX sequences handle.
bool isOCPFloat8(uint8_t code) {
  return code == DType::F8E4M3FN || code == DType::F8E5M2;
}
bool isFNUZFloat8(uint8_t code) {
  return code == DType::F8E4M3FNUZ || code == DType::F8E5M2FNUZ;
}
// Chooses between the fp8 and bf8 intrinsic names in the AMDGPU sequences. Callers must already
// know that the code is a float8 kind, since any other code would be taken for bf8.
bool isE4M3(uint8_t code) {
  return code == DType::F8E4M3FN || code == DType::F8E4M3FNUZ;
}

/// AMDGPU arches with float8 conversion instructions, by the float8 formats
/// they implement: the FNUZ kinds on the gfx94x line, the OCP kinds later.
bool hasAMDGPUFloat8Conversions(TargetInfoAttr target, uint8_t code) {
  // The format decides the arch list: gfx942 passes for F8E4M3FNUZ but not for F8E4M3FN, and
  // gfx950 the other way round. lowerOnTarget asks for both directions, passing the float8 end of
  // the cast.
  if (isFNUZFloat8(code))
    return isAMDGPUArchIn(target, {"gfx940", "gfx941", "gfx942"});
  if (isOCPFloat8(code))
    return isAMDGPUArchIn(target, {"gfx950", "gfx1200", "gfx1201"});
  return false;
}

/// Builds the target sequences; each returns the value that replaces the
/// cast, or null when it does not apply to these lanes.
class CastSequenceBuilder {
public:
  // Every op is built at the rewriter's current insertion point with the cast's location. The
  // rewriter is held by reference, so the builder must not outlive the rewrite that made it.
  CastSequenceBuilder(ConversionPatternRewriter &rewriter, Location loc)
      : b(rewriter), loc(loc) {}

  Value i32(int32_t value) {
    return LLVM::ConstantOp::create(b, loc, b.getI32Type(),
                                    b.getI32IntegerAttr(value));
  }
  Value boolean(bool value) {
    return LLVM::ConstantOp::create(b, loc, b.getI1Type(),
                                    b.getBoolAttr(value));
  }
  Value extract(Value vector, int32_t lane) {
    return LLVM::ExtractElementOp::create(b, loc, vector, i32(lane));
  }
  Value insert(Value vector, Value element, int32_t lane) {
    return LLVM::InsertElementOp::create(b, loc, vector, element, i32(lane));
  }
  Value undef(Type type) { return LLVM::UndefOp::create(b, loc, type); }
  // Equal types return the value itself, so callers need not check first; ptxUnpack leans on this
  // when its single lane is already an i8.
  Value bitcast(Value value, Type type) {
    if (value.getType() == type)
      return value;
    return LLVM::BitcastOp::create(b, loc, type, value);
  }
  // The constraint string gives the result first and then the operands in order, matching $0, $1
  // and so on in the text. All three must change together.
  Value asmCall(Type result, ValueRange operands, StringRef text,
                StringRef constraints) {
    return createInlineAsm(b, loc, result, operands, text, constraints)
        .getRes();
  }
  // Returns result 0, so it suits only intrinsics that yield a value.
  Value intrinsic(StringRef name, Type result, ValueRange args) {
    return LLVM::CallIntrinsicOp::create(b, loc, result,
                                         b.getStringAttr(name), args)
        .getResult(0);
  }

  /// f32 to an OCP float8 kind with the PTX pair conversion; $1 goes to the
  /// high byte, $2 to the low one.
  Value ptxPack(Value input, int64_t lanes, uint8_t to, Type result) {
    // The instruction takes two lanes at a time, so 2 and 4 lanes go on while 3 gives null. The
    // test comes before any op is built, and matchAndRewrite then reports an illegal conversion.
    if (lanes != 1 && lanes % 2 != 0)
      return {};
    // The satfinite modifier limits out-of-range values to the largest finite one, so no clamp is
    // built here, unlike in amdgpuPack.
    std::string text = (Twine("cvt.rn.satfinite.") +
                        (to == DType::F8E4M3FN ? "e4m3x2" : "e5m2x2") +
                        ".f32 $0, $1, $2;")
                           .str();
    Type i16 = b.getI16Type();
    if (lanes == 1) {
      // A single lane still has to fill a pair. The input goes in as $2 and lands in the low byte,
      // which the truncation keeps; with the operands swapped the result would be the converted
      // zero.
      Value zero = LLVM::ConstantOp::create(b, loc, b.getF32Type(),
                                            b.getF32FloatAttr(0.0f));
      Value pair = asmCall(i16, {zero, input}, text, "=h,f,f");
      return LLVM::TruncOp::create(b, loc, result, pair);
    }
    Value packed = undef(VectorType::get({lanes / 2}, i16));
    for (int64_t i = 0; i < lanes; i += 2) {
      // The odd lane goes first because $1 becomes the high byte. With 4 lanes, i = 2 packs lanes
      // 3 and 2 into element 1, and the final bitcast reads that element back as bytes 2 and 3 in
      // lane order.
      Value pair = asmCall(i16, {extract(input, i + 1), extract(input, i)},
                           text, "=h,f,f");
      packed = insert(packed, pair, static_cast<int32_t>(i / 2));
    }
    return bitcast(packed, result);
  }

  /// An OCP float8 kind to f16 with the PTX pair conversion.
  Value ptxUnpack(Value input, int64_t lanes, uint8_t from) {
    if (lanes != 1 && lanes % 2 != 0)
      return {};
    std::string text = (Twine("cvt.rn.f16x2.") +
                        (from == DType::F8E4M3FN ? "e4m3x2" : "e5m2x2") +
                        " $0, $1;")
                           .str();
    Type i16 = b.getI16Type(), i32Type = b.getI32Type(), f16 = b.getF16Type();
    if (lanes == 1) {
      Value byte = bitcast(input, b.getI8Type());
      // The instruction reads two bytes from an i16. Zero extension puts the real one in the low
      // half, so its f16 is the low 16 bits of the i32 result and the truncation drops the
      // converted zero above it.
      Value wide = LLVM::ZExtOp::create(b, loc, i16, byte);
      Value pair = asmCall(i32Type, wide, text, "=r,h");
      Value low = LLVM::TruncOp::create(b, loc, i16, pair);
      return bitcast(low, f16);
    }
    // Each i16 holds two neighbouring lanes and comes back as an i32 holding two f16 values in the
    // same order, so bitcasts alone keep the lanes in place. Four lanes make two i16 inputs and
    // two i32 results.
    Value pairs = bitcast(input, VectorType::get({lanes / 2}, i16));
    Value unpacked = undef(VectorType::get({lanes / 2}, i32Type));
    for (int64_t i = 0; i < lanes / 2; ++i)
      unpacked = insert(unpacked,
                        asmCall(i32Type, extract(pairs, i), text, "=r,h"),
                        static_cast<int32_t>(i));
    return bitcast(unpacked, VectorType::get({lanes}, f16));
  }

  /// f32 to a float8 kind with the AMDGPU packing conversion, after clamping
  /// to the destination's finite range (NaN stays NaN).
  Value amdgpuPack(Value input, int64_t lanes, uint8_t to, Type result) {
    // One and two lanes have their own paths below; larger counts are packed four bytes to a word.
    // So 8 lanes make two words, while 6 lanes give null before anything is built.
    if (lanes > 2 && lanes % 4 != 0)
      return {};
    const llvm::fltSemantics *semantics = getDTypeFloatSemantics(DType(to));
    if (!semantics)
      return {};
    // The largest float8 value is exact in f32, so narrowing from double loses nothing. For
    // F8E4M3FN it is 448: an input of 1000.0 becomes 448.0 and negative infinity becomes -448.0.
    float big =
        llvm::APFloat::getLargest(*semantics).convertToDouble();
    Type f32 = b.getF32Type();
    Value hi, lo;
    // A single lane is a bare f32 rather than a one-element vector, so the bounds, like the
    // comparison mask further down, need a scalar form.
    if (lanes == 1) {
      hi = LLVM::ConstantOp::create(b, loc, f32, b.getF32FloatAttr(big));
      lo = LLVM::ConstantOp::create(b, loc, f32, b.getF32FloatAttr(-big));
    } else {
      auto type = VectorType::get({lanes}, f32);
      hi = LLVM::ConstantOp::create(
          b, loc, type, DenseElementsAttr::get(type, b.getF32FloatAttr(big)));
      lo = LLVM::ConstantOp::create(
          b, loc, type, DenseElementsAttr::get(type, b.getF32FloatAttr(-big)));
    }
    auto contract = LLVM::FastmathFlags::contract;
    // maxnum returns its other operand when one is NaN, so a NaN lane leaves the clamp as the
    // lower bound. The select after it puts the original input back for those lanes.
    auto atLeast = LLVM::MaxNumOp::create(b, loc, input, lo);
    setFastmath(atLeast, contract);
    auto clamped = LLVM::MinNumOp::create(b, loc, atLeast, hi);
    setFastmath(clamped, contract);
    Type i1 = b.getI1Type();
    Type mask = lanes == 1 ? i1 : Type(VectorType::get({lanes}, i1));
    // An unordered comparison of a value with itself is true just for NaN.
    Value isNaN = LLVM::FCmpOp::create(b, loc, mask, LLVM::FCmpPredicate::uno,
                                       input, input);
    auto select = LLVM::SelectOp::create(b, loc, isNaN, input, clamped);
    setFastmath(select, contract);
    Value y = select;

    StringRef name = isE4M3(to) ? "llvm.amdgcn.cvt.pk.fp8.f32"
                                : "llvm.amdgcn.cvt.pk.bf8.f32";
    Type i32Type = b.getI32Type();
    // One call converts two floats into one half of a 32-bit word and takes the other half from
    // old; high picks the upper half. This lets two calls be chained to fill a word.
    auto pack = [&](Value first, Value second, Value old, bool high) {
      return intrinsic(name, i32Type, {first, second, old, boolean(high)});
    };
    if (lanes == 1)
      return LLVM::TruncOp::create(b, loc, b.getI8Type(),
                                   pack(y, y, i32(0), false));
    if (lanes == 2) {
      Value word = pack(extract(y, 0), extract(y, 1), i32(0), false);
      return bitcast(LLVM::TruncOp::create(b, loc, b.getI16Type(), word),
                     result);
    }
    Value words = undef(VectorType::get({lanes / 4}, i32Type));
    for (int64_t u = 0; u < lanes; u += 4) {
      Value low = pack(extract(y, u), extract(y, u + 1), i32(0), false);
      // Passing low as the old value keeps the first two bytes; a zero there would wipe them. For
      // u = 4, lanes 4 and 5 fill the lower half of word 1 and lanes 6 and 7 the upper half.
      Value both = pack(extract(y, u + 2), extract(y, u + 3), low, true);
      words = insert(words, both, static_cast<int32_t>(u / 4));
    }
    return bitcast(words, result);
  }

  /// A float8 kind to f32 with the AMDGPU unpacking conversions.
  Value amdgpuUnpack(Value input, int64_t lanes, uint8_t from, Type result) {
    if (lanes > 2 && lanes % 4 != 0)
      return {};
    bool e4m3 = isE4M3(from);
    Type i8 = b.getI8Type(), i32Type = b.getI32Type(), f32 = b.getF32Type();
    // Bytes that are not supplied stay undefined, so a caller may convert just the ones it filled:
    // byte 0 for one lane, the low half for two.
    auto bytesToWord = [&](ArrayRef<Value> bytes) {
      Value word = undef(VectorType::get({4}, i8));
      for (auto [lane, byte] : llvm::enumerate(bytes))
        word = insert(word, byte, static_cast<int32_t>(lane));
      return bitcast(word, i32Type);
    };
    if (lanes == 1)
      return intrinsic(e4m3 ? "llvm.amdgcn.cvt.f32.fp8" : "llvm.amdgcn.cvt.f32.bf8",
                       f32, {bytesToWord({input}), i32(0)});
    StringRef pairName =
        e4m3 ? "llvm.amdgcn.cvt.pk.f32.fp8" : "llvm.amdgcn.cvt.pk.f32.bf8";
    Type pairType = VectorType::get({2}, f32);
    if (lanes == 2)
      return intrinsic(pairName, pairType,
                       {bytesToWord({extract(input, 0), extract(input, 1)}),
                        boolean(false)});
    Value out = undef(result);
    for (int64_t l = 0; l < lanes; l += 4) {
      Value word = bytesToWord({extract(input, l), extract(input, l + 1),
                                extract(input, l + 2), extract(input, l + 3)});
      // Both calls read the same word: false converts bytes 0 and 1, true converts bytes 2 and 3.
      // The inserts below must follow that order to keep the lanes in place.
      Value low = intrinsic(pairName, pairType, {word, boolean(false)});
      Value high = intrinsic(pairName, pairType, {word, boolean(true)});
      out = insert(out, extract(low, 0), l);
      out = insert(out, extract(low, 1), l + 1);
      out = insert(out, extract(high, 0), l + 2);
      out = insert(out, extract(high, 1), l + 3);
    }
    return out;
  }

  /// f32 to bf16 rounding to nearest even with NaN kept, in four gfx942
  /// instructions per lane.
  Value amdgpuBF16(Value input, int64_t lanes, Type bf16) {
    // Adding 32767 plus the lowest kept bit carries into bit 16 when the dropped half is above the
    // midpoint, or exactly on it with an odd kept part. Thus 0x3f808000 gives 0x3f80 and
    // 0x3f818000 gives 0x3f82, both ties going to even.
    Value bias = i32(32767);
    Type i32Type = b.getI32Type();
    auto one = [&](Value x) -> Value {
      // NaN must be spotted on the original bits, because the integer addition can destroy it:
      // 0x7fffffff would carry over to 0x80007fff, which is negative zero after the shift.
      Value nanMask = asmCall(b.getI64Type(), x, "v_cmp_u_f32 $0, $1, $1", "=s,v");
      Value lsb = asmCall(i32Type, x, "v_bfe_u32 $0, $1, 16, 1", "=v,v");
      Value rounded = asmCall(i32Type, {x, lsb, bias},
                              "v_add3_u32 $0, $1, $2, $3", "=v,v,v,s");
      Value quietNaN = LLVM::ConstantOp::create(
          b, loc, b.getF32Type(),
          b.getF32FloatAttr(std::numeric_limits<float>::quiet_NaN()));
      // Where the mask is set the second source is taken, so every NaN becomes the one quiet NaN
      // constant, whatever its payload or sign.
      Value bits = asmCall(i32Type, {rounded, quietNaN, nanMask},
                           "v_cndmask_b32 $0, $1, $2, $3", "=v,v,v,s");
      Value shifted = LLVM::LShrOp::create(b, loc, bits, i32(16));
      Value half = LLVM::TruncOp::create(b, loc, b.getI16Type(), shifted);
      return bitcast(half, bf16);
    };
    if (lanes == 1)
      return one(input);
    Value out = undef(VectorType::get({lanes}, bf16));
    for (int64_t i = 0; i < lanes; ++i)
      out = insert(out, one(extract(input, i)), static_cast<int32_t>(i));
    return out;
  }

private:
  ConversionPatternRewriter &b;
  Location loc;
};

// Tries the cases in a fixed order: identity, a target sequence, refusal of the narrow floats,
// then one plain LLVM cast. Moving the refusal ahead of lowerOnTarget would reject the float8
// casts that the target supports.
struct ConvertPOPCast : ConvertOpToLLVMPattern<POP::CastOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::CastOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto fromType = llvm::dyn_cast<SIMDType>(op.getInput().getType());
    auto toType = llvm::dyn_cast<SIMDType>(op.getType());
    if (!fromType || !toType)
      return failure();
    // Element kind and lane count must be known constants, since both choose which ops are built.
    // The count is read from the source alone, so the code depends on the result having as many
    // lanes.
    std::optional<uint8_t> from = fromType.getConstantDType();
    std::optional<uint8_t> to = toType.getConstantDType();
    std::optional<int64_t> lanes = fromType.getConstantSize();
    Type result = getTypeConverter()->convertType(op.getType());
    if (!from || !to || !lanes || !result)
      return failure();
    Value input = adaptor.getInput();
    // An identity cast changes nothing, whatever the kind.
    if (*from == *to) {
      rewriter.replaceOp(op, input);
      return success();
    }
    // Null covers both an unsupported pair of kinds and a lane count that the sequence cannot
    // split, so a 3-lane f32 to float8 cast ends in the error below.
    if (Value lowered = lowerOnTarget(op, input, *from, *to, *lanes, result,
                                      rewriter)) {
      rewriter.replaceOp(op, lowered);
      return success();
    }
    if (isNarrowFloatDType(*from) || isNarrowFloatDType(*to))
      return op.emitError("illegal conversion");
    return lowerGeneric(op, input, *from, *to, result, rewriter);
  }

private:
  Value lowerOnTarget(POP::CastOp op, Value input, uint8_t from, uint8_t to,
                      int64_t lanes, Type result,
                      ConversionPatternRewriter &rewriter) const {
    if (!isFloatDType(from) || !isFloatDType(to))
      return {};
    // The cast holds because the populate function registers this pattern with a
    // ZADOToLLVMTypeConverter; registering it with another converter would make this access
    // invalid.
    TargetInfoAttr target =
        static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter())
            ->getTargetInfo();
    bool amdgpu = target.getTriple().isAMDGPU();
    CastSequenceBuilder build(rewriter, op.getLoc());
    // The short rounding sequence needs gfx942 and the op's fast flag. Without both, null sends
    // the cast on to the remaining steps of matchAndRewrite.
    if (from == DType::F32 && to == DType::BF16) {
      if (amdgpu && target.getArch() == "gfx942" && op.getFast())
        return build.amdgpuBF16(input, lanes,
                                getElementType(result));
      return {};
    }
    if (from == DType::F32 && isOCPFloat8(to) && isNVPTXFloat8Arch(target))
      return build.ptxPack(input, lanes, to, result);
    if (from == DType::F32 && hasAMDGPUFloat8Conversions(target, to))
      return build.amdgpuPack(input, lanes, to, result);
    // The PTX pair is not symmetric: packing starts from f32 but unpacking ends at f16, so a
    // float8 to f32 cast finds no PTX sequence here.
    if (isOCPFloat8(from) && to == DType::F16 && isNVPTXFloat8Arch(target))
      return build.ptxUnpack(input, lanes, from);
    if (to == DType::F32 && hasAMDGPUFloat8Conversions(target, from))
      return build.amdgpuUnpack(input, lanes, from, result);
    return {};
  }

  static Type getElementType(Type type) {
    if (auto vector = llvm::dyn_cast<VectorType>(type))
      return vector.getElementType();
    return type;
  }

  /// Widths are those of the lowered elements, so that sub-byte integers
  /// extend and truncate as their LLVM types do.
  LogicalResult lowerGeneric(POP::CastOp op, Value input, uint8_t from,
                             uint8_t to, Type result,
                             ConversionPatternRewriter &rewriter) const {
    // Signedness has to come from the POP types, because LLVM integer types carry none once
    // lowered.
    DTypeClass fromKind = classifyDType(op.getInput().getType());
    DTypeClass toKind = classifyDType(op.getType());
    Type fromElement = getElementType(input.getType());
    Type toElement = getElementType(result);
    if (!fromElement.isIntOrFloat() || !toElement.isIntOrFloat())
      return op.emitError("illegal conversion");
    unsigned fromWidth = fromElement.getIntOrFloatBitWidth();
    unsigned toWidth = toElement.getIntOrFloatBitWidth();
    bool fromSigned = fromKind == DTypeClass::Signed;
    // The argument is an empty op handle used just for its type, which names the LLVM op to
    // create.
    auto replace = [&](auto tag) {
      using CastOp = decltype(tag);
      rewriter.replaceOpWithNewOp<CastOp>(op, result, input);
      return success();
    };
    if (isIntegral(fromKind) && isIntegral(toKind)) {
      // Bool is kept out of sign extension because a true i1 would widen to -1 instead of 1.
      if (toWidth > fromWidth)
        return fromSigned && from != DType::Bool ? replace(LLVM::SExtOp())
                                                 : replace(LLVM::ZExtOp());
      if (toWidth < fromWidth)
        return replace(LLVM::TruncOp());
      // At equal widths the two kinds can differ only in how the bits are read, so the value is
      // passed on as it is.
      rewriter.replaceOp(op, input);
      return success();
    }
    if (isIntegral(fromKind) && toKind == DTypeClass::Float)
      return fromSigned ? replace(LLVM::SIToFPOp()) : replace(LLVM::UIToFPOp());
    if (fromKind == DTypeClass::Float && isIntegral(toKind))
      return toKind == DTypeClass::Signed ? replace(LLVM::FPToSIOp())
                                          : replace(LLVM::FPToUIOp());
    if (fromKind == DTypeClass::Float && toKind == DTypeClass::Float) {
      if (toWidth > fromWidth)
        return replace(LLVM::FPExtOp());
      if (toWidth < fromWidth)
        return replace(LLVM::FPTruncOp());
      // Both formats are 16 bits wide, and LLVM's fpext and fptrunc need a strict change of width,
      // so neither fits. This is a failed match rather than an emitted error.
      return rewriter.notifyMatchFailure(
          op, "casts between 'bf16' and 'f16' unsupported");
    }
    return op.emitError("illegal conversion");
  }
};

/// The operand and the result lower to the same LLVM type.
template <typename SourceOp>
struct ForwardOperandPattern : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    // Uses the first operand and builds no op, so the types must really agree after conversion.
    rewriter.replaceOp(op, adaptor.getOperands().front());
    return success();
  }
};
using ConvertPOPCastFromBuiltin = ForwardOperandPattern<POP::CastFromBuiltinOp>;
using ConvertPOPCastToBuiltin = ForwardOperandPattern<POP::CastToBuiltinOp>;
using ConvertPOPDTypeFromUI8 = ForwardOperandPattern<POP::DTypeFromUI8>;

struct ConvertPOPDTypeToUI8 : ConvertOpToLLVMPattern<POP::DTypeToUI8> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::DTypeToUI8 op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type result = getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    // Unlike the forwarding patterns, this gives the value its converted result type even when
    // that differs from the operand's. A bitcast needs both to have the same number of bits.
    rewriter.replaceOpWithNewOp<LLVM::BitcastOp>(op, result,
                                                 adaptor.getOperands().front());
    return success();
  }
};

} // namespace

void V::ZADO::populatePOPCastLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  patterns.add<ConvertPOPCast, ConvertPOPCastFromBuiltin,
               ConvertPOPCastToBuiltin, ConvertPOPDTypeFromUI8,
               ConvertPOPDTypeToUI8>(converter);
}
