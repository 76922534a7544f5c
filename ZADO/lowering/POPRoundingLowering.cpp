//===- POPRoundingLowering.cpp - Rounding and floor division to llvm ------===//
//
// Rounding calls the overloaded LLVM intrinsics, which the translation
// resolves for every float width and vector length; integers are already
// whole. Floor division of signed integers corrects the truncating quotient
// toward negative infinity without a branch.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

Value callIntrinsic(OpBuilder &builder, Location loc, StringRef name,
                    Type result, ValueRange args) {
  return LLVM::CallIntrinsicOp::create(builder, loc, result,
                                       builder.getStringAttr(name), args)
      .getResult(0);
}

/// Ceil, floor, round (halfway cases to even) and trunc by intrinsic name.
template <typename SourceOp>
struct RoundingPattern : ConvertOpToLLVMPattern<SourceOp> {
  RoundingPattern(ZADOToLLVMTypeConverter &converter, StringRef intrinsic)
      : ConvertOpToLLVMPattern<SourceOp>(converter), intrinsic(intrinsic) {}

  LogicalResult
  matchAndRewrite(SourceOp op, typename SourceOp::Adaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    if (classifyDType(op.getType()) != DTypeClass::Float) {
      rewriter.replaceOp(op, adaptor.getInput());
      return success();
    }
    Type result = this->getTypeConverter()->convertType(op.getType());
    if (!result)
      return failure();
    rewriter.replaceOp(op, callIntrinsic(rewriter, op.getLoc(), intrinsic,
                                         result, adaptor.getInput()));
    return success();
  }

  StringRef intrinsic;
};

struct ConvertPOPFloorDiv : ConvertOpToLLVMPattern<POP::FloorDivOp> {
  using ConvertOpToLLVMPattern::ConvertOpToLLVMPattern;

  LogicalResult
  matchAndRewrite(POP::FloorDivOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    Type type = getTypeConverter()->convertType(op.getType());
    if (!type)
      return failure();
    Value a = adaptor.getLhs(), b = adaptor.getRhs();
    Location loc = op.getLoc();
    DTypeClass kind = classifyDType(op.getType());
    if (kind == DTypeClass::Float) {
      Value quotient = LLVM::FDivOp::create(rewriter, loc, a, b);
      rewriter.replaceOp(op,
                         callIntrinsic(rewriter, loc, "llvm.floor", type, quotient));
      return success();
    }
    // bool counts with the signed kinds here, as one-bit values.
    if (kind == DTypeClass::Unsigned &&
        llvm::cast<SIMDType>(op.getType()).getConstantDType() !=
            uint8_t(DType::Bool)) {
      rewriter.replaceOpWithNewOp<LLVM::UDivOp>(op, a, b);
      return success();
    }
    auto vector = llvm::dyn_cast<VectorType>(type);
    Type element = vector ? vector.getElementType() : type;
    auto integer = llvm::dyn_cast<IntegerType>(element);
    if (!integer)
      return failure();
    auto constant = [&](int64_t value) -> Value {
      Attribute attr = rewriter.getIntegerAttr(element, value);
      if (vector)
        attr = SplatElementsAttr::get(vector, attr);
      return LLVM::ConstantOp::create(rewriter, loc, type, attr);
    };
    // The truncated quotient is one too large exactly when the division is
    // inexact and the operands' signs differ.
    Value quotient = LLVM::SDivOp::create(rewriter, loc, a, b);
    Value product = LLVM::MulOp::create(rewriter, loc, quotient, b);
    Value exact =
        LLVM::ICmpOp::create(rewriter, loc, LLVM::ICmpPredicate::eq, product, a);
    Value signs = LLVM::XOrOp::create(rewriter, loc, a, b);
    Value zero = constant(0);
    Value shift = constant(integer.getWidth() - 1);
    Value differ = LLVM::AShrOp::create(rewriter, loc, signs, shift);
    Value correction =
        LLVM::SelectOp::create(rewriter, loc, exact, zero, differ);
    rewriter.replaceOpWithNewOp<LLVM::AddOp>(op, quotient, correction);
    return success();
  }
};

} // namespace

void V::ZADO::populatePOPRoundingLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter) {
  patterns.add<RoundingPattern<POP::CeilOp>>(converter, "llvm.ceil");
  patterns.add<RoundingPattern<POP::FloorOp>>(converter, "llvm.floor");
  patterns.add<RoundingPattern<POP::RoundOp>>(converter, "llvm.roundeven");
  patterns.add<RoundingPattern<POP::TruncOp>>(converter, "llvm.trunc");
  patterns.add<ConvertPOPFloorDiv>(converter);
}
