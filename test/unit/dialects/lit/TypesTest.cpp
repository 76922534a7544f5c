//===- TypesTest.cpp - Builders and queries of lit types ------------------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITSyntax.h"
#include "ZADO/dialects/lit/LITTypeParams.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Builds lit types through their C++ builders, parses the expected ones from text and compares the
// two. Types are uniqued in the fixture's context, so equality holds exactly when both sides have
// the same parts. The tests share no state beyond that context and can run in any order.
// Predicates with many cases run over tables, and a failing row prints its type or symbol.
class LITTypesTest : public zelk_test::LITTestBase {};

TEST_F(LITTypesTest, ReferencesDefaultToAddressSpaceZero) {
  TypedAttr origin = attr("#lit.any.origin : !lit.origin<true>");
  Type i32 = IntegerType::get(&context, 32);
  // A null address space stands for the default one, and the result is the same type as one built
  // with an explicit 0.
  RefType implicit = RefType::get(i32, origin, TypedAttr());
  EXPECT_EQ(implicit, RefType::getWithAddressSpace(i32, origin, 0));
  EXPECT_TRUE(implicit.isInDefaultAddressSpace());
  EXPECT_FALSE(RefType::getWithAddressSpace(i32, origin, 1)
                   .isInDefaultAddressSpace());
  // The three kinds in turn: 0 for the origin typed `!lit.origin<true>`, 1 once mutability is set
  // to false, and 2 when it is the parameter `m` and so not known yet.
  EXPECT_EQ(implicit.getMutabilityKind(), 0u);
  EXPECT_EQ(implicit.withMutability(false).getMutabilityKind(), 1u);
  EXPECT_EQ(type<RefType>("!lit.ref<i32, mut=m, *[0,0]>").getMutabilityKind(),
            2u);
}

TEST_F(LITTypesTest, StructsRememberTheirDesugaredForm) {
  // The parameter is i32 spelled through a sugar attribute, while `plain` below spells i32
  // directly.
  auto sugared = type<LIT::StructType>(
      "!lit.struct<@S<:!zado.type #zado<sugar alias, !zado.type, T, i32>>>");
  auto plain = type<LIT::StructType>("!lit.struct<@S<:!zado.type i32>>");
  // Sugar is part of a type's identity, so a plain comparison tells the two apart. Code that wants
  // them equal has to compare the desugared forms.
  EXPECT_NE(sugared, plain);
  EXPECT_EQ(sugared.getCanonical(), plain);
  // A type without sugar reports no canonical form rather than itself, so the result needs a null
  // check before use.
  EXPECT_FALSE(plain.getCanonical());
  EXPECT_EQ(sugared.getDesugaredType(), plain);
}

TEST_F(LITTypesTest, TraitConstraintsStayCanonical) {
  SymbolRefAttr a = SymbolRefAttr::get(&context, "A"),
                b = SymbolRefAttr::get(&context, "B");
  // The condition is a scalar constant, 1 or 0, so the builder can decide it at once.
  auto constant = [&](bool value) {
    return ConstraintAttr::get(
        &context, SIMDAttr::getScalar(&context, value ? 1 : 0),
        UnknownLoc::get(&context));
  };
  // A false constraint drops its trait; only true ones leave no constraints.
  EXPECT_EQ(TraitType::getWithConstraints(&context, {a, b},
                                          {constant(false), constant(true)}),
            TraitType::get(&context, {b}, {}));
  // Taken from parsed text because its condition is the parameter `x`, which can be neither
  // dropped as false nor removed as true.
  ConstraintAttr symbolic =
      type<TraitType>("!lit.trait<@A where #zado.constraint<x, loc(unknown)>>")
          .getConstraints()
          .front();
  // The second trait is given an empty constraint. Because the first one must be kept, the gap is
  // filled with a true constraint, so the list still has one entry per trait.
  TraitType mixed =
      TraitType::getWithConstraints(&context, {a, b}, {symbolic, {}});
  EXPECT_EQ(mixed.getConstraints(),
            ArrayRef<ConstraintAttr>({symbolic, getTrueConstraint(&context)}));
}

