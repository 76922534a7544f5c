//===- FuncTypesTest.cpp - Function and generator type queries ------------===//
//
// Derived queries of function types, generators built from named
// declarations, and binding of generator parameters with their pog lists.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOPogLists.h"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Exercises the queries and transformations of function types, generators and pog lists by
// comparing results with types built by hand, which works because MLIR types and attributes are
// uniqued. Parameters appear in two forms: by declaration name, and by scope depth and position.
// Building a generator from declarations or running a substituter turns the first form into the
// second, and binding replaces positions with values and renumbers the rest. Failing calls return
// null and report through a callback or location, which the tests catch with a scoped handler. The
// last fixture covers the kinds and printed aliases of type values.
const llvm::function_ref<InFlightDiagnostic()> noReport = nullptr;

class ZADOFuncTypesTest : public ::testing::Test {
protected:
  ZADOFuncTypesTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  Type pointer() {
    return PointerType::get(&context, index(), IntegerAttr::get(index(), 0),
                            false);
  }
  IntegerAttr integer(int64_t v) { return IntegerAttr::get(index(), v); }
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }
  // The element type is fixed, so two results differ only in `size`, which may be a constant or a
  // reference to a parameter.
  SIMDType simdOf(TypedAttr size) {
    return SIMDType::get(&context, size, DTypeConstantAttr::get(&context, DType(81)));
  }
  // The function has no results, and `conventions` may be empty even when there are inputs. The
  // flags are raw bits so that tests can combine them freely.
  FuncType func(ArrayRef<Type> inputs, ArrayRef<uint32_t> conventions,
                uint16_t flags) {
    return FuncType::get(FunctionType::get(&context, inputs, {}), conventions,
                         static_cast<FuncTypeFlags>(flags));
  }
  PogMetadataAttr pog(StringRef pogName,
                      VariadicKind variadic = VariadicKind::not_vararg) {
    return PogMetadataAttr::get(&context, name(pogName), PassingKind::pos,
                                variadic, {}, {});
  }

  MLIRContext context;
};

TEST_F(ZADOFuncTypesTest, ByReferenceSlotsAndVariadicArguments) {
  Type p = pointer();
  FuncType asyncThrows = func({index(), p}, {0, 8}, 0x1 | 0x2);
  EXPECT_TRUE(asyncThrows.hasByRefResult());
  // Both flag bits are needed for this count: with 0x1 alone, the same arguments give 0.
  EXPECT_EQ(asyncThrows.getNumAsyncByRefArgs(), 2u);
  EXPECT_EQ(func({index(), p}, {0, 8}, 0x1).getNumAsyncByRefArgs(), 0u);
  // The trailing argument with convention 8 is passed over, which leaves argument 0. The pair is
  // also (0, false) when no value argument exists, as the next two checks show, so the index alone
  // does not prove that there is one.
  EXPECT_EQ(asyncThrows.getLastValueArg(), std::make_pair(0u, false));
  EXPECT_EQ(func({p}, {8}, 0).getLastValueArg(), std::make_pair(0u, false));
  EXPECT_EQ(func({}, {}, 0).getLastValueArg(), std::make_pair(0u, false));

  auto pogs = PogListAttr::get(
      &context, {pog("a"), pog("rest", VariadicKind::pack_vararg)}, {}, 5);
  // Types are immutable, so withMetadata returns a new type. Pogs match arguments by position: "a"
  // describes argument 0 and "rest" argument 1.
  FuncType variadic = func({index(), p}, {0, 5}, 0).withMetadata({}, pogs);
  EXPECT_EQ(variadic.getArgName(1), name("rest"));
  EXPECT_TRUE(variadic.isArgPackVariadic(1));
  EXPECT_FALSE(variadic.isArgPosVariadic(1));
  EXPECT_EQ(variadic.getVariadicConvention(1), 5u);
  // Argument 0 is not variadic and answers 9, not the 5 stored in the list; 9 is also the
  // convention of a list made by getAnonymous.
  EXPECT_EQ(variadic.getVariadicConvention(0), 9u);
  EXPECT_EQ(variadic.getLastValueArg(), std::make_pair(1u, true));
  // Without pogs every argument is an unnamed positional one.
  EXPECT_EQ(func({index()}, {}, 0).getArgName(0), name(""));
  // Changing the flags must keep the pog list, which the next check confirms.
  EXPECT_EQ(variadic.withFlags(FuncTypeFlags::Capturing).getFlags(),
            FuncTypeFlags::Capturing);
  EXPECT_EQ(variadic.withFlags(FuncTypeFlags::Capturing).getPogList(), pogs);
}

