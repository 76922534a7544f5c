//===- OriginsTest.cpp - The origin algebra -------------------------------===//
//
// Origins are only built through normalising builders, so that equal origin
// expressions are one attribute; these tests pin the normal forms.
//
//===----------------------------------------------------------------------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOrigins.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

class LITOriginsTest : public zelk_test::LITTestBase {
protected:
  OriginType origin(bool isMutable) {
    return OriginType::get(&context, isMutable);
  }
  TypedAttr ref(uint64_t index, bool isMutable = true) {
    return ImplicitOriginRefAttr::get(&context, 0, index, origin(isMutable));
  }
  TypedAttr named(StringRef name, bool isMutable = true) {
    return ParamDeclRefAttr::getFromString(name, origin(isMutable));
  }
  TypedAttr any(bool isMutable = true) {
    return AnyOriginAttr::get(origin(isMutable));
  }
  StringAttr field(StringRef name) { return StringAttr::get(&context, name); }
};

TEST_F(LITOriginsTest, UnionsAreFlatOrderedAndWithoutRepeats) {
  TypedAttr a = ref(0), b = ref(1), c = ref(2);
  TypedAttr inner = OriginUnionAttr::getNormalized({c, a}, origin(true));
  TypedAttr u = OriginUnionAttr::getNormalized({b, inner, a}, origin(true));
  auto unionAttr = dyn_cast<OriginUnionAttr>(u);
  ASSERT_TRUE(unionAttr);
  EXPECT_EQ(unionAttr.getOperands(), ArrayRef<TypedAttr>({a, b, c}));
  // The same members in another order are the same union.
  EXPECT_EQ(OriginUnionAttr::getNormalized({c, b, a}, origin(true)), u);
  // One member stands for itself; an any-origin absorbs the union.
  EXPECT_EQ(OriginUnionAttr::getNormalized({a, a}, origin(true)), a);
  EXPECT_EQ(OriginUnionAttr::getNormalized({a, any(), b}, origin(true)), any());
  // The empty union stays a union.
  EXPECT_TRUE(isa<OriginUnionAttr>(
      OriginUnionAttr::getNormalized({}, origin(true))));
}

TEST_F(LITOriginsTest, UnionOfMixedMutabilityIsImmutable) {
  TypedAttr u = OriginUnionAttr::get(&context, {ref(0, true), ref(1, false)});
  auto unionAttr = dyn_cast<OriginUnionAttr>(u);
  ASSERT_TRUE(unionAttr);
  EXPECT_TRUE(originHasMutability(u, false));
  for (TypedAttr operand : unionAttr.getOperands())
    EXPECT_TRUE(originHasMutability(operand, false)) << str(operand);
}

TEST_F(LITOriginsTest, MutabilityCastsCollapse) {
  TypedAttr a = ref(0, true);
  TypedAttr imm = castOriginToMutability(a, false);
  EXPECT_TRUE(isa<OriginMutCastAttr>(imm));
  // Casting back gives the operand, casting to its own mutability nothing.
  EXPECT_EQ(castOriginToMutability(imm, true), a);
  EXPECT_EQ(castOriginToMutability(a, true), a);
  // The any-origin and unions take the cast inside.
  EXPECT_EQ(castOriginToMutability(any(true), false), any(false));
  TypedAttr u = OriginUnionAttr::getNormalized({ref(0), ref(1)}, origin(true));
  auto cast = dyn_cast<OriginUnionAttr>(castOriginToMutability(u, false));
  ASSERT_TRUE(cast);
  EXPECT_TRUE(llvm::all_of(cast.getOperands(), [](TypedAttr operand) {
    return isa<OriginMutCastAttr>(operand);
  }));
}

TEST_F(LITOriginsTest, FieldsAndIndirectionsDistribute) {
  TypedAttr a = ref(0), b = ref(1);
  EXPECT_EQ(getFieldOrigin(any(), field("f")), any());
  EXPECT_EQ(getIndirectOrigin(any()), any());
  TypedAttr u = OriginUnionAttr::getNormalized({a, b}, origin(true));
  EXPECT_EQ(getFieldOrigin(u, field("f")),
            OriginUnionAttr::getNormalized(
                {getFieldOrigin(a, field("f")), getFieldOrigin(b, field("f"))},
                origin(true)));
  // A field of a cast origin is the cast of the field.
  TypedAttr imm = castOriginToMutability(a, false);
  EXPECT_EQ(getFieldOrigin(imm, field("f")),
            castOriginToMutability(getFieldOrigin(a, field("f")), false));
  EXPECT_EQ(stripOriginCasts(getFieldOrigin(imm, field("f"))),
            getFieldOrigin(a, field("f")));
}

TEST_F(LITOriginsTest, EqualityFoldsWhereDecided) {
  TypedAttr a = ref(0), b = ref(1), n = named("n");
  EXPECT_EQ(OriginEqAttr::get(a, a), BoolAttr::get(&context, true));
  EXPECT_EQ(OriginEqAttr::get(a, b), BoolAttr::get(&context, false));
  EXPECT_TRUE(isa<OriginEqAttr>(OriginEqAttr::get(a, n)));
  EXPECT_EQ(OriginEqAttr::get(a, n).getType(), IntegerType::get(&context, 1));
}