TEST_F(LITTypesTest, SignatureCountsMustAgree) {
  std::string message;
  // Keeps the last message and stops it from reaching other handlers.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  // Two parameter types are set against a parameter list that describes one, "T".
  Type types[] = {TypeType::get(&context), TypeType::get(&context)};
  PogListAttr one = type<TypeSignatureType>("!lit.type_signature<\"T\": !zado.type>")
                        .getParamListAttrs();
  // The checked builder reports through the callback and returns null, where plain `get` would
  // assert on the same input.
  EXPECT_FALSE(TypeSignatureType::getChecked(
      [&] { return emitError(UnknownLoc::get(&context)); }, &context,
      ArrayRef<Type>(types), one));
  EXPECT_EQ(message,
            "number of parameters doesn't match number of input parameter types");
  EXPECT_TRUE(TypeSignatureType::getEmpty(&context).isEmpty());
}

TEST_F(LITTypesTest, OnlyTheEmptySignatureIsEmpty) {
  // isEmpty compares the parameters in place of uniquing the empty
  // signature: each part that differs must still tell them apart.
  auto withConvention = [&](uint32_t convention) {
    // Has no parameters and no constraints, so the convention alone decides the answer.
    return TypeSignatureType::get(&context, {},
                                  PogListAttr::get(&context, {}, {},
                                                   convention));
  };
  EXPECT_TRUE(withConvention(PogListAttr::getEmptyListConvention()).isEmpty());
  EXPECT_FALSE(withConvention(0).isEmpty());
  EXPECT_FALSE(type<TypeSignatureType>("!lit.type_signature<\"T\": !zado.type>")
                   .isEmpty());
  // No parameters and the empty list's convention, so the single constraint is the one difference,
  // even though it is trivially true.
  PogListAttr constrained = PogListAttr::get(
      &context, {}, {getTrueConstraint(&context)},
      PogListAttr::getEmptyListConvention());
  EXPECT_FALSE(TypeSignatureType::get(&context, {}, constrained).isEmpty());
}

TEST_F(LITTypesTest, MetaTypesOfTypeValues) {
  // The signature describes the two unbound parameters, not all three: "a" is the first `?` and
  // "b" the last.
  auto s = type<LIT::StructType>(
      "!lit.struct<@S<?, 1, ?>, <\"a\": index, \"b\": index>>");
  MetaType meta = MetaType::get(s);
  // One level up exists for the meta type of a struct. For the meta type of a meta type the answer
  // is null, so callers must test it.
  EXPECT_EQ(meta.getTypeOfTypeValue(), MetaType::get(meta));
  EXPECT_FALSE(MetaType::get(meta).getTypeOfTypeValue());
  // Unbound values take the given ones in order; extra ones are unused.
  TypedAttr values[] = {attr("2 : index"), attr("3 : index"),
                        attr("4 : index")};
  // 2 fills the first `?`, the bound 1 stays, 3 fills the last `?` and 4 is left over. The bound
  // type no longer carries a signature.
  EXPECT_EQ(meta.bindStructUnboundParams(values),
            MetaType::get(type<LIT::StructType>("!lit.struct<@S<2, 1, 3>>")));
  // Values that do not fit the signature bind nothing.
  EXPECT_FALSE(MetaType::get(type<LIT::StructType>("!lit.struct<@S<?>>"))
                   .bindStructUnboundParams({attr("2 : index")}));
  // These three queries look through both meta levels down to the struct.
  EXPECT_EQ(MetaType::get(meta).getNestedStructSymbol(), s.getSymbol());
  EXPECT_EQ(MetaType::get(meta).getNestedStructParams(), s.getParams());
  EXPECT_EQ(MetaType::get(meta).getNestedStructSignature(), s.getSignature());
  // Nothing to bind: an equal meta type.
  MetaType closed =
      MetaType::get(type<LIT::StructType>("!lit.struct<@S<2, 1, 3>>"));
  EXPECT_EQ(closed.bindStructUnboundParams({}), closed);
}

