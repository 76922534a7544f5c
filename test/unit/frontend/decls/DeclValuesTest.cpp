//===- DeclValuesTest.cpp - Decorator callees and constraint propositions -===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/decls/DecoratorNames.h"
#include "ZADO/frontend/signatures/FunctionSymbolNames.h"

#include "mlir/IR/MLIRContext.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace V::ZADO;

namespace {

// These tests check three functions that turn compile-time values into names or normal forms: the
// base name of a decorator's callee, the and/or form of a short-circuit selection, and the symbol
// name of a function signature. No source is parsed and no session exists. The fixture's helpers
// build the attributes directly in one context, and since attributes are uniqued there, comparing
// a result with an expected one is a plain equality check.
class DeclValuesTest : public ::testing::Test {
protected:
  // MLIR can create a dialect's types and attributes only after the dialect is loaded in the
  // context.
  DeclValuesTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  // Refers to @m::@leaf as a function without arguments that returns `result`, or an index when
  // none is given.
  TypedAttr symbolConstant(StringRef leaf, Type result = {}) {
    auto funcType = FuncType::get(
        FunctionType::get(&context, {}, {result ? result : index()}), {},
        FuncTypeFlags::None);
    auto type = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType, {}));
    return SymbolConstantAttr::get(
        &context,
        SymbolRefAttr::get(&context, "m",
                           {FlatSymbolRefAttr::get(&context, leaf)}),
        {}, type);
  }
  // A named parameter and not a constant, so an operator over it stays symbolic.
  TypedAttr boolean(StringRef name) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 SIMDType::getScalarBool(&context));
  }

  MLIRContext context;
};

// The base name is the leaf of the symbol up to the first `(` or `[`: "q[T](x)" gives "q". A leaf
// that begins with a bracket gives an empty name, which differs from no name at all.
TEST_F(DeclValuesTest, CalleeBaseNames) {
  struct Case {
    StringRef leaf, base;
  } cases[] = {{"foo(x)", "foo"}, {"bar[3]", "bar"}, {"baz", "baz"},
               {"(x)", ""},       {"q[T](x)", "q"}};
  for (const Case &c : cases)
    EXPECT_EQ(getCalleeBaseName(symbolConstant(c.leaf)),
              std::optional<StringRef>(c.base))
        << c.leaf.str();
  // A call decorator names its callee; a plain value names nothing.
  TypedAttr four = IntegerAttr::get(index(), 4);
  // The callee is the first operand of the apply, and its leaf "d(x)" is cut down to "d".
  EXPECT_EQ(getCalleeBaseName(ParamOperatorAttr::get(
                &context, POC::apply, {symbolConstant("d(x)")}, index())),
            std::optional<StringRef>("d"));
  EXPECT_EQ(getCalleeBaseName(four), std::nullopt);
  // A null attribute is accepted and gives no name.
  EXPECT_EQ(getCalleeBaseName(TypedAttr()), std::nullopt);
}

// A selection reads as `a ? b : d`. With c ? x : c the false case yields c, which is false there,
// so the whole means x and c. With c ? c : y the true case yields c, so the whole means c or y.
TEST_F(DeclValuesTest, ShortCircuitSelectionsBecomeConnectives) {
  TypedAttr c = boolean("c"), x = boolean("x"), y = boolean("y");
  Type boolType = SIMDType::getScalarBool(&context);
  auto select = [&](TypedAttr a, TypedAttr b, TypedAttr d) {
    return ParamOperatorAttr::get(&context, POC::cond, {a, b, d}, boolType);
  };
  struct Case {
    TypedAttr input;
    TypedAttr expanded;
  } cases[] = {
      {select(c, x, c), ParamOperatorAttr::get(POC::and_, {x, c})},
      {select(c, c, y), ParamOperatorAttr::get(POC::or_, {c, y})},
      // Selections inside the operands are rewritten too.
      {select(c, select(x, y, x), c),
       ParamOperatorAttr::get(
           POC::and_, {normalizeConstraintProposition(select(x, y, x)), c})},
  };
  // The result is a sugar attribute that holds both forms. In the nested case the inner selection
  // keeps its own sugar as an operand of the outer `and`.
  for (const Case &test : cases) {
    auto sugar = llvm::dyn_cast<SugarAttr>(
        normalizeConstraintProposition(test.input));
    ASSERT_TRUE(sugar);
    // The written form stays what messages print.
    EXPECT_EQ(sugar.getSugared(), test.input);
    EXPECT_EQ(sugar.getExpanded(), test.expanded);
  }
  // Neither branch repeats the condition, so there is no connective to find and the attribute
  // comes back unchanged, without sugar.
  TypedAttr neither = select(c, x, y);
  EXPECT_EQ(normalizeConstraintProposition(neither), neither);
  EXPECT_EQ(normalizeConstraintProposition(x), x);
}

