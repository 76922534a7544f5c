//===- AttributeTest.cpp - zado attribute storage and checks --------------===//
//
// Uniquing, verification and start-up facts of the zado dialect that IR tests
// cannot show.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/CommandLine.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// No context is created in this test, because command-line options have to exist by the time the
// arguments are parsed, which may come before any context.
TEST(ZADODialectStartup, PrintOptionIsRegisteredBeforeAnyContext) {
  // Registered by a static initializer, not on the first alias query.
  EXPECT_TRUE(llvm::cl::getRegisteredOptions().count(
      "zado-print-inline-type-values"));
}

TEST(ZADODialectStartup, LoadsTargetAndInterpreterDialects) {
  // zado values hold target descriptions and interpreter pointers, so a
  // context that loads zado can parse, print and read both.
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  // `getLoadedDialect` does not load anything itself; it returns null for a dialect that is
  // absent, so a non-null answer shows that loading zado brought this one in.
  EXPECT_TRUE(context.getLoadedDialect<V::VDialect>());
  EXPECT_TRUE(context.getLoadedDialect<V::InterpreterDialect>());
}

// Fixture with a context that has zado loaded, for tests of how attributes are uniqued and
// verified.
class ZADOAttributeTest : public ::testing::Test {
protected:
  ZADOAttributeTest() { context.loadDialect<ZADODialect>(); }
  MLIRContext context;
};

TEST_F(ZADOAttributeTest, SIMDLanesOfEqualValueAreOneAttribute) {
  // Equality zero-extends the narrower payload; the hash must agree, or the
  // uniquer would keep two "equal" attributes apart.
  auto type = SIMDType::getForDType(&context, 1, 0x86); // ui8
  // Both payloads hold the number 5, here in 8 bits and below in 64, for a lane of the same 8-bit
  // unsigned kind.
  auto narrow =
      SIMDAttr::get(&context, {SIMDElementValue(llvm::APInt(8, 5), 0x86)}, type);
  auto wide =
      SIMDAttr::get(&context, {SIMDElementValue(llvm::APInt(64, 5), 0x86)}, type);
  EXPECT_EQ(narrow, wide);
  auto signedType = SIMDType::getForDType(&context, 1, 0x87); // si8
  // The same 8 bits with the same value, but a signed kind: the element kind is part of the
  // identity even when the payload is not different.
  auto otherKind = SIMDAttr::get(
      &context, {SIMDElementValue(llvm::APInt(8, 5), 0x87)}, signedType);
  EXPECT_NE(narrow, otherKind);
}

TEST_F(ZADOAttributeTest, NoneIsASingleton) {
  EXPECT_EQ(NoneAttr::get(&context), NoneAttr::get(&context));
  // Written with its namespaces because `mlir` has a `NoneType` too and both namespaces are open
  // here.
  EXPECT_EQ(NoneAttr::get(&context).getType(), V::ZADO::NoneType::get(&context));
}

// Arguments of the same type must not be interchangeable in the uniquing key. Swapping `a` and `b`
// has to give another witness, and tabulating into another list type has to give another list.
TEST_F(ZADOAttributeTest, ParameterOrderMakesIdentity) {
  auto str = StringType::get(&context);
  auto typeValue = TypeParamAttr::get(&context, IndexType::get(&context),
                                      IndexType::get(&context),
                                      TypeType::get(&context));
  auto a = StringAttr::get(&context, "a"), b = StringAttr::get(&context, "b");
  EXPECT_NE(GetWitnessAttr::get(&context, typeValue, a, b, str),
            GetWitnessAttr::get(&context, typeValue, b, a, str));
  auto listA = ParamListType::get(&context, IndexType::get(&context));
  auto listB = ParamListType::get(&context, str);
  auto count = IntegerAttr::get(IndexType::get(&context), 2);
  // An unknown value of generator type stands in for a generator, so no body has to be written. It
  // takes one index and returns the list's element type, so that generator and list agree.
  auto generatorOf = [&](Type element) -> TypedAttr {
    return UnknownAttr::get(
        &context, GeneratorType::get(&context, {IndexType::get(&context)},
                                     element, {}));
  };
  EXPECT_NE(ParamListTabulateAttr::get(&context, listA, count,
                                       generatorOf(listA.getElementType())),
            ParamListTabulateAttr::get(&context, listB, count,
                                       generatorOf(listB.getElementType())));
}

// Puts an i32 element into a list of index. The checked build must return a null attribute and
// send one diagnostic, neither none nor a repeat.
TEST_F(ZADOAttributeTest, CheckedBuildReportsOnceAndBuildsNothing) {
  auto listType = ParamListType::get(&context, IndexType::get(&context));
  TypedAttr bad = IntegerAttr::get(IntegerType::get(&context, 32), 1);
  std::vector<std::string> messages;
  // Returning success marks the diagnostic as handled, so it is collected here and not passed on
  // to another handler.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    messages.push_back(diag.str());
    return success();
  });
  auto loc = UnknownLoc::get(&context);
  EXPECT_FALSE(ParamListAttr::getChecked([&] { return emitError(loc); },
                                         &context, {bad}, listType));
  // An assertion rather than an expectation, since the next check reads the first message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "variadic sequence element #0 has type 'i32' but expected 'index'");
}

