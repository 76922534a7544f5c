//===- SugarTest.cpp - Looking through the written form of values ---------===//

#include "ZADO/dialects/zado/ZADOSugar.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOSugarTest : public ::testing::Test {
protected:
  ZADOSugarTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  // A reference to a parameter is symbolic, so it serves as a leaf that does not fold to a
  // constant. A null type stands for index.
  TypedAttr ref(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type ? type : index());
  }
  // The return type is TypedAttr and not SugarAttr because the builder may drop the sugar and hand
  // back the expanded value itself. Callers test with isa or dyn_cast before they use the result
  // as sugar.
  TypedAttr sugar(SugarKind kind, TypedAttr written, TypedAttr expanded) {
    return SugarAttr::get(kind, StringAttr(), written, expanded);
  }

  MLIRContext context;
};

TEST_F(ZADOSugarTest, BuilderKeepsThePlainValueAtTheWrittenType) {
  // Builtin sugar over a plain reference or integer is no sugar at all;
  // alias sugar over the same is kept.
  TypedAttr seven = IntegerAttr::get(index(), 7);
  // Attributes are uniqued, so equality here means the very same attribute came back, with no
  // wrapper around it.
  EXPECT_EQ(sugar(SugarKind::aibuiltin, ref("S"), seven), seven);
  EXPECT_TRUE(isa<SugarAttr>(sugar(SugarKind::alias, ref("S"), seven)));

  // Preserved sugar stores its value rebound to the written form's type;
  // alias sugar stores the value as given.
  auto scalarIndex = SIMDType::getForDType(&context, 1, DTypeCodes::Index);
  // The written form has a SIMD type and the value has type index. The difference matters, since
  // it is what the rebind has to bridge.
  TypedAttr written = ref("W", scalarIndex);
  TypedAttr value = ref("V");
  auto preserved = dyn_cast<SugarAttr>(sugar(SugarKind::preserved, written, value));
  ASSERT_TRUE(preserved);
  auto rebind = dyn_cast<ParamOperatorAttr>(preserved.getExpanded());
  ASSERT_TRUE(rebind);
  EXPECT_EQ(rebind.getOpcode(), POC::rebind);
  EXPECT_EQ(rebind.getType(), scalarIndex);
  // Desugaring looks through the rebind as well, so the result has the value's own index type and
  // not the SIMD type of the written form.
  EXPECT_EQ(preserved.getDesugared(), value);
  auto alias = dyn_cast<SugarAttr>(sugar(SugarKind::alias, written, value));
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias.getExpanded(), value);
}

/// Strings here show aliases already, and nothing beyond.
struct StringShowsAliases
    : public SugaredTypeInterface::ExternalModel<StringShowsAliases,
                                                  StringType> {
  // The value is ignored, so every string gives the same answer. The kind travels as a plain
  // unsigned number, hence the conversion.
  std::optional<unsigned> getShownSugarKind(Type, TypedAttr) const {
    return unsigned(SugarKind::alias);
  }
};

TEST_F(ZADOSugarTest, NoSugarWhereTheTypeAlreadyShowsIt) {
  // The model is attached to the string type of this context only, so other tests keep strings
  // without it. It has to be in place before any sugar is built, because the builder decides at
  // that moment whether to keep the wrapper.
  StringType::attachInterface<StringShowsAliases>(context);
  TypedAttr text = StringAttr::get("x", StringType::get(&context));
  TypedAttr written = ref("W", StringType::get(&context));
  EXPECT_EQ(sugar(SugarKind::alias, written, text), text);
  EXPECT_EQ(sugar(SugarKind::preserved, written, text), text);
  // A type that shows nothing keeps the sugar.
  TypedAttr number = ref("N");
  // The reference N has type index, for which nothing was attached, so the same alias kind that
  // vanished over a string survives here.
  EXPECT_TRUE(isa<SugarAttr>(sugar(SugarKind::alias, ref("A"), number)));
}

