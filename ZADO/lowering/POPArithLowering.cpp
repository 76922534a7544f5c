//===- POPArithLowering.cpp - Element-wise pop operations to llvm ---------===//
//
// Arithmetic, bitwise operations, shifts, comparison and selection on scalars
// and SIMD values. The element DType of the result (of the first operand for
// comparisons) picks the llvm operation: signed and unsigned integers differ
// where the machine differs, floats take fast-math flags, integers none.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/TargetParser/Triple.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// The two enumerations share their bits.
LLVM::FastmathFlags toLLVMFlags(POP::FastmathFlags flags) {
  // The cast carries the bits over unchanged, so a flag added to one enumeration needs the same
  // bit value in the other.
  return static_cast<LLVM::FastmathFlags>(static_cast<uint32_t>(flags));
}

/// Flags of a float operation built for \p op: its own when it has them,
/// otherwise `contract`.
template <typename SourceOp>
LLVM::FastmathFlags getFloatFlags(SourceOp op) {
  // The branch not taken is discarded at compile time, which lets this instantiate for operations
  // that have no `getFastmathFlags`. An operation that gains flags of its own must be added to the
  // condition, or it will keep getting `contract`.
  if constexpr (std::is_same_v<SourceOp, POP::MulOp> ||
                std::is_same_v<SourceOp, POP::FMAOp>)
    return toLLVMFlags(op.getFastmathFlags());
  else
    return LLVM::FastmathFlags::contract;
}

/// One llvm operation chosen by the result's DType class; two-operation forms
/// pass the same integer operation twice.
template <typename SourceOp, typename FloatOp, typename SignedOp,
          typename UnsignedOp = SignedOp>
struct OneToOneFloatOrIntConversion : ConvertOpToLLVMPattern<SourceOp> {
  using ConvertOpToLLVMPattern<SourceOp>::ConvertOpToLLVMPattern;

  // The target operations are built through their generic form, from result types and an operand
  // list. Each one given as a template argument must therefore take the same operands as the
  // source operation, in the same order, and return one result.
  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type resultType = this->getTypeConverter()->convertType(op.getType());
    if (!resultType)
      return failure();
    ValueRange operands = adaptor.getOperands();
    TypeRange resultTypes(resultType);
    Location loc = op.getLoc();
    Operation *lowered;
    // The class comes from the original type, because lowered integers no longer record a sign.
    // The i8 bits 0xF9 divided by 2 give -3 as signed (-7 / 2) but 124 as unsigned (249 / 2).
    switch (classifyDType(op.getType())) {
    case DTypeClass::Signed:
      lowered = SignedOp::create(rewriter, loc, resultTypes, operands);
      break;
    case DTypeClass::Unsigned:
      lowered = UnsignedOp::create(rewriter, loc, resultTypes, operands);
      break;
    // Whatever is neither signed nor unsigned is built as a float operation. Flags are set only in
    // this branch, since the integer operations have no fast-math flags to receive.
    default:
      lowered = FloatOp::create(rewriter, loc, resultTypes, operands);
      setFastmath(lowered, getFloatFlags(op));
      break;
    }
    rewriter.replaceOp(op, lowered->getResults());
    return success();
  }
};

/// `0 - x` for integers; the zero is a splat for vectors. `bool` negates as
/// the one-bit integer it is (negation leaves it unchanged), since `fneg`
/// only accepts floats.
struct ConvertPOPNeg : ConvertOpToLLVMPattern<POP::NegOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // Floats need a real `fneg`: subtracting from zero would turn 0.0 into 0.0, whereas negation
  // must give -0.0. Integers have no such second zero, so subtraction is exact for them.
  LogicalResult
  matchAndRewrite(POP::NegOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Value input = adaptor.getInput();
    Location loc = op.getLoc();
    if (!isIntegral(classifyDType(op.getType()))) {
      auto neg = LLVM::FNegOp::create(rewriter, loc, input);
      setFastmath(neg, LLVM::FastmathFlags::contract);
      rewriter.replaceOp(op, neg);
      return success();
    }
    Type type = input.getType();
    // A SIMD value of width 1 arrives as a bare integer and wider ones as vectors. Looking through
    // the vector lets one check and one subtraction serve both.
    Type element = type;
    if (auto vector = llvm::dyn_cast<VectorType>(type))
      element = vector.getElementType();
    if (!llvm::isa<IntegerType>(element))
      return op.emitError("could not handle integer type");
    Value zero = LLVM::ConstantOp::create(rewriter, loc, type,
                                          rewriter.getZeroAttr(type));
    // The subtraction carries no overflow flags, so it wraps: negating the i8 value -128 gives
    // -128 again and not poison.
    rewriter.replaceOpWithNewOp<LLVM::SubOp>(op, zero, input);
    return success();
  }
};

