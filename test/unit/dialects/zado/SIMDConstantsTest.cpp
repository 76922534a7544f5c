//===- SIMDConstantsTest.cpp - Lane views and builders of SIMD constants --===//

#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADOSIMDConstants.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// The helpers name dtypes by keyword, so the tests depend on the keyword table rather than on
// numeric codes.
class ZADOSIMDConstantsTest : public ::testing::Test {
protected:
  ZADOSIMDConstantsTest() { context.loadDialect<ZADODialect>(); }

  // An unknown keyword records a failure and goes on with code 0. The fatal ASSERT macros cannot
  // be used here, since they need a function returning void.
  uint8_t code(const char *keyword) {
    std::optional<DType> dtype = symbolizeDTypeKeyword(keyword);
    EXPECT_TRUE(dtype) << keyword;
    return dtype ? dtype->code : 0;
  }
  SIMDType simd(int64_t size, const char *keyword) {
    return SIMDType::getForDType(&context, size, code(keyword));
  }
  // The payload width is independent of the keyword. Bool lanes, for instance, use 8 bits in these
  // tests, not 1.
  SIMDElementValue lane(unsigned width, uint64_t bits, const char *keyword) {
    return SIMDElementValue(llvm::APInt(width, bits), code(keyword));
  }
  std::string source(ArrayRef<SIMDElementValue> elements, const char *keyword) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // The dtype is passed apart from the lanes, so an empty list can be printed too.
    printSIMDElementsSource(os, elements, code(keyword));
    return text;
  }

  MLIRContext context;
};

TEST_F(ZADOSIMDConstantsTest, LaneViews) {
  // The si16 row is the one to remember: 0xFFFF reads as 65535, not -1, so a payload narrower than
  // 64 bits is zero-extended whatever its signedness. A full 64-bit index payload of all ones does
  // read as -1. Index and bool lanes report themselves as signed, ui8 and uindex as unsigned.
  struct Case {
    SIMDElementValue element;
    int64_t int64;
    bool isUnsigned;
  } cases[] = {
      {lane(64, uint64_t(-1), "index"), -1, false},
      {lane(16, 0xFFFF, "si16"), 65535, false},
      {lane(8, 0xFF, "ui8"), 255, true},
      {lane(64, 7, "uindex"), 7, true},
      {SIMDElementValue::fromInt64(-2, DTypeCodes::Index), -2, false},
      {SIMDElementValue::fromInt8(1, DTypeCodes::Bool), 1, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.element.getInt64(), c.int64) << c.int64;
    EXPECT_EQ(c.element.copy().isUnsigned(), c.isUnsigned) << c.int64;
  }
  llvm::APInt bits(32, 5);
  // The APInt is moved out of the variable, not copied. It is left with width 0, as checked below,
  // and must not be used as a number afterwards.
  SIMDElementValue taken = SIMDElementValue::fromAPInt(bits, code("si32"));
  EXPECT_EQ(taken.payload, llvm::APInt(32, 5));
  EXPECT_EQ(bits.getBitWidth(), 0u);
}

TEST_F(ZADOSIMDConstantsTest, FloatLanesAndScalarBuilders) {
  // A float lane reads back in its own format, also for half precision.
  SIMDElementValue half =
      SIMDElementValue::fromAPFloat(llvm::APFloat(llvm::APFloat::IEEEhalf(), "1.5"),
                                    code("f16"));
  EXPECT_EQ(half.payload.getBitWidth(), 16u);
  llvm::APFloat read = half.copyFloat();
  // LLVM represents a float format by a single static object, so comparing addresses is how two
  // formats are told apart.
  EXPECT_EQ(&read.getSemantics(), &llvm::APFloat::IEEEhalf());
  EXPECT_EQ(read.convertToDouble(), 1.5);

  // The scalar builder holds exactly the one lane it is given.
  SIMDAttr scalar = SIMDAttr::getSplat(lane(32, 7, "si32"), simd(1, "si32"));
  // Fatal, because the next line indexes the first lane.
  ASSERT_EQ(scalar.getElements().size(), 1u);
  EXPECT_EQ(scalar.getElements()[0].getInt64(), 7);

  // This overload takes no type and builds a scalar bool, with 1 standing for true.
  SIMDAttr yes = SIMDAttr::getScalar(&context, 1);
  EXPECT_EQ(yes.getType(), SIMDType::getScalarBool(&context));
  EXPECT_TRUE(yes.isOne());
  EXPECT_FALSE(SIMDAttr::getScalar(&context, 0).isOne());
}

