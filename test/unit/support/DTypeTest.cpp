//===- DTypeTest.cpp - Element-type codes and builtin types ---------------===//

#include "ZADO/support/ir/DType.h"
#include "ZADO/support/ir/DTypeBuiltin.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/APFloat.h"

#include "gtest/gtest.h"

using namespace V;

namespace {
struct NamedCode {
  const char *name;
  uint8_t code;
  int64_t width;
};
const NamedCode NamedCodes[] = {
    {"invalid", 0x00, -1},     {"bool", 0x01, 8},
    {"f4e2m1fn", 0x40, 4},     {"f8e8m0fnu", 0x49, 8},
    {"f8e3m4", 0x4A, 8},       {"f8e4m3fn", 0x4B, 8},
    {"f8e4m3fnuz", 0x4C, 8},   {"f8e5m2", 0x4D, 8},
    {"f8e5m2fnuz", 0x4E, 8},   {"f16", 0x4F, 16},
    {"bf16", 0x50, 16},        {"f32", 0x51, 32},
    {"f64", 0x52, 64},         {"ui1", 0x80, 1},
    {"si1", 0x81, 1},          {"ui2", 0x82, 2},
    {"si4", 0x85, 4},          {"ui8", 0x86, 8},
    {"si16", 0x89, 16},        {"si32", 0x8B, 32},
    {"ui64", 0x8C, 64},        {"si128", 0x8F, 128},
    {"ui256", 0x90, 256},      {"si256", 0x91, 256},
};
} // namespace

TEST(DType, NamesRoundTrip) {
  for (const NamedCode &entry : NamedCodes) {
    SCOPED_TRACE(entry.name);
    std::optional<DType> parsed = parseDType(entry.name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->code, entry.code);
    EXPECT_EQ(stringifyDType(*parsed), entry.name);
    EXPECT_EQ(getDTypeBitWidth(*parsed), entry.width);
    if (entry.width >= 8) {
      std::string complexName = std::string("complex<") + entry.name + ">";
      std::optional<DType> complex = parseDType(complexName);
      ASSERT_TRUE(complex);
      EXPECT_EQ(complex->code, entry.code | 0x20);
      EXPECT_EQ(stringifyDType(*complex), complexName);
      EXPECT_EQ(getDTypeBitWidth(*complex), 2 * entry.width);
    }
  }
}

TEST(DType, ParserRejects) {
  for (const char *text : {"", "F32", "si0", "si3", "si512", "complex<>",
                           "complex<si4>", "complex<complex<f32>>", "si+8",
                           "si 8", "ui0x8", "si4294967296", "s8", "f32 "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseDType(text));
  }
  EXPECT_EQ(parseDType("ui08")->code, 0x86);
  EXPECT_EQ(parseDType("complex<bool>")->code, 0x21);
}

TEST(DType, WidthsAndUnknownCodes) {
  for (uint8_t code : {2, 3, 4, 65, 72, 83, 95})
    EXPECT_EQ(getDTypeBitWidth(DType(code)), -1) << unsigned(code);
  EXPECT_EQ(stringifyDType(DType(2)), "eltType<unknown2>");
  EXPECT_EQ(stringifyDType(DType(0x71)), "complex<f32>");
  EXPECT_EQ(stringifyDType(DType(0xA7)), "complex<si8>");
  EXPECT_EQ(getDTypeFloatSemantics(DType(DType::F32)),
            &llvm::APFloat::IEEEsingle());
  EXPECT_EQ(getDTypeFloatSemantics(DType(0x71)), nullptr);
  EXPECT_EQ(getDTypeFloatSemantics(DType(65)), nullptr);
  EXPECT_FALSE(getComplexDType(DType(DType::F4E2M1FN)));
  EXPECT_FALSE(getComplexDType(DType(0x71)));
  EXPECT_FALSE(getComplexDType(DType(DType::Invalid)));
}