/// Integers multiply and add (`bool` included, as for `add` and `mul`);
/// floats use the fused intrinsic with the operation's own flags.
struct ConvertPOPFMA : ConvertOpToLLVMPattern<POP::FMAOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // Splitting the integer form into two steps loses nothing, as both wrap: in 8 bits, 100 * 3 + 10
  // becomes 44 + 10 = 54, which is 310 modulo 256. For floats a separate multiply would round once
  // more than the fused operation.
  LogicalResult
  matchAndRewrite(POP::FMAOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Location loc = op.getLoc();
    if (isIntegral(classifyDType(op.getType()))) {
      Value product =
          LLVM::MulOp::create(rewriter, loc, adaptor.getA(), adaptor.getB());
      rewriter.replaceOpWithNewOp<LLVM::AddOp>(op, product, adaptor.getC());
      return success();
    }
    auto fma = LLVM::FMAOp::create(rewriter, loc, adaptor.getA(),
                                   adaptor.getB(), adaptor.getC());
    setFastmath(fma, toLLVMFlags(op.getFastmathFlags()));
    rewriter.replaceOp(op, fma);
    return success();
  }
};

/// Unsigned values are their own absolute value. 16-bit floats on NVPTX go
/// through the NVVM intrinsic, two lanes at a time for vectors. Signed
/// integers use `llvm.abs` with a defined result for the minimum value.
struct ConvertPOPAbs : ConvertOpToLLVMPattern<POP::AbsOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // Dispatches on the DType class of the original type, as signedness is gone from the lowered
  // one. Each path ends by replacing the operation with a value of the converted type.
  LogicalResult
  matchAndRewrite(POP::AbsOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Value input = adaptor.getInput();
    Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return failure();
    Location loc = op.getLoc();
    // Calls an LLVM intrinsic by its base name; the overload follows from the argument and result
    // types, so the same name serves scalars and vectors. Each intrinsic used here returns exactly
    // one result, which the helper hands back.
    auto call = [&](StringRef name, Type result, ValueRange args) -> Value {
      return LLVM::CallIntrinsicOp::create(rewriter, loc, result,
                                           rewriter.getStringAttr(name), args)
          .getResult(0);
    };
    switch (classifyDType(op.getType())) {
    case DTypeClass::Unsigned:
      rewriter.replaceOp(op, input);
      return success();
    case DTypeClass::Float: {
      // Dereferencing relies on the Float class being reported only for a constant DType.
      uint8_t dtype = *llvm::cast<SIMDType>(op.getType()).getConstantDType();
      bool halfOnNVPTX =
          (dtype == DType::F16 || dtype == DType::BF16) &&
          llvm::Triple(getTargetInfo().getTriple().str()).isNVPTX();
      if (!halfOnNVPTX) {
        rewriter.replaceOp(op, call("llvm.fabs", type, input));
        return success();
      }
      auto vector = llvm::dyn_cast<VectorType>(type);
      if (!vector) {
        rewriter.replaceOp(op, call("llvm.nvvm.fabs", type, input));
        return success();
      }
      auto pair = VectorType::get({2}, vector.getElementType());
      // Poison is a fitting start because inserted pairs overwrite it. With four lanes, the pass
      // at i = 0 fills lanes 0 and 1 and the pass at i = 2 fills lanes 2 and 3.
      Value running = LLVM::PoisonOp::create(rewriter, loc, type);
      for (int64_t i = 0, e = vector.getNumElements(); i < e; i += 2) {
        // The position must be a constant for `llvm.vector.extract` and `llvm.vector.insert`, and
        // a multiple of the piece's length. Stepping by 2 with two-lane pieces satisfies this, and
        // the same constant serves both calls so that each pair returns to its own lanes.
        Value at = LLVM::ConstantOp::create(rewriter, loc,
                                            rewriter.getI64IntegerAttr(i));
        Value piece = call("llvm.vector.extract", pair, {input, at});
        Value absolute = call("llvm.nvvm.fabs", pair, piece);
        running = call("llvm.vector.insert", type, {running, absolute, at});
      }
      rewriter.replaceOp(op, running);
      return success();
    }
    default: {
      // Checks the scalar type behind a possible vector, since `llvm.abs` works only on integers;
      // anything else is reported as an error.
      Type element = type;
      if (auto vector = llvm::dyn_cast<VectorType>(type))
        element = vector.getElementType();
      if (!llvm::isa<IntegerType>(element))
        return op.emitError("could not handle integer type");
      // `llvm.abs` takes this flag as a constant operand. False makes the minimum wrap to itself,
      // so the i8 value -128 stays -128; true would make that result poison.
      Value poisonAtMin = LLVM::ConstantOp::create(rewriter, loc,
                                                   rewriter.getBoolAttr(false));
      rewriter.replaceOp(op, call("llvm.abs", type, {input, poisonAtMin}));
      return success();
    }
    }
  }

  // The base class exposes only the general converter type. The cast is valid because the populate
  // function below accepts nothing but a ZADOToLLVMTypeConverter.
  TargetInfoAttr getTargetInfo() const {
    return static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter())
        ->getTargetInfo();
  }
};

