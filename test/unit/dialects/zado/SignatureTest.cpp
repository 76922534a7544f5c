//===- SignatureTest.cpp - Pog lists, conventions and display names -------===//
//
// The rules a pog list obeys and the counts that call checking reads from it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// One parameter in the short form the case table uses. Only the kind must be written: {K::pos} is
// a positional parameter that is not variadic and has no default.
struct Pog {
  PassingKind kind;
  VariadicKind variadic = VariadicKind::not_vararg;
  // The rules ask whether a default is an UnknownAttr or something else, so three states are
  // enough and no case has to carry a value.
  enum { NoDefault, UnknownDefault, OtherDefault } defaultValue = NoDefault;
};

// A row of the table. The convention is given even for lists without a pack, because the verifier
// judges it together with the pogs.
struct PogListCase {
  const char *name;
  std::vector<Pog> pogs;
  uint32_t convention;
  const char *message; // null when the list verifies
};

class PogListVerifyTest : public ::testing::TestWithParam<PogListCase> {
protected:
  PogListVerifyTest() { context.loadDialect<ZADODialect>(); }
  MLIRContext context;
};

// Turns the row into attributes and calls the verifier directly, so that a broken rule comes back
// as a result and a message that can be compared with the row.
TEST_P(PogListVerifyTest, FirstFailingRuleIsReported) {
  Type index = IndexType::get(&context);
  SmallVector<PogMetadataAttr> pogs;
  for (const Pog &pog : GetParam().pogs) {
    // Stays null for NoDefault, which is how a pog without a default is built.
    TypedAttr defaultValue;
    if (pog.defaultValue == Pog::UnknownDefault)
      defaultValue = UnknownAttr::get(&context, index);
    else if (pog.defaultValue == Pog::OtherDefault)
      defaultValue = IntegerAttr::get(index, 0);
    // Every pog gets the same name. FullOrder has five of them called "a" and still verifies, so
    // duplicate names break none of these rules.
    pogs.push_back(PogMetadataAttr::get(&context, StringAttr::get(&context, "a"),
                                        pog.kind, pog.variadic, defaultValue,
                                        {}));
  }
  std::string message;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  // The verifier receives a callable and not a ready diagnostic, so a list that verifies emits
  // nothing.
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  bool verified = succeeded(PogListAttr::verify(
      emit, pogs, ArrayRef<ConstraintAttr>(), GetParam().convention));
  // A null message means the list must verify. The early return also keeps the null pointer away
  // from the string comparison at the end.
  if (!GetParam().message) {
    EXPECT_TRUE(verified) << message;
    return;
  }
  EXPECT_FALSE(verified);
  EXPECT_EQ(message, GetParam().message);
}

using K = PassingKind;
using VK = VariadicKind;

// FullOrder fixes the ranking: inferred, pos, pos_or_kw, kw, implicit. A kind may not follow a
// higher one, and the message names the kind it collided with: pos_or_kw, kw, pos_or_kw fails at
// the third entry against kw. Convention 9 means none was specified, so a pack needs another
// value, such as 0, while a list without a pack must have 9. KwVarargIsNoPack shows that a keyword
// variadic does not count as a pack.
INSTANTIATE_TEST_SUITE_P(
    Rules, PogListVerifyTest,
    ::testing::Values(
        PogListCase{"Empty", {}, 9, nullptr},
        PogListCase{"EmptyWithConvention", {}, 2,
                    "pack convention specified without pack"},
        PogListCase{"FullOrder",
                    {{K::inferred}, {K::pos}, {K::pos_or_kw}, {K::kw},
                     {K::implicit}},
                    9, nullptr},
        PogListCase{"InferredAfterPos", {{K::pos}, {K::inferred}}, 9,
                    "'inferred' parameter follows non-inferred parameter"},
        PogListCase{"PosAfterKw", {{K::kw}, {K::pos}}, 9,
                    "pos passing kind cannot follow kw"},
        PogListCase{"PosAfterPosOrKw", {{K::pos_or_kw}, {K::pos}}, 9,
                    "pos passing kind cannot follow pos_or_kw"},
        PogListCase{"MessageNamesTheLastOrderedKind",
                    {{K::pos_or_kw}, {K::kw}, {K::pos_or_kw}}, 9,
                    "pos_or_kw passing kind cannot follow kw"},
        PogListCase{"KwAfterImplicit", {{K::implicit}, {K::kw}}, 9,
                    "kw passing kind cannot follow implicit"},
        PogListCase{"PackWithoutConvention", {{K::pos, VK::pack_vararg}}, 9,
                    "variadic convention not specified"},
        PogListCase{"KwVarargIsNoPack", {{K::kw, VK::kw_vararg}}, 5,
                    "pack convention specified without pack"},
        PogListCase{"PackWithUnknownDefault",
                    {{K::pos, VK::pack_vararg, Pog::UnknownDefault}}, 0,
                    nullptr},
        PogListCase{"PackWithOtherDefault",
                    {{K::pos, VK::pack_vararg, Pog::OtherDefault}}, 0,
                    "default value of variadic pack must be UnknownAttr"},
        PogListCase{"PosVarargWithOtherDefault",
                    {{K::pos, VK::pos_vararg, Pog::OtherDefault}}, 0,
                    "default value of variadic must be UnknownAttr"}),
    [](const ::testing::TestParamInfo<PogListCase> &info) {
      // Googletest accepts only unique names made of letters, digits and underscores here, so a
      // new row needs such a name.
      return info.param.name;
    });