TEST_F(LITOriginsTest, SetsSpliceUnionsAndDropRepeats) {
  TypedAttr a = ref(0, true), b = ref(1, false);
  TypedAttr u = OriginUnionAttr::getNormalized({ref(2), ref(3)}, origin(true));
  auto set = dyn_cast<OriginSetAttr>(OriginSetAttr::get(&context, {a, u, b, a}));
  ASSERT_TRUE(set);
  // The members of the union, each once, in an order of their own.
  EXPECT_EQ(set.getOperands().size(), 4u);
  EXPECT_EQ(OriginSetAttr::get(&context, {ref(3), b, a, ref(2), b}), set);
  // One mutability cast is dropped from each member.
  EXPECT_EQ(OriginSetAttr::get(&context, {castOriginToMutability(a, false)}),
            OriginSetAttr::get(&context, {a}));
  // The union of a constant set is the union of its members.
  EXPECT_EQ(OriginSetUnionAttr::getNormalized(
                OriginSetAttr::get(&context, {ref(2), ref(3)}), origin(true)),
            u);
  // A set of the union of one symbolic set is that set.
  TypedAttr symbolic = ParamDeclRefAttr::getFromString(
      "s", OriginSetType::get(&context));
  EXPECT_EQ(OriginSetAttr::get(
                &context, {OriginSetUnionAttr::getNormalized(symbolic,
                                                             origin(true))}),
            symbolic);
}

} // namespace

namespace {

class LITReachableOriginsTest : public LITOriginsTest {
protected:
  Type refTo(TypedAttr origin) {
    return RefType::get(IntegerType::get(&context, 32), origin, {});
  }
  SmallVector<TypedAttr, 3> reach(ArrayRef<Type> types,
                                  ArrayRef<TypedAttr> attrs = {}) {
    return collectReachableAttrs(excluded, types, attrs);
  }
  llvm::DenseSet<const void *> excluded;
};

TEST_F(LITReachableOriginsTest, WhatAValueHolds) {
  TypedAttr a = named("a"), b = named("b");
  // A union gives its members, a cast union its members cast alike.
  EXPECT_EQ(reach({refTo(OriginUnionAttr::getNormalized({a, b}, origin(true)))}),
            (SmallVector<TypedAttr, 3>{a, b}));
  TypedAttr castUnion = castOriginToMutability(
      OriginUnionAttr::getNormalized({a, b}, origin(true)), false);
  EXPECT_EQ(reach({refTo(castUnion)}),
            (SmallVector<TypedAttr, 3>{castOriginToMutability(a, false),
                                       castOriginToMutability(b, false)}));
  // A function value holds its captures, not the origins its signature
  // mentions.
  Type function = type("!zado.generator<!lit.generator<[1]:{mut c}:(\"x\": "
                       "!lit.ref<i32, mut d> read_mem, \"y\": !lit.ref<i32, "
                       "mut *[0,0]> read_mem) -> i32>>");
  EXPECT_EQ(reach({function}), (SmallVector<TypedAttr, 3>{named("c")}));
  // Implicit origins of a signature are the callee's own.
  EXPECT_TRUE(reach({refTo(ref(0))}).empty());
  // An unevaluated call holds what its result holds.
  auto callee = SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "g"), {},
      type<FuncTypeGeneratorType>(
          "!zado.generator<!lit.generator<(\"x\": !lit.ref<i32, mut e> "
           "read_mem) -> !lit.ref<i32, mut f>>>"));
  TypedAttr operand = ParamDeclRefAttr::getFromString("p", refTo(named("e")));
  TypedAttr apply = ParamOperatorAttr::getWithType(
      POC::apply, {callee, operand}, refTo(named("f")));
  EXPECT_EQ(reach({}, {apply}), (SmallVector<TypedAttr, 3>{named("f")}));
  // A name reaches nothing, unless a string is typed as an origin.
  TypedAttr plain = StringAttr::get(&context, "g");
  EXPECT_TRUE(reach({}, {plain}).empty());
  EXPECT_TRUE(reach({}, {callee}).empty());
  TypedAttr typedString = StringAttr::get("h", origin(true));
  EXPECT_EQ(reach({}, {typedString}), (SmallVector<TypedAttr, 3>{typedString}));
}

TEST_F(LITReachableOriginsTest, TheExclusionSetIsKeptAcrossCalls) {
  Type empty = IntegerType::get(&context, 64);
  Type full = refTo(named("a"));
  EXPECT_TRUE(reach({empty}).empty());
  EXPECT_TRUE(excluded.contains(empty.getAsOpaquePointer()));
  EXPECT_EQ(reach({full, empty}), reach({full}));
  EXPECT_FALSE(excluded.contains(full.getAsOpaquePointer()));
  // A lone element asked again gets the same answer, whether it reached
  // nothing (the signature's own origins only) or an origin.
  Type implicitOnly = refTo(ref(0));
  for (int ask = 0; ask < 2; ++ask) {
    EXPECT_TRUE(reach({implicitOnly}).empty());
    EXPECT_EQ(reach({full}), (SmallVector<TypedAttr, 3>{named("a")}));
    EXPECT_EQ(reach({}, {named("a")}), (SmallVector<TypedAttr, 3>{named("a")}));
  }
  // Nor does an element found in a group of two stand for the group.
  EXPECT_EQ(reach({implicitOnly, full}), (SmallVector<TypedAttr, 3>{named("a")}));
}

} // namespace