TEST_F(ZADOAttributeTest, Verifiers) {
  auto loc = UnknownLoc::get(&context);
  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    messages.push_back(diag.str());
    return success();
  });
  auto emit = [&] { return emitError(loc); };
  TypedAttr index1 = IntegerAttr::get(IndexType::get(&context), 1);
  // An index value cannot be a proposition, so nothing is built and the first message is recorded.
  EXPECT_FALSE(ConstraintAttr::getChecked(emit, &context, index1, LocationAttr(loc)));
  TypedAttr i32 = IntegerAttr::get(IntegerType::get(&context, 32), 0);
  // The pointee type is fine; it is the address space, given as an i32 constant, that is refused.
  EXPECT_FALSE(PointerType::getChecked(emit, &context,
                                       Type(IntegerType::get(&context, 8)), i32,
                                       false));
  // Two failed builds must give two messages, in the order of the calls above.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "constraint proposition must have scalar<bool> type, but got 'index'");
  EXPECT_EQ(messages[1],
            "pointer address space parameter `0 : i32` must be an index type");
}

struct DTypeKeywordCase {
  uint8_t code;
  const char *keyword;
  // The spelling used in source text. It can differ from `keyword`: code 3 is "index" as a keyword
  // and "int" in source, while "address" and "bool" read the same in both.
  const char *source;
};

TEST(ZADODTypeKeywords, KeywordAndSourceForms) {
  const DTypeKeywordCase cases[] = {
      {3, "index", "int"},       {4, "uindex", "uint"},
      {2, "address", "address"}, {0x86, "ui8", "uint8"},
      {0x80, "ui1", "_uint1"},   {1, "bool", "bool"},
      {0x8B, "si32", "int32"},   {81, "f32", "float32"},
      {0x71, "complex<f32>", "complex<f32>"}};
  for (const DTypeKeywordCase &c : cases) {
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(stringifyDTypeKeyword(DType(c.code)), c.keyword);
    // The second argument switches from the keyword to the source spelling.
    EXPECT_EQ(stringifyDTypeKeyword(DType(c.code), true), c.source);
    EXPECT_EQ(symbolizeDTypeKeyword(c.keyword), DType(c.code));
  }
  // Parsing accepts keywords alone, so a source spelling that is not also a keyword is refused.
  EXPECT_FALSE(symbolizeDTypeKeyword("int"));
  EXPECT_FALSE(symbolizeDTypeKeyword("uint"));
}

} // namespace

namespace {

class ZADODefinesTest : public ::testing::Test {
protected:
  ZADODefinesTest() { context.loadDialect<ZADODialect>(); }
  MLIRContext context;
};

// A define without "=" becomes a unit and anything after "=" becomes a value, which is then read
// as the type the caller asks for. "E=" is present with an empty string, which differs from a
// missing define.
TEST_F(ZADODefinesTest, DefinesBecomeUnitsIndicesAndStrings) {
  auto env = EnvAttr::getFromDefines(&context, {"FLAG", "N=42", "S=abc", "E=",
                                                "M=-1"});
  ASSERT_TRUE(env.hasValue());
  Type index = IndexType::get(&context);
  Type string = StringType::get(&context);
  auto n = evaluateGetEnv(*env, "N", index);
  ASSERT_TRUE(n.hasValue());
  EXPECT_EQ(*n, IntegerAttr::get(index, 42));
  // The number can also be requested as text, and 42 comes back as "42".
  auto nText = evaluateGetEnv(*env, "N", string);
  ASSERT_TRUE(nText.hasValue());
  EXPECT_EQ(cast<StringAttr>(*nText).getValue(), "42");
  auto empty = evaluateGetEnv(*env, "E", string);
  ASSERT_TRUE(empty.hasValue());
  EXPECT_EQ(cast<StringAttr>(*empty).getValue(), "");
  auto negative = evaluateGetEnv(*env, "M", string);
  ASSERT_TRUE(negative.hasValue());
  EXPECT_EQ(cast<StringAttr>(*negative).getValue(), "-1");
  // A flag has no value of its own, so asking for an i1 answers true for its presence.
  auto flag = evaluateGetEnv(*env, "FLAG", IntegerType::get(&context, 1));
  ASSERT_TRUE(flag.hasValue());
  EXPECT_EQ(*flag, BoolAttr::get(&context, true));
}

struct EnvErrorCase {
  std::vector<std::string> defines;
  // Null when building the environment from the defines must already fail; otherwise the define to
  // look up.
  const char *name;
  // Chooses the requested type, index or string. It has no effect when `name` is null.
  bool wantsIndex;
  const char *message;
};

// Errors appear at two stages. Duplicate names and oversized numbers stop the environment from
// being built, while a missing define or one of the wrong kind shows up when it is looked up.
TEST_F(ZADODefinesTest, Errors) {
  const EnvErrorCase cases[] = {
      {{"A=1", "A=2"}, nullptr, false, "'A' was defined more than once"},
      {{"A"}, "B", true, "define 'B' does not exist, please provide it via -D"},
      {{"A"}, "A", true, "define 'A' is not an integer, got unit"},
      {{"A=x"}, "A", true, "define 'A' is not an integer, got \"x\" : !zado.string"},
      {{"A"}, "A", false, "define 'A' is not a string, got unit"},
      // Too large for 64 bits: an error, not its low 64 bits.
      {{"A=18446744073709551616"}, nullptr, false,
       "define 'A' value 18446744073709551616 does not fit in a 64-bit integer"},
  };
  for (const EnvErrorCase &c : cases) {
    SCOPED_TRACE(c.message);
    auto env = EnvAttr::getFromDefines(&context, c.defines);
    // There is no environment to query in this case, so the message is checked on the build result
    // and the lookup is skipped.
    if (!c.name) {
      ASSERT_FALSE(env.hasValue());
      EXPECT_EQ(env.getMessage(), c.message);
      continue;
    }
    ASSERT_TRUE(env.hasValue());
    Type type = c.wantsIndex ? Type(IndexType::get(&context))
                             : Type(StringType::get(&context));
    auto value = evaluateGetEnv(*env, c.name, type);
    ASSERT_FALSE(value.hasValue());
    EXPECT_EQ(value.getMessage(), c.message);
  }
  // The largest 64-bit number is still a define.
  auto max = EnvAttr::getFromDefines(&context, {"A=18446744073709551615"});
  // This is 2^64 - 1, one less than the refused value in the table, so the limit is that of an
  // unsigned 64-bit number.
  EXPECT_TRUE(max.hasValue());
}

} // namespace