TEST_F(ZADOSIMDConstantsTest, IsOne) {
  auto constant = [&](SIMDType type, ArrayRef<SIMDElementValue> lanes) {
    return SIMDAttr::get(&context, lanes, type);
  };
  // The bool payload is 8 bits wide, the same width getZero gives to bool lanes.
  SIMDElementValue yes = lane(8, 1, "bool");
  // A single lane that is not one makes the answer false. Float constants are refused under either
  // reading: neither the value 1.0 nor the bit pattern 1 counts as one.
  struct Case {
    const char *what;
    SIMDAttr attr;
    bool expected;
  } cases[] = {
      {"all true", constant(simd(2, "bool"), {yes, yes}), true},
      {"one false", constant(simd(2, "bool"), {yes, lane(8, 0, "bool")}), false},
      {"index one", SIMDAttr::getScalarInt(1, simd(1, "index")), true},
      {"si32 ones", constant(simd(2, "si32"),
                             {lane(32, 1, "si32"), lane(32, 1, "si32")}), true},
      {"float 1.0", constant(simd(1, "f32"),
                             {SIMDElementValue::fromAPFloat(llvm::APFloat(1.0f),
                                                     code("f32"))}), false},
      {"float bits 1", constant(simd(1, "f32"), {lane(32, 1, "f32")}), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.attr.isOne(), c.expected) << c.what;
}

TEST_F(ZADOSIMDConstantsTest, ScalarsAndZeros) {
  SIMDAttr scalar = SIMDAttr::getScalarInt(5, simd(1, "ui16"));
  ASSERT_TRUE(scalar);
  // The builder takes the payload width from the dtype: 5 becomes a 16-bit payload for ui16 and a
  // 64-bit one for index.
  EXPECT_EQ(scalar.getElements()[0].payload, llvm::APInt(16, 5));
  EXPECT_EQ(SIMDAttr::getScalarInt(5, simd(1, "index")).getElements()[0].payload,
            llvm::APInt(64, 5));

  // For index, uindex and address no zero is built and the result is null, so callers must test
  // it. The width 0 in those rows is never compared, because the loop moves on first.
  struct Case {
    const char *dtype;
    int64_t size;
    bool built;
    unsigned width;
  } cases[] = {
      {"bool", 2, true, 8},    {"si32", 3, true, 32}, {"f64", 1, true, 64},
      {"index", 1, false, 0},  {"uindex", 1, false, 0},
      {"address", 1, false, 0},
  };
  for (const Case &c : cases) {
    SIMDAttr zero = SIMDAttr::getZero(simd(c.size, c.dtype));
    ASSERT_EQ(bool(zero), c.built) << c.dtype;
    // A null result was expected for this row and has no lanes to look at.
    if (!zero)
      continue;
    ASSERT_EQ(zero.getElements().size(), size_t(c.size)) << c.dtype;
    for (const SIMDElementValue &element : zero.getElements()) {
      EXPECT_TRUE(element.payload.isZero()) << c.dtype;
      EXPECT_EQ(element.payload.getBitWidth(), c.width) << c.dtype;
      // The lanes must carry the dtype code too, because a payload of zero bits does not tell
      // which dtype it belongs to.
      EXPECT_EQ(element.kind, code(c.dtype)) << c.dtype;
    }
  }
}

TEST_F(ZADOSIMDConstantsTest, SourceForm) {
  // One lane prints bare, while two lanes or none are put in brackets. Signedness decides the
  // number: 0xFF is -1 as si8 and 255 as ui8, and 64 one bits as uindex give 2^64 - 1, whereas
  // index prints as signed.
  struct Case {
    SmallVector<SIMDElementValue> elements;
    const char *dtype;
    const char *expected;
  } cases[] = {
      {{lane(8, 1, "bool")}, "bool", "True"},
      {{lane(8, 0, "bool")}, "bool", "False"},
      {{lane(32, 1, "si32"), lane(32, 2, "si32")}, "si32", "[1, 2]"},
      {{lane(8, 0xFF, "si8")}, "si8", "-1"},
      {{lane(8, 0xFF, "ui8")}, "ui8", "255"},
      {{lane(64, uint64_t(-3), "index")}, "index", "-3"},
      {{lane(64, uint64_t(-1), "uindex")}, "uindex", "18446744073709551615"},
      {{SIMDElementValue::fromAPFloat(llvm::APFloat(1.5f), code("f32"))}, "f32", "1.5"},
      {{}, "si32", "[]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(source(c.elements, c.dtype), c.expected) << c.expected;
}

TEST_F(ZADOSIMDConstantsTest, Verifiers) {
  std::string reported;
  // Stores the text for comparison and returns success, so the expected errors are not passed on
  // to another handler.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    reported = diagnostic.str();
    return success();
  });
  // The verifier gets a callback instead of a diagnostic, so that nothing is emitted unless a
  // check fails.
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  SIMDElementValue s = lane(32, 1, "si32"), u = lane(32, 1, "ui32");
  struct Case {
    const char *what;
    SmallVector<SIMDElementValue> elements;
    SIMDType type;
    const char *expected;
  } cases[] = {
      {"valid", {s, s}, simd(2, "si32"), ""},
      {"three for four", {s, s, s}, simd(4, "si32"),
       "wrong number of elements, got 3 but expected 4"},
      {"third differs", {s, s, u}, simd(3, "si32"),
       "all elements must have dtype si32 but the first element is si32"},
  };
  for (const Case &c : cases) {
    // A valid row emits nothing and would otherwise be compared with the message left over from an
    // earlier row.
    reported.clear();
    // Calls the verifier directly, since building an invalid attribute with get would trip an
    // assertion in debug builds instead of returning a result.
    LogicalResult result = SIMDAttr::verify(emit, c.elements, c.type);
    // An empty expected message doubles as the mark of a row that must succeed.
    EXPECT_EQ(succeeded(result), std::string(c.expected).empty()) << c.what;
    EXPECT_EQ(reported, c.expected) << c.what;
  }

  TypedAttr f32 = SIMDAttr::get(
      &context,
      {SIMDElementValue::fromAPFloat(llvm::APFloat(1.0f), code("f32"))},
      simd(1, "f32"));
  // The operand must itself be a SIMD value: the builtin index constant in the last row is refused
  // even though the splat has the index dtype. In the mismatch row f32 is not widened to f64; the
  // two element types have to be equal.
  struct SplatCase {
    const char *what;
    TypedAttr arg;
    SIMDType type;
    const char *expected;
  } splats[] = {
      {"valid", f32, simd(4, "f32"), ""},
      {"dtype mismatch", f32, simd(4, "f64"),
       "mismatch between value type 'f32' and splat element type 'f64'"},
      {"size zero", f32, simd(0, "f32"), "requires a non-negative size"},
      {"not SIMD", IntegerAttr::get(IndexType::get(&context), 1),
       simd(2, "index"), "requires a SIMD-type operand"},
  };
  for (const SplatCase &c : splats) {
    reported.clear();
    LogicalResult result = SIMDSplatAttr::verify(emit, c.arg, c.type);
    EXPECT_EQ(succeeded(result), std::string(c.expected).empty()) << c.what;
    EXPECT_EQ(reported, c.expected) << c.what;
  }
}

// Complex lanes have no literal form: reading a constant of such a type is an
// error, not a constant.
TEST_F(ZADOSIMDConstantsTest, ComplexConstantsAreNotRead) {
  std::string reported;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    reported = diagnostic.str();
    return success();
  });
  std::optional<DType> complex = V::getComplexDType(DType(code("f32")));
  // The optional is dereferenced on the next line, so a missing complex dtype has to end the test
  // here.
  ASSERT_TRUE(complex);
  SIMDType type = SIMDType::getForDType(&context, 2, complex->code);
  // The text names no dtype. The type argument tells the parser what to read, so the same literal
  // can be accepted or refused depending on it.
  EXPECT_FALSE(parseAttribute("#zado<simd 1>", &context, type));
  // Comparing the message shows that the dtype caused the failure, and not a syntax error in the
  // literal.
  EXPECT_EQ(reported, "only integer, float, bool, and index dtype constants "
                      "can be parsed");
}

} // namespace
