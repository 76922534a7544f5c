//===- AttrModelsTest.cpp - Parameter-value behaviour of zado attributes --===//
//
// Concreteness, dependence on parameters, the canonical order and struct
// field offsets, each over a table of cases.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Fixture whose helpers build the small values the tables below are made of: constants, references
// by name or by position, types that hold a value, lists, generators and additions. Values are of
// index type unless a helper is told otherwise, which keeps the tables short and makes differences
// between entries deliberate.
class ZADOAttrModelsTest : public ::testing::Test {
protected:
  ZADOAttrModelsTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  TypedAttr intValue(int64_t v) { return IntegerAttr::get(index(), v); }
  // A null `type`, the default, stands for index.
  TypedAttr declRef(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type ? type : index());
  }
  // `depth` counts scopes outwards from the reference, with 0 the innermost, and `position` picks
  // a parameter within that scope.
  TypedAttr indexRef(size_t depth, size_t position) {
    return ParamIndexRefAttr::get(&context, depth, position, index());
  }
  /// A type that holds `value`.
  Type typeOf(TypedAttr value) { return ParamType::get(&context, value); }
  ParamListType listOf(Type element) {
    return ParamListType::get(&context, element);
  }
  // The generator declares one index parameter and carries no metadata, so `indexRef(0, 0)` in the
  // body refers to its own parameter.
  TypedAttr generatorReturning(TypedAttr body) {
    return GeneratorAttr::get(&context, body, {index()}, {});
  }
  TypedAttr add(TypedAttr lhs, TypedAttr rhs) {
    return ParamOperatorAttr::get(&context, POC::add, {lhs, rhs}, index());
  }

  MLIRContext context;
};

// A value counts as concrete when neither it nor its type contains a reference: an unknown of
// index is concrete, one whose type holds `T` is not, and an empty list still fails through its
// element type. Operators, generators and size queries are not concrete even when built from
// constants. Attributes without the parameter interface, such as an array, answer false instead of
// failing.
TEST_F(ZADOAttrModelsTest, Concreteness) {
  struct Case {
    const char *what;
    Attribute value;
    bool concrete;
  } cases[] = {
      {"integer", intValue(3), true},
      {"unknown of index", UnknownAttr::get(&context, index()), true},
      {"unknown of a parameter type",
       UnknownAttr::get(&context, typeOf(declRef("T"))), false},
      {"unbound of index", UnboundAttr::get(&context, index()), true},
      {"none", NoneAttr::get(&context), true},
      {"reference by name", declRef("T"), false},
      {"uninitialised memory of index", ::V::UninitMemAttr::get(index()), true},
      {"uninitialised memory of a parameter type",
       ::V::UninitMemAttr::get(typeOf(declRef("T"))), false},
      {"array", ArrayAttr::get(&context, {}), false},
      {"reference by position", indexRef(0, 0), false},
      {"empty list", ParamListAttr::get(&context, {}, listOf(index())), true},
      {"list of constants",
       ParamListAttr::get(&context, {intValue(1), intValue(2)}, listOf(index())),
       true},
      {"list with a reference",
       ParamListAttr::get(&context, {intValue(1), indexRef(0, 0)},
                          listOf(index())),
       false},
      {"empty list of a parameter type",
       ParamListAttr::get(&context, {}, listOf(typeOf(declRef("T")))), false},
      {"dtype constant", DTypeConstantAttr::get(&context, V::DType(1)), true},
      {"operator", add(declRef("N"), intValue(1)), false},
      {"generator", generatorReturning(intValue(1)), false},
      {"size query",
       ParamListSizeAttr::get(&context,
                              ParamListAttr::get(&context, {}, listOf(index()))),
       false},
      // No parameter-value interface at all.
      {"comparison predicate", CmpPredicateAttr::get(&context, CmpPredicate::eq),
       false},
  };
  // The label is printed with a failure, and the loop goes on, so one run shows every entry that
  // is wrong.
  for (const Case &c : cases)
    EXPECT_EQ(isConcreteParameterValue(c.value), c.concrete) << c.what;
}