TEST_F(LITTypesTest, WhichParametersAndExpressionsHoldTypes) {
  // A parameter expression of each kind, wrapped as `!zado.param`.
  auto paramOf = [&](std::string kind) {
    // Returned as text so that built and handwritten types can sit in one table; the loop parses
    // both the same way.
    return str(ParamType::get(
        &context, attr(("#zado.param.index.ref<0, 0> : " + kind).c_str())));
  };
  const std::string structMeta = "!lit.meta<!lit.struct<@S>>",
                    literal = "!zado.generator<<>!zado.func.literal<:!zado.func<"
                              "(i32) -> i32> #zado.func.symbol<@f> : "
                              "!zado.func<(i32) -> i32>>>";
  struct Case {
    std::string type;
    // `holdsType` is the expected answer for the type itself, `namesType` the one for a value of
    // that type. `!zado.type` gives true and false: a parameter of it holds a type, but an unbound
    // value of it does not count as a type expression. Wrapping can shift the answers:
    // `!lit.anytrait<<@A>>` gives true and false on its own but true and true behind a parameter.
    bool holdsType, namesType;
  } cases[] = {
      {"!zado.non_struct_type", true, true},
      {"!zado.type", true, false},
      {structMeta, true, true},
      {"!lit.meta<" + structMeta + ">", true, false},
      {"!lit.trait<@A>", true, true},
      {"!lit.anytrait<<@A>>", true, false},
      {"!lit.meta<" + literal + ">", true, true},
      {"!lit.meta<!lit.meta<" + literal + ">>", true, false},
      {"!lit.struct<@S>", false, false},
      {"i32", false, false},
      // Generators answer for their result, but never name a type.
      {"!zado.generator<<>!lit.trait<@A>>", true, false},
      {"!zado.generator<<>!lit.struct<@S>>", false, false},
      // Behind a parameter only some kinds count, and not the same for both.
      {paramOf("!lit.trait<@A>"), false, false},
      {paramOf("!lit.anytrait<<@A>>"), true, true},
      {paramOf(structMeta), true, false},
      {paramOf("!lit.meta<" + structMeta + ">"), false, true},
      {paramOf("!lit.meta<!lit.meta<" + literal + ">>"), false, true},
  };
  for (const Case &c : cases) {
    Type t = type(c.type);
    EXPECT_EQ(isTypeParamType(t), c.holdsType) << c.type;
    // An unbound value carries nothing but its type, so the type alone decides the answer.
    EXPECT_EQ(isTypeExpression(attr(("#zado.unbound : " + c.type).c_str())),
              c.namesType)
        << c.type;
  }
  // An empty list with element type i32 counts, although the table above shows that i32 itself
  // holds no type.
  EXPECT_TRUE(isTypeParamList(attr("#zado.param_list<> : "
                                   "!zado.param_list<i32>")));
  EXPECT_TRUE(isTypeParamList(attr("#zado.param_list<#zado.type<i32> : "
                                   "!zado.type> : !zado.param_list<!zado.type>")));
  EXPECT_FALSE(isTypeParamList(
      attr("#zado.param_list<1, 2> : !zado.param_list<index>")));
  // An attribute that is no list at all gets a plain false.
  EXPECT_FALSE(isTypeParamList(attr("1 : index")));
}

TEST_F(LITTypesTest, AliasStems) {
  struct Case {
    const char *symbol;
    // An empty optional means that the symbol gives no stem. The part after the underscore is
    // taken when there is one, so `Foo_Bar` gives `Bar`. A name without one serves whole when
    // nested, as in `@M::@Foo`, but gives nothing at the root, as in `@Foo`.
    std::optional<StringRef> stem;
  } cases[] = {
      {"@M::@Foo_Bar", StringRef("Bar")}, {"@M::@__init__", std::nullopt},
      {"@M::@Foo", StringRef("Foo")},     {"@Foo", std::nullopt},
      {"@Foo_Bar", StringRef("Bar")},     {"@M::@Foo2", StringRef("Foo2")},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getAliasStem(attr<SymbolRefAttr>(c.symbol)), c.stem) << c.symbol;
}

} // namespace