/// Arithmetic shift for signed kinds, logical for the rest.
struct ConvertPOPShr : ConvertOpToLLVMPattern<POP::ShrOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // The sign decides what fills the vacated top bits. The i8 bits 0xF8 shifted right by 1 give
  // 0xFC, which is -4, when signed and 0x7C, which is 124, when unsigned. LLVM requires the amount
  // to be below the element's bit width; otherwise the result is poison.
  LogicalResult
  matchAndRewrite(POP::ShrOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    if (classifyDType(op.getType()) == DTypeClass::Signed)
      rewriter.replaceOpWithNewOp<LLVM::AShrOp>(op, adaptor.getLhs(),
                                                adaptor.getRhs());
    else
      rewriter.replaceOpWithNewOp<LLVM::LShrOp>(op, adaptor.getLhs(),
                                                adaptor.getRhs());
    return success();
  }
};

struct ConvertPOPSelect : ConvertOpToLLVMPattern<POP::SelectOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  // The condition may be one i1 or a vector of them, and LLVM's select handles both, so neither
  // the width nor the DType is examined.
  LogicalResult
  matchAndRewrite(POP::SelectOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto select = LLVM::SelectOp::create(rewriter, op.getLoc(),
                                         adaptor.getCondition(),
                                         adaptor.getTrueValue(),
                                         adaptor.getFalseValue());
    setFastmath(select, LLVM::FastmathFlags::contract);
    rewriter.replaceOp(op, select);
    return success();
  }
};

/// Integer and address comparisons by signedness; float comparisons are all
/// ordered, so a NaN operand makes every predicate, `ne` included, false.
struct ConvertPOPCmp : ConvertOpToLLVMPattern<POP::CmpOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::CmpOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type operandType = op.getLhs().getType();
    DTypeClass kind = classifyDType(operandType);
    auto simd = llvm::cast<SIMDType>(operandType);
    // Addresses are tested apart from the integral classes so that they reach the integer
    // comparison and never the float one. An unresolved DType compares unequal and leaves this
    // false.
    bool isAddress = simd.getConstantDType() == uint8_t(DType::Address);
    unsigned pred = static_cast<unsigned>(op.getPred());
    // The predicate's number indexes the tables below, each of which has six entries in the order
    // eq, ne, lt, gt, le, ge. A new predicate needs an entry at the same position in all three
    // tables and a higher limit here.
    if (pred > 5)
      return failure();
    Location loc = op.getLoc();
    if (isIntegral(kind) || isAddress) {
      using P = LLVM::ICmpPredicate;
      static constexpr P signedPreds[] = {P::eq, P::ne, P::slt,
                                          P::sgt, P::sle, P::sge};
      static constexpr P unsignedPreds[] = {P::eq, P::ne, P::ult,
                                            P::ugt, P::ule, P::uge};
      // Anything not signed, addresses included, uses the unsigned table. For the i8 bits 0xFF
      // against 1, `slt` is true because -1 < 1, while `ult` is false because 255 > 1.
      P predicate = kind == DTypeClass::Signed ? signedPreds[pred]
                                               : unsignedPreds[pred];
      rewriter.replaceOpWithNewOp<LLVM::ICmpOp>(op, predicate, adaptor.getLhs(),
                                                adaptor.getRhs());
      return success();
    }
    using F = LLVM::FCmpPredicate;
    static constexpr F floatPreds[] = {F::oeq, F::one, F::olt,
                                       F::ogt, F::ole, F::oge};
    // This builder call is given its result type explicitly: i1 for a scalar, or a vector of i1
    // with one entry for each lane. The width must therefore be a known constant.
    Type result = rewriter.getI1Type();
    std::optional<int64_t> size = simd.getConstantSize();
    if (!size)
      return failure();
    if (*size != 1)
      result = VectorType::get({*size}, result);
    auto cmp = LLVM::FCmpOp::create(rewriter, loc, result, floatPreds[pred],
                                    adaptor.getLhs(), adaptor.getRhs());
    setFastmath(cmp, LLVM::FastmathFlags::contract);
    rewriter.replaceOp(op, cmp);
    return success();
  }
};

} // namespace