// By the expected results, a positional reference reaches outside when its depth is not less than
// the number of generators around it: depth 0 with none around is outside, depth 0 inside one is
// bound, depth 1 inside one is outside again. A size query makes the type dependent without any
// reference in it.
TEST_F(ZADOAttrModelsTest, DependenceOnParamsCountsScopes) {
  // A generator opens a scope: its own parameter (depth 0 inside it) does not
  // tie the type to anything outside, a reference one scope further out does.
  struct Case {
    const char *what;
    Type type;
    bool depends;
  } cases[] = {
      {"index", index(), false},
      {"reference by name", typeOf(declRef("T")), true},
      {"positional reference", typeOf(indexRef(0, 0)), true},
      {"generator's own parameter",
       typeOf(generatorReturning(indexRef(0, 0))), false},
      {"outer parameter inside a generator",
       typeOf(generatorReturning(indexRef(1, 0))), true},
      {"context-dependent value",
       typeOf(ParamListSizeAttr::get(
           &context, ParamListAttr::get(&context, {}, listOf(index())))),
       true},
      {"list of a parameter type", listOf(typeOf(declRef("T"))), true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(typeDependsOnParams(c.type), c.depends) << c.what;
}

// The order is strict, so an attribute is not less than itself. Different attributes may tie: two
// references with the same name but different types answer false both ways, so a false answer does
// not prove equality.
TEST_F(ZADOAttrModelsTest, CanonicalOrder) {
  auto dtype = [&](uint8_t code) {
    return DTypeConstantAttr::get(&context, V::DType(code));
  };
  // Serves as a type other than the default index, to show that the type of a reference does not
  // affect its place.
  Type i32 = IntegerType::get(&context, 32);
  struct Case {
    const char *what;
    Attribute lhs, rhs;
    // True when `lhs` comes strictly before `rhs`. Several entries set one criterion against
    // another: depth 0 with position 5 precedes depth 1 with position 0, and an `add` of `Z`
    // precedes a `mul` of `A`, because the keyword is compared ahead of the operands.
    bool less;
  } cases[] = {
      {"names byte-wise", declRef("T"), declRef("U"), true},
      {"names byte-wise, reversed", declRef("U"), declRef("T"), false},
      {"shorter name first", declRef("T"), declRef("TT"), true},
      {"names ignore types", declRef("T", i32), declRef("T"), false},
      {"names ignore types, reversed", declRef("T"), declRef("T", i32), false},
      {"depth before index", indexRef(0, 5), indexRef(1, 0), true},
      {"index within a depth", indexRef(1, 0), indexRef(1, 2), true},
      {"symbolic before concrete", declRef("T"), intValue(0), true},
      {"concrete after symbolic", intValue(0), declRef("T"), false},
      {"operator before reference", add(declRef("A"), declRef("B")),
       declRef("A"), true},
      {"dtype codes", dtype(1), dtype(2), true},
      {"kinds by name", dtype(1),
       ParamListAttr::get(&context, {}, listOf(index())), true},
      {"more operands first",
       ParamOperatorAttr::get(&context, POC::mul,
                              {declRef("X"), declRef("Y"), declRef("Z")},
                              index()),
       ParamOperatorAttr::get(&context, POC::mul, {declRef("X"), declRef("Y")},
                              index()),
       true},
      {"opcodes by keyword", add(declRef("Z"), declRef("Z")),
       ParamOperatorAttr::get(&context, POC::mul, {declRef("A"), declRef("A")},
                              index()),
       true},
      {"generators by body", generatorReturning(declRef("A")),
       generatorReturning(declRef("B")), true},
      {"same attribute", declRef("T"), declRef("T"), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(paramValueLess(c.lhs, c.rhs), c.less) << c.what;
}

// The two interfaces are independent of each other: the list has just the parameter one, the size
// query has both, and the struct test has just the contextual one. Code that needs both must ask
// for both.
TEST_F(ZADOAttrModelsTest, InterfacesFollowTheCatalogue) {
  TypedAttr list = ParamListAttr::get(&context, {}, listOf(index()));
  EXPECT_FALSE(isa<ParameterAttr>(CmpPredicateAttr::get(&context, CmpPredicate::eq)));
  EXPECT_TRUE(isa<ParameterAttr>(list));
  EXPECT_FALSE(isa<ContextuallyEvaluatedAttrInterface>(list));
  TypedAttr size = ParamListSizeAttr::get(&context, list);
  EXPECT_TRUE(isa<ParameterAttr>(size));
  EXPECT_TRUE(isa<ContextuallyEvaluatedAttrInterface>(size));
  TypedAttr isStruct = IsStructTypeAttr::get(
      &context, TypeParamAttr::get(&context, index(), index(), index()),
      IntegerType::get(&context, 1));
  EXPECT_TRUE(isa<ContextuallyEvaluatedAttrInterface>(isStruct));
  EXPECT_FALSE(isa<ParameterAttr>(isStruct));
}

// Checks which interfaces each kind carries, first through `isa` and then through the traits of
// its abstract attribute. The closure symbol is the plain case: it is typed but has none of the
// other four.
TEST_F(ZADOAttrModelsTest, InterfacesOfReferenceKinds) {
  auto symbol = FlatSymbolRefAttr::get(&context, "S");
  auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                FuncTypeFlags::None);
  IntegerType i1 = IntegerType::get(&context, 1);
  struct Case {
    const char *what;
    Attribute value;
    // The expected answers, in the order the loops below test them.
    bool param, contextual, declRef, scope;
  } cases[] = {
      {"struct generator reference",
       TypeGeneratorRefAttr::get(&context, symbol, {}, index()), true, true,
       true, false},
      {"function symbol", FuncSymbolAttr::get(&context, symbol, {}, funcType),
       true, false, true, false},
      {"closure symbol",
       ClosureSymbolAttr::get(
           &context, symbol, StringAttr::get(&context, "f"),
           ClosureMethodAttr::get(&context, ClosureMethod::call), {},
           cast<FuncTypeGeneratorType>(
               GeneratorType::get(&context, {}, funcType, {}))),
       false, false, false, false},
      {"C-ABI test",
       FnTypeIsCABIAttr::get(&context, generatorReturning(intValue(1)), i1),
       false, true, false, false},
      {"generator", generatorReturning(intValue(1)), true, false, false, true},
  };
  for (const Case &c : cases) {
    // Holds for every entry, whatever the four flags say.
    EXPECT_TRUE(isa<TypedAttr>(c.value)) << c.what;
    EXPECT_EQ(isa<ParameterAttr>(c.value), c.param) << c.what;
    EXPECT_EQ(isa<ContextuallyEvaluatedAttrInterface>(c.value), c.contextual)
        << c.what;
    EXPECT_EQ(isa<DeclRefAttrInterface>(c.value), c.declRef) << c.what;
    EXPECT_EQ(isa<ParameterScopeAttrInterface>(c.value), c.scope) << c.what;
  }
  // The trait query answers for exactly the traits of these interfaces.
  for (const Case &c : cases) {
    // `hasTrait` asks about the traits the attribute class was declared with, whereas `isa` looks
    // in the interface map. An interface attached from outside as an external model would satisfy
    // `isa` alone, so both are checked.
    const AbstractAttribute &kind = c.value.getAbstractAttribute();
    EXPECT_TRUE(kind.hasTrait<TypedAttr::Trait>()) << c.what;
    EXPECT_EQ(kind.hasTrait<ParameterAttr::Trait>(), c.param) << c.what;
    EXPECT_EQ(kind.hasTrait<ContextuallyEvaluatedAttrInterface::Trait>(),
              c.contextual)
        << c.what;
    EXPECT_EQ(kind.hasTrait<DeclRefAttrInterface::Trait>(), c.declRef)
        << c.what;
    EXPECT_EQ(kind.hasTrait<ParameterScopeAttrInterface::Trait>(), c.scope)
        << c.what;
  }
  // The counterexample: a kind with neither a type nor the parameter interface must be refused by
  // the same query.
  const AbstractAttribute &predicate =
      CmpPredicateAttr::get(&context, CmpPredicate::eq).getAbstractAttribute();
  EXPECT_FALSE(predicate.hasTrait<TypedAttr::Trait>());
  EXPECT_FALSE(predicate.hasTrait<ParameterAttr::Trait>());

  // A generator's scope declares its input parameters.
  auto scope = cast<ParameterScopeAttrInterface>(generatorReturning(intValue(1)));
  // The single index type is the one `generatorReturning` declares.
  EXPECT_EQ(scope.getScopeParamTypes(), ArrayRef<Type>(index()));
  // A generator without inputs still opens a scope; its list of parameter types is just empty.
  auto empty = cast<ParameterScopeAttrInterface>(
      GeneratorAttr::get(&context, intValue(1), {}, {}));
  EXPECT_TRUE(empty.getScopeParamTypes().empty());
}

TEST_F(ZADOAttrModelsTest, ImmediateSubElements) {
  // How many attributes and types each kind walks: nulls and plain data are
  // not visited, and a preserved value is not looked into at all.
  TypedAttr one = intValue(1);
  // Builds a reference to a named function with no arguments and no results, so the two symbols in
  // the table differ in name alone.
  auto symbolConstant = [&](StringRef name) -> TypedAttr {
    auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                  FuncTypeFlags::None);
    return SymbolConstantAttr::get(
        &context, FlatSymbolRefAttr::get(&context, name), {},
        cast<FuncTypeGeneratorType>(
            GeneratorType::get(&context, {}, funcType, {})));
  };
  Type i32 = IntegerType::get(&context, 32);
  struct Case {
    const char *what;
    Attribute value;
    // Expected visits. For the generator that is the body as one attribute and the two input
    // types, with the absent metadata skipped. For the SIMD constant it is the type alone, as its
    // lanes are plain data.
    size_t attrs, types;
  } cases[] = {
      {"preserved", PreservedAttr::get(&context, one), 0, 0},
      {"SIMD constant", SIMDAttr::getScalar(&context, 1), 0, 1},
      {"generator without metadata",
       GeneratorAttr::get(&context, one, {index(), i32}, {}), 1, 2},
      {"linkage name",
       LinkageNameAttr::get(&context, StringAttr::get(&context, "f"),
                            BoolAttr::get(&context, true)),
       2, 0},
      {"memory symbols without a third or a flag",
       MemSymbolTripleAttr::get(&context, symbolConstant("a"),
                                symbolConstant("b"), {}, {}),
       2, 0},
      {"string of a value without elide_type",
       ToStringDeferredAttr::get(&context, one, {}), 1, 0},
      {"list size",
       ParamListSizeAttr::get(&context, declRef("L", listOf(index()))), 1, 0},
      {"predicate", CmpPredicateAttr::get(&context, CmpPredicate::lt), 0, 0},
  };
  for (const Case &c : cases) {
    size_t attrs = 0, types = 0;
    // Visits one level and does not recurse, so the index type inside a walked integer constant is
    // not counted.
    c.value.walkImmediateSubElements([&](Attribute) { ++attrs; },
                                     [&](Type) { ++types; });
    EXPECT_EQ(attrs, c.attrs) << c.what;
    EXPECT_EQ(types, c.types) << c.what;
  }
  // Replacing the type of a SIMD constant keeps its lanes bit for bit.
  auto wide = SIMDType::getForDType(&context, 2, 0x8f); // si128
  // One lane has all 128 bits set and the other is a small number, so a copy that kept just the
  // low 64 bits would change the result.
  Attribute lanes = SIMDAttr::get(
      &context,
      {SIMDElementValue(llvm::APInt::getAllOnes(128), 0x8f),
       SIMDElementValue(llvm::APInt(128, 7), 0x8f)},
      wide);
  // Replacements are handed over in walk order and number: no attributes and one type, matching
  // the counts for a SIMD constant above. With the same type put back, uniquing must return the
  // same attribute.
  EXPECT_EQ(lanes.replaceImmediateSubElements({}, {wide}), lanes);

  // Replacing the sub-elements of a preserved value keeps it.
  Attribute preserved = PreservedAttr::get(&context, one);
  // The walk reports no sub-elements here, so the attribute offered as a replacement has no slot
  // to go into and 1 is not exchanged for 2.
  EXPECT_EQ(preserved.replaceImmediateSubElements({intValue(2)}, {}),
            preserved);
}

// An operator that cannot be simplified explains itself with an error. A bare reference is not
// concrete either, yet its diagnosis succeeds, so success here does not mean that a value is
// concrete.
TEST_F(ZADOAttrModelsTest, OnlyOperatorsDiagnose) {
  auto expr = cast<ParameterAttr>(Attribute(add(declRef("N"), intValue(1))));
  V::ErrorOrSuccess result = expr.diagnoseNonConcrete();
  ASSERT_TRUE(result.isError());
  // The expression as the parameter syntax writes it, not MLIR's form.
  EXPECT_EQ(result.getMessage().str(), "could not simplify operator add(N, 1)");
  auto ref = cast<ParameterAttr>(Attribute(declRef("N")));
  EXPECT_TRUE(ref.diagnoseNonConcrete().isSuccess());
}

// Walks the fields in order, rounding the running offset up to each field's alignment and then
// adding its size. For i8, i32, i8, i64 the first ends at 1, the second moves to 4 and ends at 8,
// the third sits at 8 and ends at 9, and the last moves to 16.
TEST_F(ZADOAttrModelsTest, StructFieldOffsets) {
  // Four fields with (alignment, allocation size) (1, 1), (4, 4), (1, 1),
  // (8, 8); i16 has no layout.
  Type i8 = IntegerType::get(&context, 8), i32 = IntegerType::get(&context, 32),
       i64 = IntegerType::get(&context, 64), i16 = IntegerType::get(&context, 16);
  // Serves as both the alignment and the size callback below, since the two are equal for these
  // integers: i32 gives 4. An empty answer means that the type has no layout.
  auto layout = [&](Type type) -> std::optional<uint64_t> {
    if (type == i16)
      return std::nullopt;
    return cast<IntegerType>(type).getWidth() / 8;
  };
  struct Case {
    const char *what;
    SmallVector<Type> fields;
    // Signed, so that -1 can be passed and refused; the number of fields itself is already out of
    // bounds.
    int64_t index;
    std::optional<uint64_t> offset;
    // Null when no error is expected. The wording depends on where the unknown field stands: one
    // before the target needs size and alignment, the target itself needs just its alignment, and
    // one after it is not consulted at all.
    const char *message;
  } cases[] = {
      {"first", {i8, i32, i8, i64}, 0, 0, nullptr},
      {"aligned up", {i8, i32, i8, i64}, 1, 4, nullptr},
      {"packed after", {i8, i32, i8, i64}, 2, 8, nullptr},
      {"aligned to 8", {i8, i32, i8, i64}, 3, 16, nullptr},
      {"past the end", {i8, i32, i8, i64}, 4, std::nullopt,
       "field index 4 is out of bounds for struct with 4 fields"},
      {"negative", {i8, i32, i8, i64}, -1, std::nullopt,
       "field index -1 is out of bounds for struct with 4 fields"},
      {"unknown layout before", {i16, i8}, 1, std::nullopt,
       "could not determine size or alignment for field type"},
      {"unknown layout at", {i8, i16}, 1, std::nullopt,
       "could not determine alignment for field type"},
      {"unknown layout after", {i8, i8, i16}, 1, 1, nullptr},
  };
  for (const Case &c : cases) {
    std::string reported;
    // Errors arrive through the last callback and the returned offset is then empty. The message
    // is copied to a string at once, because a `Twine` refers to temporaries that end with the
    // call.
    std::optional<uint64_t> offset = computeStructFieldOffset(
        c.fields, c.index, layout, layout,
        [&](const llvm::Twine &message) { reported = message.str(); });
    EXPECT_EQ(offset, c.offset) << c.what;
    // With no error the callback is not run and `reported` stays empty, so this also catches a
    // message sent alongside a valid offset.
    EXPECT_EQ(reported, c.message ? c.message : "") << c.what;
  }
}

} // namespace