TEST_F(DeclValuesTest, FunctionSymbolNames) {
  Type i = index();
  auto pog = [&](StringRef name, PassingKind kind,
                 VariadicKind variadic = VariadicKind::not_vararg) {
    return PogMetadataAttr::get(&context, StringAttr::get(&context, name),
                                kind, variadic, {}, {});
  };
  // Builds a signature from its parts and returns its symbol name for `f`. Metadata and the
  // constraint list are attached only when given, so the simple cases also cover signatures
  // without them.
  auto name = [&](Type params, ArrayRef<Type> inputs,
                  ArrayRef<uint32_t> conventions,
                  ArrayRef<PogMetadataAttr> pogs = {},
                  ArrayRef<ConstraintAttr> body = {}) {
    FuncType function = FuncType::get(FunctionType::get(&context, inputs, {}),
                                      conventions, FuncTypeFlags::None);
    if (!pogs.empty())
      function = function.withMetadata(
          {}, PogListAttr::get(&context, pogs, {}, 0));
    SmallVector<Type> paramTypes;
    if (params)
      paramTypes.push_back(params);
    PogListAttr generatorList =
        body.empty() ? PogListAttr() : PogListAttr::get(&context, {}, body, 0);
    auto generator = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, paramTypes, function, generatorList));
    return buildFnSymbolName(StringAttr::get(&context, "f"), nullptr, generator)
        .getValue()
        .str();
  };
  using PK = PassingKind;
  EXPECT_EQ(name({}, {}, {}), "f()");
  // Read, owned, mut, owned in memory, ref; the result slot leaves nothing.
  Type p = PointerType::get(&context, i, IntegerAttr::get(i, 0), false);
  // The printed form of the pointer type is taken from the type itself, so the expectation depends
  // on the markers and not on that text.
  std::string ptr;
  llvm::raw_string_ostream(ptr) << p;
  // Six inputs give five entries: conventions 0 and 2 add no marker, 5 adds `&`, 3 adds `$`, 6
  // adds `%`, and the input with convention 8 is left out.
  EXPECT_EQ(name({}, {i, i, p, p, p, p}, {0, 2, 5, 3, 6, 8}),
            "f(index,index," + ptr + "&," + ptr + "$," + ptr + "%)");
  // Keyword arguments carry their names, positional ones do not.
  EXPECT_EQ(name({}, {i, i}, {0, 0}, {pog("a", PK::pos), pog("k", PK::kw)}),
            "f(index,k:index)");
  // A variadic argument is marked by a `*` after its type.
  EXPECT_EQ(name({}, {i}, {0},
                 {pog("rest", PK::pos, VariadicKind::pos_vararg)}),
            "f(index*)");
  EXPECT_EQ(name(i, {i}, {0}), "f[index](index)");
  // A constraint over a function keeps the name one identifier.
  Type boolType = SIMDType::getScalarBool(&context);
  // The callee's symbol would print with an `@`, and the last check makes sure none is left in the
  // name.
  TypedAttr call = ParamOperatorAttr::get(
      &context, POC::apply, {symbolConstant("g", boolType)}, boolType);
  std::string constrained = name(
      {}, {}, {}, {}, {ConstraintAttr::get(&context, call, UnknownLoc::get(&context))});
  // The constraint follows the argument list in braces.
  EXPECT_TRUE(StringRef(constrained).starts_with("f(){"));
  EXPECT_EQ(constrained.find('@'), std::string::npos);
}

} // namespace
