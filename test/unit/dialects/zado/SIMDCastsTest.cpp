//===- SIMDCastsTest.cpp - SIMD constants across the builtin border -------===//
//
// The compatibility rule of SIMD and builtin types with its messages, and the
// folds of casts and splats over constants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSIMDCasts.h"

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Raw dtype codes. The diagnostics expected below spell them as si32, ui32, f32 and index, so a
// wrong code here would show up as a wrong name in a message.
constexpr uint8_t si32 = 0x8B, ui32 = 0x8A, f32 = 0x51, boolean = 0x01,
                  idx = 0x03;

class ZADOSIMDCastsTest : public ::testing::Test {
protected:
  // The V dialect is needed as well, because folding a vector constant to the builtin side
  // produces a V::ArrayElementsAttr.
  ZADOSIMDCastsTest() { context.loadDialect<V::VDialect, ZADODialect>(); }

  SIMDType simd(int64_t n, uint8_t d) {
    return SIMDType::getForDType(&context, n, d);
  }
  // Values are bit patterns, and one width is used for all lanes, so it has to match the dtype.
  // The type must have a constant dtype, since the optional is dereferenced unchecked, and as many
  // lanes as there are values.
  SIMDAttr constant(SIMDType type, ArrayRef<uint64_t> values, unsigned width) {
    SmallVector<SIMDElementValue> lanes;
    for (uint64_t v : values)
      lanes.emplace_back(APInt(width, v), *type.getConstantDType());
    return SIMDAttr::get(&context, lanes, type);
  }
  /// The message of a failing check, or "" when it passes.
  std::string check(SIMDType type, Type builtin, bool simdIsSource) {
    std::string message;
    // Returning success marks the diagnostic as handled, so it is captured here and not passed on
    // to other handlers.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      message = diag.str();
      return success();
    });
    if (succeeded(checkSIMDBuiltinCompatibility(
            [&] { return emitError(UnknownLoc::get(&context)); }, type, builtin,
            simdIsSource)))
      return "";
    // Keeps a failure without a diagnostic distinct from a pass, which is reported as the empty
    // string.
    return message.empty() ? "<failed without message>" : message;
  }

  MLIRContext context;
};

TEST_F(ZADOSIMDCastsTest, CompatibilityRule) {
  Type i32 = IntegerType::get(&context, 32);
  Type ui32Type = IntegerType::get(&context, 32, IntegerType::Unsigned);
  Type f32Type = Float32Type::get(&context);
  Type index = IndexType::get(&context);
  // The index dtype pairs with the builtin index type and not with i64, even though index lanes
  // carry 64-bit payloads in these tests.
  EXPECT_EQ(check(simd(1, idx), index, true), "");
  EXPECT_EQ(check(simd(1, idx), IntegerType::get(&context, 64), true),
            "cannot convert from scalar dtype index to i64");
  EXPECT_EQ(check(simd(1, si32), i32, false), "");
  // A signless i32 matches both si32 and ui32, while a builtin type with explicit signedness has
  // to agree with the dtype. The last argument gives the direction, which also selects "from ...
  // to" or "to ... from" in the message.
  EXPECT_EQ(check(simd(1, ui32), i32, true), "");
  EXPECT_EQ(check(simd(1, si32), ui32Type, false),
            "cannot convert to scalar dtype si32 from ui32");
  EXPECT_EQ(check(simd(4, f32), VectorType::get({8}, f32Type), true),
            "expected vector<4xT>");
  // Four elements in total are not enough: the shape 2x2 has rank 2 and is refused.
  EXPECT_EQ(check(simd(4, f32), VectorType::get({2, 2}, f32Type), true),
            "expected a rank 1 non-scalable vector");
  // The trailing {true} makes the dimension scalable, so its real length is not fixed at 4.
  EXPECT_EQ(check(simd(4, f32), VectorType::get({4}, f32Type, {true}), true),
            "expected a rank 1 non-scalable vector");
  // The length matches here, so the check gets as far as comparing element types.
  EXPECT_EQ(check(simd(4, f32), VectorType::get({4}, i32), true),
            "cannot convert from SIMD dtype f32 to vector element i32");
  // A parametric size passes the length check but still needs a vector.
  auto parametric = SIMDType::get(
      &context, ParamIndexRefAttr::get(&context, 0, 0, index),
      DTypeConstantAttr::get(&context, DType(f32)));
  // The size is a parameter reference, so there is no number to hold against the 7.
  EXPECT_EQ(check(parametric, VectorType::get({7}, f32Type), true), "");
  EXPECT_EQ(check(parametric, f32Type, true),
            "expected a rank 1 non-scalable vector");
}