TEST(ZADOSignature, CountsOfPassingKinds) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  // The names are left empty because the counts depend on the passing kinds alone.
  auto list = [&](std::vector<PassingKind> kinds) {
    SmallVector<PogMetadataAttr> pogs;
    for (PassingKind kind : kinds)
      pogs.push_back(PogMetadataAttr::get(&context, StringAttr::get(&context, ""),
                                          kind, VariadicKind::not_vararg, {}, {}));
    return PogListAttr::get(&context, pogs, {}, 9);
  };
  auto positional =
      list({K::inferred, K::pos, K::pos_or_kw, K::kw, K::pos_or_kw});
  // The inferred entry is passed over, pos and pos_or_kw are counted, and kw ends the count. The
  // pos_or_kw behind it is left out, which gives 2 and not 3.
  EXPECT_EQ(positional.getNumPositional(), 2u);
  EXPECT_EQ(positional.getNumInferred(), 1u);
  // Only an unbroken run of implicit entries counts. The kw splits the two, so the answer is 1,
  // while the same two side by side give 2.
  EXPECT_EQ(list({K::implicit, K::kw, K::implicit}).getNumImplicit(), 1u);
  EXPECT_EQ(list({K::implicit, K::implicit}).getNumImplicit(), 2u);
  EXPECT_EQ(list({}).getNumPositional(), 0u);
  EXPECT_EQ(list({}).getNumInferred(), 0u);
  EXPECT_EQ(list({}).getNumImplicit(), 0u);
}

TEST(ZADOSignature, DisplayNamesAndSourceKeywords) {
  // The text from the backtick on goes first, leaving "a.b.c", and only then does the flag cut up
  // to the last dot, leaving "c". In the opposite order the dot inside the suffix would win and
  // the result would be "x".
  EXPECT_EQ(getDisplayName("a.b.c`suffix.x", true), "c");
  EXPECT_EQ(getDisplayName("a.b.c`suffix.x", false), "a.b.c");
  EXPECT_EQ(getDisplayName("plain", true), "plain");
  EXPECT_EQ(getDisplayName("", true), "");
  // Indexed by convention code, so the position of an entry matters. Neighbouring codes may share
  // a keyword, as 0 and 1 do with "read", and the keyword therefore cannot be mapped back to a
  // single code.
  const char *expected[] = {"read", "read", "var", "var", "deinit",
                            "mut",  "ref",  "ref", "out", "out"};
  for (uint32_t code = 0; code != 10; ++code)
    EXPECT_STREQ(getConventionSourceKeyword(code), expected[code]);
  // The first code past the table gives an empty string and not a null pointer; this comparison
  // tells the two apart.
  EXPECT_STREQ(getConventionSourceKeyword(10), "");
}

} // namespace