TEST(DType, ByteSizes) {
  struct Case {
    uint8_t code;
    uint64_t count;
    int64_t bytes;
  } cases[] = {
      {DType::SI4, 3, 2},
      {DType::Bool, 5, 5},
      {DType::F64 | 0x20, 2, 32},
      {DType::F32, 0, 0},
      {DType::UI1, 9, 2},
      {DType::F4E2M1FN, 3, 2},
      {DType::SI256, 4, 128},
      {DType::F64 | 0x20, uint64_t(1) << 62, -1},
      {DType::Invalid, 1, -1},
      {2, 1, -1},
      {65, 1, -1},
      // Whole-byte sizes must fit a signed 64-bit count.
      {DType::SI16, uint64_t(1) << 62, -1},
      {DType::SI16, (uint64_t(1) << 62) - 1, int64_t((uint64_t(1) << 63) - 2)},
      {DType::UI1, UINT64_MAX, int64_t(UINT64_MAX / 8 + 1)},
      {DType::UI2, UINT64_MAX, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getDTypeByteSize(DType(c.code), c.count), c.bytes)
        << unsigned(c.code) << " x " << c.count;
}

TEST(DTypeBuiltin, Conversions) {
  mlir::MLIRContext context;
  auto integer = [&](unsigned width, mlir::IntegerType::SignednessSemantics s) {
    return mlir::IntegerType::get(&context, width, s);
  };
  using IT = mlir::IntegerType;
  EXPECT_EQ(getDTypeForBuiltinType(integer(32, IT::Signed)).dtype.code, 0x8B);
  EXPECT_FALSE(getDTypeForBuiltinType(integer(32, IT::Signed)).isVector);
  EXPECT_EQ(getDTypeForBuiltinType(integer(8, IT::Unsigned)).dtype.code, 0x86);
  EXPECT_EQ(getDTypeForBuiltinType(integer(32, IT::Signless)).dtype.code, 0);
  EXPECT_EQ(getDTypeForBuiltinType(integer(1, IT::Signless)).dtype.code, 1);
  EXPECT_EQ(getDTypeForBuiltinType(integer(24, IT::Unsigned)).dtype.code, 0);
  EXPECT_EQ(getDTypeForBuiltinType(integer(512, IT::Signed)).dtype.code, 0);

  auto f32 = mlir::Float32Type::get(&context);
  BuiltinDTypeInfo vector =
      getDTypeForBuiltinType(mlir::VectorType::get({4, 8}, f32));
  EXPECT_EQ(vector.dtype.code, 81);
  EXPECT_EQ(vector.count, 32u);
  EXPECT_TRUE(vector.isVector);
  EXPECT_EQ(getDTypeForBuiltinType(mlir::Float80Type::get(&context)).dtype.code,
            0);

  EXPECT_FALSE(getBuiltinTypeForDType(&context, DType(DType::Bool)));
  EXPECT_FALSE(getBuiltinTypeForDType(&context, DType(0x71)));
  EXPECT_FALSE(getBuiltinTypeForDType(&context, DType(DType::SI8)));
  EXPECT_EQ(getIntegerTypeForDType(&context, DType(DType::Bool)),
            integer(1, IT::Signless));
  EXPECT_EQ(getIntegerTypeForDType(&context, DType(DType::SI8)),
            integer(8, IT::Signed));
  EXPECT_EQ(getIntegerTypeForDType(&context, DType(DType::UI64)),
            integer(64, IT::Unsigned));
  EXPECT_FALSE(getIntegerTypeForDType(&context, DType(DType::F32)));

  EXPECT_TRUE(isBuiltinFloatTypeForDType(81, f32));
  EXPECT_FALSE(isBuiltinFloatTypeForDType(81, mlir::Float64Type::get(&context)));
  EXPECT_FALSE(isBuiltinFloatTypeForDType(1, f32));

  for (uint8_t code = 64; code <= 82; ++code) {
    mlir::FloatType type = getBuiltinTypeForDType(&context, DType(code));
    if (code > 64 && code < 73) {
      EXPECT_FALSE(type);
      continue;
    }
    ASSERT_TRUE(type) << unsigned(code);
    EXPECT_EQ(getDTypeForFloatType(type).code, code);
    EXPECT_EQ(&type.getFloatSemantics(), getDTypeFloatSemantics(DType(code)));
  }
}