TEST_F(ZADOSIMDCastsTest, CastsFoldOverConstantsAndCancel) {
  Type f32Type = Float32Type::get(&context);
  auto vectorType = VectorType::get({3}, f32Type);
  SIMDType type = simd(3, f32);
  // Lanes are passed as f32 bit patterns; the plain 0 of the third lane is +0.0.
  SIMDAttr value = constant(
      type,
      {APFloat(1.0f).bitcastToAPInt().getZExtValue(),
       APFloat(2.5f).bitcastToAPInt().getZExtValue(), 0},
      32);
  std::optional<TypedAttr> builtin = foldCastToBuiltin(value, vectorType);
  // Stops the test before an empty optional is dereferenced.
  ASSERT_TRUE(builtin);
  auto elements = dyn_cast<V::ArrayElementsAttr>(*builtin);
  ASSERT_TRUE(elements);
  EXPECT_EQ(elements.getFloatValues()[1].convertToFloat(), 2.5f);
  // The way back yields the same uniqued attribute, so no bit is lost in the round trip.
  EXPECT_EQ(foldCastFromBuiltin(*builtin, type), std::optional<TypedAttr>(value));

  // The two casts cancel without evaluating anything.
  auto from = CastFromBuiltinAttr::get(&context, *builtin, type);
  // The operand under the cast is handed back as it is, which requires that its type is the one
  // being cast to.
  EXPECT_EQ(foldCastToBuiltin(from, vectorType), builtin);

  // A scalar integer spreads over every lane.
  auto seven = IntegerAttr::get(IntegerType::get(&context, 32), 7);
  EXPECT_EQ(foldCastFromBuiltin(seven, simd(4, si32)),
            std::optional<TypedAttr>(constant(simd(4, si32), {7, 7, 7, 7}, 32)));
  // A scalar bool folds to i1.
  EXPECT_EQ(castToBuiltinInferred(constant(simd(1, boolean), {1}, 1)),
            std::optional<TypedAttr>(
                IntegerAttr::get(IntegerType::get(&context, 1), 1)));
}

TEST_F(ZADOSIMDCastsTest, SplatsAndIntegerSplats) {
  SIMDAttr scalar = constant(simd(1, si32), {5}, 32);
  // With one lane on both sides there is nothing to spread, and the scalar itself is the result.
  EXPECT_EQ(foldSIMDSplat(scalar, scalar, simd(1, si32)),
            std::optional<TypedAttr>(scalar));
  EXPECT_EQ(foldSIMDSplat(scalar, scalar, simd(8, si32)),
            std::optional<TypedAttr>(
                constant(simd(8, si32), {5, 5, 5, 5, 5, 5, 5, 5}, 32)));
  // The second argument supplies the constant to spread. When it is null there is no fold, even
  // though the first argument happens to be constant.
  EXPECT_FALSE(foldSIMDSplat(scalar, nullptr, simd(8, si32)));
  // Bits, not numbers: 1 for an f32 lane is the bit pattern 1.
  EXPECT_EQ(makeSIMDSplatFromInteger(1, simd(2, f32)),
            TypedAttr(constant(simd(2, f32), {1, 1}, 32)));
  // The integer is cut to the lane width: 64 one bits become 0xFFFFFFFF in both si32 lanes.
  EXPECT_EQ(makeSIMDSplatFromInteger(uint64_t(-1), simd(2, si32)),
            TypedAttr(constant(simd(2, si32), {0xFFFFFFFF, 0xFFFFFFFF}, 32)));
  // A builtin value becomes a SIMD value of the given size.
  auto three = IntegerAttr::get(IndexType::get(&context), 3);
  // Explicitly signed, because the dtype of the result, si32, is taken from this builtin type.
  auto nine = IntegerAttr::get(
      IntegerType::get(&context, 32, IntegerType::Signed), 9);
  // A signless integer has no DType, so no SIMD type.
  EXPECT_FALSE(castBuiltinValueToSIMD(
      IntegerAttr::get(IntegerType::get(&context, 32), 9), three));
  // The index attribute three serves as the lane count, giving three lanes of 9.
  EXPECT_EQ(castBuiltinValueToSIMD(nine, three),
            TypedAttr(constant(simd(3, si32), {9, 9, 9}, 32)));
}

} // namespace
