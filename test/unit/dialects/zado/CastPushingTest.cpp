//===- CastPushingTest.cpp - Conversions moved into operator expressions --===//
//
// Each case converts a value between its builtin and SIMD forms and gives
// the value the folding builder must produce.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Checks that a conversion between builtin and SIMD form moves into the operands of an expression
// instead of being wrapped around it. toSIMDForm and castParamToType run on expressions that raw
// leaves unsimplified, and the results are compared with values built through simplified.
// Attributes are uniqued, so equal means the same object, and an expected value has to be in
// simplified form to match. text serves the failure messages and gives an empty string for null.
std::string text(Attribute attr) {
  std::string out;
  if (attr)
    llvm::raw_string_ostream(out) << attr;
  return out;
}

class ZADOCastPushingTest : public ::testing::Test {
protected:
  ZADOCastPushingTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  SIMDType simdIndex(int64_t size) {
    return SIMDType::getForDType(&context, size, DTypeCodes::Index);
  }
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type);
  }
  /// An operator expression as written, before any simplification.
  TypedAttr raw(POC opcode, ArrayRef<TypedAttr> operands, Type type) {
    return ParamOperatorAttr::get(&context, opcode, operands, type);
  }
  TypedAttr simplified(POC opcode, ArrayRef<TypedAttr> operands) {
    return ParamOperatorAttr::get(opcode, operands);
  }

  MLIRContext context;
};

TEST_F(ZADOCastPushingTest, ToSIMDForm) {
  TypedAttr n = ref("N", index()), m = ref("M", index());
  TypedAttr c = ref("C", SIMDType::getScalarBool(&context));
  TypedAttr four = IntegerAttr::get(index(), 4);
  // Taken from the type itself, so that the expected casts carry the same size attribute as the
  // tested conversion.
  TypedAttr sizeFour = simdIndex(4).getSize();
  TypedAttr three = IntegerAttr::get(index(), 3);
  // In the constant case 3 * 4 must come out as 12 in SIMD form with no operator left. In the cond
  // case C passes through unchanged, since it selects between the converted values and is already
  // a SIMD bool.
  struct Case {
    const char *what;
    TypedAttr value;
    SIMDType type;
    TypedAttr expected;
  } cases[] = {
      {"add splats both operands", raw(POC::add, {n, m}, index()), simdIndex(4),
       simplified(POC::add, {castBuiltinValueToSIMD(n, sizeFour),
                             castBuiltinValueToSIMD(m, sizeFour)})},
      {"constants fold through the operator", raw(POC::mul, {three, four}, index()),
       simdIndex(1), toSIMDForm(IntegerAttr::get(index(), 12), simdIndex(1))},
      {"cond converts only its values", raw(POC::cond, {c, n, m}, index()),
       simdIndex(1),
       simplified(POC::cond, {c, toSIMDForm(n, simdIndex(1)),
                              toSIMDForm(m, simdIndex(1))})},
      {"a reference stays a cast", n, simdIndex(1),
       CastFromBuiltinAttr::get(&context, n, simdIndex(1))},
  };
  for (const Case &k : cases) {
    TypedAttr result = toSIMDForm(k.value, k.type);
    EXPECT_EQ(result, k.expected)
        << k.what << ": " << text(result) << " vs " << text(k.expected);
    // A bare reference has no operands to push the cast into, so n is the one value that may end
    // as a cast. Only the root is looked at: casts on the operands are expected.
    if (k.value != n)
      EXPECT_FALSE(isa_and_nonnull<CastFromBuiltinAttr>(result)) << k.what;
  }
}

TEST_F(ZADOCastPushingTest, FoldedSugarKeepsItsWrittenForm) {
  TypedAttr written = ref("K", index());
  TypedAttr sugared = SugarAttr::get(SugarKind::alias, StringAttr(), written,
                                     IntegerAttr::get(index(), 3));
  // Guards the setup: had the builder returned something other than sugar, the checks below would
  // not test the sugar path.
  ASSERT_TRUE(isa<SugarAttr>(sugared));
  auto result = dyn_cast<SugarAttr>(toSIMDForm(sugared, simdIndex(1)));
  ASSERT_TRUE(result) << text(toSIMDForm(sugared, simdIndex(1)));
  // The alias of K becomes preserved sugar: its expanded side is the folded 3 in SIMD form, its
  // written side a cast of K.
  EXPECT_EQ(result.getKind(), SugarKind::preserved);
  EXPECT_EQ(result.getExpanded(),
            toSIMDForm(IntegerAttr::get(index(), 3), simdIndex(1)));
  EXPECT_TRUE(isa<CastFromBuiltinAttr>(result.getSugared()));
}

TEST_F(ZADOCastPushingTest, CastToBuiltin) {
  SIMDType scalar = simdIndex(1);
  TypedAttr x = ref("X", index());
  TypedAttr a = ref("A", scalar), b = ref("B", scalar);
  TypedAttr c = ref("C", SIMDType::getScalarBool(&context));
  struct Case {
    const char *what;
    TypedAttr value;
    TypedAttr expected;
  } cases[] = {
      {"inverse cast", CastFromBuiltinAttr::get(&context, x, scalar), x},
      {"cond converts its values", raw(POC::cond, {c, a, b}, scalar),
       simplified(POC::cond, {c, castParamToType(a, index()),
                              castParamToType(b, index())})},
      {"a reference stays a cast", a,
       CastToBuiltinAttr::get(&context, a, index())},
  };
  for (const Case &k : cases) {
    // Converting X to SIMD form and back must cancel to X itself, with no pair of casts left over.
    TypedAttr result = castParamToType(k.value, index());
    EXPECT_EQ(result, k.expected)
        << k.what << ": " << text(result) << " vs " << text(k.expected);
    if (k.value != a)
      EXPECT_FALSE(isa_and_nonnull<CastToBuiltinAttr>(result))
          << k.what << ": " << text(result);
  }
}

} // namespace