TEST_F(ZADOFuncTypesTest, DeclarationNamesBecomeScopePositions) {
  // N: index, V: simd<N x f32>, A: index; fn(simd<N x f32>) -> pointer in A.
  auto refN = ParamDeclRefAttr::get(&context, name("N"), index());
  auto refA = ParamDeclRefAttr::get(&context, name("A"), index());
  Type vectorOfN = simdOf(refN);
  // The order of the declarations fixes the positions: N becomes 0, V becomes 1 and A becomes 2.
  SmallVector<ParamDeclAttr> decls = {
      ParamDeclAttr::get(&context, name("N"), index()),
      ParamDeclAttr::get(&context, name("V"), vectorOfN),
      ParamDeclAttr::get(&context, name("A"), index())};
  FunctionType signature = FunctionType::get(
      &context, {vectorOfN}, {PointerType::get(&context, index(), refA, false)});
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      decls, signature, {}, FuncTypeFlags::None, {}, {}, nullptr, {});
  ASSERT_TRUE(generator);
  auto position = [&](size_t k) {
    return ParamIndexRefAttr::get(&context, 0, k, index());
  };
  Type vectorAt0 = simdOf(position(0));
  // The type of V mentions N, so names are replaced in the parameter types as well as in the
  // signature.
  EXPECT_EQ(generator.getInputParams()[1], vectorAt0);
  auto funcType = cast<FuncType>(generator.getResultType());
  EXPECT_EQ(funcType.getInputs()[0], vectorAt0);
  // A is the third declaration, so the address space becomes position 2 at depth 0.
  EXPECT_EQ(cast<PointerType>(funcType.getResults()[0]).getAddressSpace(),
            position(2));
  // A function part that does not verify gives null through the callback.
  std::string message;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  // Convention 5 on a plain index input breaks the rule that such an argument is a pointer, so the
  // function type fails to verify and no generator is made.
  EXPECT_FALSE(GeneratorType::getFuncGeneratorFromDecls(
      decls, FunctionType::get(&context, {index()}, {}), {5},
      FuncTypeFlags::None, {}, {},
      [&] { return emitError(UnknownLoc::get(&context)); }, {}));
  EXPECT_NE(message.find("in func type should be a `!zado.pointer`"),
            std::string::npos);
}

// Without declarations nothing is abstracted: a name of an enclosing
// declaration stays a name in the signature and in the pog lists, and a
// function part that does not verify is still refused.
TEST_F(ZADOFuncTypesTest, NoDeclarationsLeaveEveryPartAsItIs) {
  auto refN = ParamDeclRefAttr::get(&context, name("N"), index());
  Type vectorOfN = simdOf(refN);
  FunctionType signature = FunctionType::get(
      &context, {vectorOfN}, {PointerType::get(&context, index(), refN, false)});
  auto pogs = PogListAttr::get(&context, {pog("v")}, {}, 1);
  // The same list is passed twice, once for the function and once for the generator, and is read
  // back from both below.
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      {}, signature, {}, FuncTypeFlags::None, {}, pogs, nullptr, pogs);
  ASSERT_TRUE(generator);
  EXPECT_TRUE(generator.getInputParams().empty());
  EXPECT_EQ(generator.getPogList(), pogs);
  auto funcType = cast<FuncType>(generator.getResultType());
  // The signature still holds N by name; with N declared, as in the test before, it would hold
  // position 0 instead.
  EXPECT_EQ(funcType.getFunctionType(), signature);
  EXPECT_EQ(funcType.getPogList(), pogs);
  // Swallows the expected error; its text is already checked in the previous test.
  ScopedDiagnosticHandler handler(&context,
                                  [](Diagnostic &) { return success(); });
  EXPECT_FALSE(GeneratorType::getFuncGeneratorFromDecls(
      {}, FunctionType::get(&context, {index()}, {}), {5},
      FuncTypeFlags::None, {}, {},
      [&] { return emitError(UnknownLoc::get(&context)); }, {}));
}