// Builds two layers, alias A over preserved P over the plain reference V, and peels them in both
// modes.
TEST_F(ZADOSugarTest, StripSugar) {
  TypedAttr value = ref("V");
  TypedAttr preserved = sugar(SugarKind::preserved, ref("P"), value);
  TypedAttr alias = sugar(SugarKind::alias, ref("A"), preserved);
  ASSERT_TRUE(isa<SugarAttr>(preserved));
  ASSERT_TRUE(isa<SugarAttr>(alias));
  // With aliasesOnly set, stripping stops at the first layer that is not an alias: A over P over V
  // gives P over V. Without it both layers go and V is left. A null input gives a null result.
  struct Case {
    const char *what;
    TypedAttr input;
    bool aliasesOnly;
    TypedAttr expected;
  } cases[] = {
      {"alias over preserved, aliases only", alias, true, preserved},
      {"alias over preserved, all", alias, false, value},
      {"preserved, aliases only", preserved, true, preserved},
      {"plain value", value, true, value},
      {"null", TypedAttr(), false, TypedAttr()},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(stripSugarAttr(c.input, c.aliasesOnly), c.expected) << c.what;
    // The variant that accepts any attribute has to agree with the typed one on every row,
    // including the null one, so both are checked against the same expectation.
    EXPECT_EQ(stripSugarIfParameterAttr(c.input, c.aliasesOnly),
              Attribute(c.expected))
        << c.what;
  }
  Attribute untyped = StringAttr::get(&context, "x");
  EXPECT_EQ(stripSugarIfParameterAttr(untyped, false), untyped);
  EXPECT_TRUE(isSameAttrIgnoringSugar(alias, value));
  // The written form P is not what the value means. Once the sugar is gone V is compared with P,
  // and they differ.
  EXPECT_FALSE(isSameAttrIgnoringSugar(alias, ref("P")));
}

TEST_F(ZADOSugarTest, ParamTypes) {
  Type typeType = TypeType::get(&context);
  Type i32 = IntegerType::get(&context, 32);
  TypedAttr typeValue = TypeParamAttr::get(&context, i32, i32, typeType);
  TypedAttr inner = sugar(SugarKind::alias, ref("T", typeType), typeValue);
  // Built with get, which leaves the alias inside the type. That is what makes it a sugared
  // parameter type.
  Type once = ParamType::get(&context, inner);
  ASSERT_TRUE(isa<SugarAttr>(inner));
  EXPECT_TRUE(isSugaredParamType(once));
  EXPECT_FALSE(isSugaredParamType(i32));
  // The reference result: the type that the bare type value gives when no alias was ever involved.
  Type plain = ParamType::getFromParam(typeValue);
  EXPECT_EQ(stripSugarFromParamType(once, false), plain);
  // U stands for T, which stands for i32. One call has to remove both layers and arrive at the
  // same plain type.
  TypedAttr outer = sugar(SugarKind::alias, ref("U", typeType), inner);
  EXPECT_EQ(stripSugarFromParamType(ParamType::get(&context, outer), false),
            plain);
  // A type that is no parameter type comes back unchanged, and so does a null type.
  EXPECT_EQ(stripSugarFromParamType(typeType, false), typeType);
  EXPECT_EQ(stripSugarFromParamType(Type(), false), Type());
}

TEST_F(ZADOSugarTest, AliasNames) {
  TypedAttr value = IntegerAttr::get(index(), 3);
  // The name is cut at the backtick and prefixed: "n`3" becomes "alias_n". With a leading backtick
  // nothing is left to name, so there is no alias. Preserved and member alias sugar give none
  // either.
  struct Case {
    const char *what;
    TypedAttr attr;
    const char *expected; // null: no alias
  } cases[] = {
      {"name with backtick", sugar(SugarKind::alias, ref("n`3"), value),
       "alias_n"},
      {"plain name", sugar(SugarKind::alias, ref("width"), value),
       "alias_width"},
      {"leading backtick", sugar(SugarKind::alias, ref("`x"), value), nullptr},
      {"preserved", sugar(SugarKind::preserved, ref("n"), value), nullptr},
      {"member alias",
       SugarAttr::get(SugarKind::member_alias, StringAttr::get(&context, "m"),
                      ref("n"), value),
       nullptr},
  };
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream os(text);
    auto attr = dyn_cast<SugarAttr>(c.attr);
    // The flag and the text must agree. When no alias is given the stream has to stay untouched,
    // which the comparison with the empty string checks.
    bool written = getSugarAliasName(attr, os);
    EXPECT_EQ(written, c.expected != nullptr) << c.what;
    EXPECT_EQ(text, c.expected ? c.expected : "") << c.what;
  }
}

TEST_F(ZADOSugarTest, BitcodeLibraries) {
  auto lib = [&](bool used, StringRef path) {
    return LLVMBitcodeLibAttr::get(&context, BoolAttr::get(&context, used),
                                   StringAttr::get(&context, path));
  };
  auto list = LLVMBitcodeLibArrayAttr::get(&context, {lib(true, "a.bc"),
                                                      lib(false, "b.bc")});
  // The output starts with a stale entry on purpose. The size of 2 checked below shows that the
  // call replaces the contents; appending would give 3.
  SmallVector<std::pair<bool, Attribute>> out = {{true, Attribute()}};
  LLVMBitcodeLibArrayAttr::getLibraries(list, out);
  // An assertion and not an expectation, because the lines below index the first two entries.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].first);
  EXPECT_EQ(out[0].second, StringAttr::get(&context, "a.bc"));
  EXPECT_FALSE(out[1].first);
  EXPECT_EQ(out[1].second, StringAttr::get(&context, "b.bc"));
}

} // namespace