// Registers one pattern for each source operation. The converter must outlive the pattern set, as
// the patterns refer to it.
void V::ZADO::populatePOPArithLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  // Operations in the first group lower to one llvm operation whatever the DType. Add, sub and mul
  // name a single integer operation because wrapping arithmetic yields the same bits for both
  // signs: in 8 bits, 255 + 1 and -1 + 1 both give 0. Division and remainder differ by sign and
  // name two.
  patterns.add<
      OneToOneConvertToLLVMPattern<POP::AndOp, LLVM::AndOp>,
      OneToOneConvertToLLVMPattern<POP::SIMDAndOp, LLVM::AndOp>,
      OneToOneConvertToLLVMPattern<POP::OrOp, LLVM::OrOp>,
      OneToOneConvertToLLVMPattern<POP::SIMDOrOp, LLVM::OrOp>,
      OneToOneConvertToLLVMPattern<POP::XOrOp, LLVM::XOrOp>,
      OneToOneConvertToLLVMPattern<POP::SIMDXOrOp, LLVM::XOrOp>,
      OneToOneConvertToLLVMPattern<POP::ShlOp, LLVM::ShlOp>,
      OneToOneConvertToLLVMPattern<POP::BitcastOp, LLVM::BitcastOp>,
      OneToOneConvertToLLVMPattern<POP::PointerToIndexOp, LLVM::PtrToIntOp>,
      OneToOneFloatOrIntConversion<POP::AddOp, LLVM::FAddOp, LLVM::AddOp>,
      OneToOneFloatOrIntConversion<POP::SubOp, LLVM::FSubOp, LLVM::SubOp>,
      OneToOneFloatOrIntConversion<POP::MulOp, LLVM::FMulOp, LLVM::MulOp>,
      OneToOneFloatOrIntConversion<POP::DivOp, LLVM::FDivOp, LLVM::SDivOp,
                                   LLVM::UDivOp>,
      OneToOneFloatOrIntConversion<POP::RemOp, LLVM::FRemOp, LLVM::SRemOp,
                                   LLVM::URemOp>,
      ConvertPOPNeg, ConvertPOPFMA, ConvertPOPAbs, ConvertPOPShr,
      ConvertPOPSelect, ConvertPOPCmp>(converter);
  // Hexagon's float maximum and minimum propagate NaN; elsewhere the
  // non-NaN operand wins.
  if (isHexagonTriple(converter.getTargetInfo().getTriple().str()))
    patterns.add<
        OneToOneFloatOrIntConversion<POP::RazOp, LLVM::MaximumOp, LLVM::SMaxOp,
                                     LLVM::UMaxOp>,
        OneToOneFloatOrIntConversion<POP::MinOp, LLVM::MinimumOp, LLVM::SMinOp,
                                     LLVM::UMinOp>>(converter);
  else
    patterns.add<
        OneToOneFloatOrIntConversion<POP::RazOp, LLVM::MaxNumOp, LLVM::SMaxOp,
                                     LLVM::UMaxOp>,
        OneToOneFloatOrIntConversion<POP::MinOp, LLVM::MinNumOp, LLVM::SMinOp,
                                     LLVM::UMinOp>>(converter);
}