TEST_F(ZADOFuncTypesTest, BindingDropsBoundPogsAndSubstitutesTheResult) {
  // generator<(N: index, M: index) -> fn(simd<N>) -> ()> with pogs n, m.
  auto ref0 = ParamIndexRefAttr::get(&context, 0, 0, index());
  auto ref1 = ParamIndexRefAttr::get(&context, 0, 1, index());
  FuncType body = func({simdOf(ref0), simdOf(ref1)}, {}, 0);
  auto pogs = PogListAttr::get(&context, {pog("n"), pog("m")}, {}, 9);
  auto generator = GeneratorType::get(&context, {index(), index()}, body, pogs);
  // An empty binding list gives the generator back and does not count as a mismatch with its two
  // parameters.
  EXPECT_EQ(generator.bindParams({}, nullptr, noReport), generator);

  // Stands in for a parameter that stays open. The value list must still have one entry for each
  // parameter, so M cannot simply be left out.
  auto unbound = UnboundAttr::get(&context, index());
  GeneratorType partial =
      generator.bindParams({integer(4), unbound}, nullptr, noReport);
  ASSERT_TRUE(partial);
  // N is bound to 4 and disappears together with its pog "n", so one index parameter and the pog
  // "m" remain.
  EXPECT_EQ(partial.getInputParams(), ArrayRef<Type>{index()});
  ASSERT_EQ(partial.getPogList().getPogs().size(), 1u);
  EXPECT_EQ(partial.getPogList().getNameAt(0), name("m"));
  // Parameter M is now parameter 0 of the residual generator.
  EXPECT_EQ(partial.getResultType(),
            func({simdOf(integer(4)), simdOf(ref0)}, {}, 0));
  EXPECT_TRUE(partial.isFuncTypeGenerator());
  EXPECT_EQ(partial.getScopeParamTypes(), ArrayRef<Type>{index()});

  std::string message;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    message = diag.str();
    return success();
  });
  // One value for two parameters is an error, not a partial binding, and the result is null.
  EXPECT_FALSE(generator.bindParams({integer(4)}, nullptr,
                                    UnknownLoc::get(&context)));
  EXPECT_EQ(message, "generator type expects 2 parameters but got bindings for 1");
}

TEST_F(ZADOFuncTypesTest, BodyConstraintsAreRemovedOnlyWhenPresent) {
  auto generator = GeneratorType::get(&context, {index()}, index(), {});
  // The generator has an empty pog list, so there is nothing to remove and the same generator
  // comes back.
  EXPECT_EQ(generator.withoutBodyConstraints(), generator);
  EXPECT_EQ(generator.withResultType(pointer()).getResultType(), pointer());
}

TEST_F(ZADOFuncTypesTest, AnIndexMapLooksOutwardForEnclosingNames) {
  ParamSubstituter outer, inner;
  outer.init({ParamDeclAttr::get(&context, name("T"), index())});
  // Linking to `outer` lets names that `inner` does not declare be looked up one scope further
  // out.
  inner.init({ParamDeclAttr::get(&context, name("U"), index())}, 0, &outer);
  auto refT = ParamDeclRefAttr::get(&context, name("T"), index());
  auto refU = ParamDeclRefAttr::get(&context, name("U"), index());
  auto refX = ParamDeclRefAttr::get(&context, name("X"), index());
  // U is declared in `inner` itself, hence depth 0; T is found one scope out, hence depth 1, also
  // at position 0. X is declared in neither and stays a name.
  EXPECT_EQ(inner.substituteAttr(refU, 0),
            ParamIndexRefAttr::get(&context, 0, 0, index()));
  EXPECT_EQ(inner.substituteAttr(refT, 0),
            ParamIndexRefAttr::get(&context, 1, 0, index()));
  EXPECT_EQ(inner.substituteAttr(refX, 0), refX);
  // One scope deeper, inside a generator literal.
  auto literal = GeneratorAttr::get(&context, refU, {index()}, {});
  EXPECT_EQ(inner.substituteAttr(literal, 0),
            GeneratorAttr::get(&context,
                               ParamIndexRefAttr::get(&context, 1, 0, index()),
                               {index()}, {}));
}