namespace {

// Both enum attributes are views of a plain integer attribute, recognised by its type and range.
// Inline levels need a signless i32, where 4 is accepted and 5 is not; emission kinds need an
// index, where 5 is accepted and 6 and -1 are not. The signed i32 is refused although its value,
// 1, is in range.
TEST(ZADOEnumAttrs, IntegerViews) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  Type i32 = IntegerType::get(&context, 32);
  Type si32 = IntegerType::get(&context, 32, IntegerType::Signed);
  Type index = IndexType::get(&context);
  struct Case {
    Attribute attr;
    bool inlineLevel;
    bool emissionKind;
  } cases[] = {
      {IntegerAttr::get(i32, 1), true, false},
      {IntegerAttr::get(i32, 4), true, false},
      {IntegerAttr::get(i32, 5), false, false},
      {IntegerAttr::get(si32, 1), false, false},
      {IntegerAttr::get(index, 5), false, true},
      {IntegerAttr::get(index, 6), false, false},
      {IntegerAttr::get(index, -1), false, false},
  };
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream os(text);
    c.attr.print(os);
    EXPECT_EQ(isa<InlineLevelAttr>(c.attr), c.inlineLevel) << text;
    EXPECT_EQ(isa<EmissionKindAttr>(c.attr), c.emissionKind) << text;
  }
  EXPECT_EQ(InlineLevelAttr::get(&context, InlineLevel::no_inline).getValue(),
            InlineLevel::no_inline);
  // The view answers with the stored number, which is 3 for `object`.
  EXPECT_EQ(EmissionKindAttr::get(&context, EmissionKind::object).getValue(), 3);
}

TEST(ZADOEnumAttrs, FuncTypeFlags) {
  auto flags = [](uint16_t bits) { return static_cast<FuncTypeFlags>(bits); };
  // 0x205 is 0x200 + 0x4 + 0x1, three set bits and therefore three names.
  EXPECT_EQ(stringifyFuncTypeFlags(flags(0x205)), "throws|capturing|cabi");
  // A bit without a name prints as nothing, which is not the same as "none", the text for no bits
  // at all.
  EXPECT_EQ(stringifyFuncTypeFlags(flags(0x8)), "");
  EXPECT_EQ(stringifyFuncTypeFlags(flags(0)), "none");
  // Order and surrounding spaces do not matter when parsing: both names together give 0x3.
  EXPECT_EQ(symbolizeFuncTypeFlags(" async | throws "), flags(0x3));
  // An empty part after the last bar makes the whole text invalid instead of being skipped, and
  // "none" is valid just on its own.
  EXPECT_EQ(symbolizeFuncTypeFlags("throws|"), std::nullopt);
  EXPECT_EQ(symbolizeFuncTypeFlags("none|throws"), std::nullopt);
  EXPECT_EQ(symbolizeFuncTypeFlags("none"), flags(0));
  // A number outside the known operators gives an empty string, and names are case-sensitive when
  // parsed.
  EXPECT_EQ(stringifyPOC(static_cast<POC>(30)), "");
  EXPECT_EQ(symbolizePOC("Add"), std::nullopt);
}

} // namespace