TEST_F(ZADOFuncTypesTest, PogListBuildersAndQueries) {
  // A list without pogs answers every position with the defaults.
  PogListAttr empty = PogListAttr::getEmpty(&context);
  EXPECT_EQ(empty.getPassingKindAt(0), PassingKind::pos);
  EXPECT_EQ(empty.getNameAt(0), name(""));
  EXPECT_FALSE(pog_list::hasVariadic(empty));
  EXPECT_FALSE(empty.isKwVariadicAt(0));

  PogListAttr anonymous = pog_list::getAnonymous(&context, 2);
  ASSERT_EQ(anonymous.getPogs().size(), 2u);
  EXPECT_EQ(anonymous.getPassingKindAt(1), PassingKind::pos_or_kw);
  EXPECT_EQ(anonymous.getConvention(), 9u);

  // The shorter of the two lists decides the length.
  PogListAttr named = pog_list::getFromNamesAndKinds(
      &context, {name("a"), name("b"), name("c")},
      {PassingKind::pos, PassingKind::kw});
  ASSERT_EQ(named.getPogs().size(), 2u);
  EXPECT_EQ(named.getNameAt(1), name("b"));
  EXPECT_EQ(named.getPassingKindAt(1), PassingKind::kw);

  TypedAttr truth = SIMDAttr::getScalar(&context, 1);
  // The constraints share one condition and differ only in their location, which is enough to tell
  // `own` from `extra` when their order is checked.
  auto constraint = [&](StringRef file) {
    return ConstraintAttr::get(&context, truth,
                               FileLineColLoc::get(&context, file, 1, 1));
  };
  ConstraintAttr own = constraint("own"), extra = constraint("extra");
  auto variadic = PogMetadataAttr::get(&context, name("rest"), PassingKind::kw,
                                       VariadicKind::kw_vararg, TypedAttr(), {});
  // withPogs replaces the two anonymous pogs with the three given here and keeps the body
  // constraint of the list it starts from.
  PogListAttr withBody = pog_list::withPogs(
      pog_list::getAnonymousWithConstraints(&context, 2, {own}),
      {named.getPogs()[0], named.getPogs()[1], variadic});
  EXPECT_EQ(withBody.getBodyConstraints(), ArrayRef<ConstraintAttr>(own));
  EXPECT_TRUE(pog_list::hasVariadic(withBody));
  EXPECT_TRUE(pog_list::hasKwVariadic(withBody));
  EXPECT_TRUE(withBody.isKwVariadicAt(2));

  // Inferred names go first, extra body constraints before the list's own.
  PogListAttr inferred = pog_list::prependInferred(
      withBody, {name("T")}, {integer(4)}, {}, {extra});
  // One inferred pog plus the three existing ones make four, and "a" moves from position 0 to
  // position 1.
  ASSERT_EQ(inferred.getPogs().size(), 4u);
  EXPECT_EQ(inferred.getNameAt(0), name("T"));
  EXPECT_EQ(inferred.getPassingKindAt(0), PassingKind::inferred);
  EXPECT_EQ(inferred.getPogs()[0].getDefaultValue(), integer(4));
  EXPECT_EQ(inferred.getNameAt(1), name("a"));
  EXPECT_EQ(inferred.getBodyConstraints(),
            ArrayRef<ConstraintAttr>({extra, own}));
  PogListAttr names = pog_list::prependInferredNames(anonymous, {name("U")});
  EXPECT_EQ(names.getPassingKindAt(0), PassingKind::inferred);
  // Names added without values get no default, unlike T above, which carries 4.
  EXPECT_FALSE(names.getPogs()[0].getDefaultValue());
}

} // namespace

namespace {

class ZADOTypeKindTest : public ::testing::Test {
protected:
  ZADOTypeKindTest() { context.loadDialect<ZADODialect>(); }
  MLIRContext context;
};

TEST_F(ZADOTypeKindTest, KindsOfTypeValuesAndParameterAliases) {
  Type typeType = TypeType::get(&context);
  Type nonStruct = NonStructTypeType::get(&context);
  // The kinds form two levels: index and string values have the non-struct kind, and that kind has
  // the general type kind.
  EXPECT_EQ(getTypeOfTypeValue(nonStruct), typeType);
  EXPECT_EQ(getTypeOfTypeValue(IndexType::get(&context)), nonStruct);
  EXPECT_EQ(getTypeOfTypeValue(StringType::get(&context)), nonStruct);
  // A parameter type answers the type of its expression.
  auto ref = ParamDeclRefAttr::get(&context, StringAttr::get(&context, "T`1"),
                                   typeType);
  auto param = ParamType::get(&context, ref);
  EXPECT_EQ(getTypeOfTypeValue(param), typeType);

  auto aliasOf = [&](StringRef name) {
    auto written = ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                         typeType);
    auto sugar = SugarAttr::get(&context, SugarKind::alias, StringAttr(),
                                written, written, written);
    std::string alias;
    llvm::raw_string_ostream os(alias);
    if (ParamType::get(&context, sugar).getAlias(os) ==
        OpAsmAliasResult::NoAlias)
      return std::string("<none>");
    return alias;
  };
  // The name is cut at the backtick and gets a prefix, so "Elem`12" gives "alias_Elem". A name
  // that starts with the backtick has nothing left and gets no alias.
  EXPECT_EQ(aliasOf("Elem`12"), "alias_Elem");
  EXPECT_EQ(aliasOf("`hidden"), "<none>");
  std::string none;
  llvm::raw_string_ostream os(none);
  // Without the sugar there is no alias, even though "T`1" has text before its backtick.
  EXPECT_EQ(param.getAlias(os), OpAsmAliasResult::NoAlias);
}

} // namespace
