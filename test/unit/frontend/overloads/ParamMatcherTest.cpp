// Structural matching of actual types and values against parameter
// patterns: what it binds, when it refuses, and how it words the refusal.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/overloads/ParamMatcher.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

#include <functional>

using namespace V;
using namespace V::ZADO;
using mlir::TypedAttr;

namespace {

/// An inference over \p count parameters in which those in \p unbound were
/// written `_`.
class TestInference : public ParamInferenceState {
public:
  // The base gets no decl, no constraints and quiet mode, so the inference itself adds nothing to
  // the fixture's diagnostics. The texts that `reason` collects therefore come from the matcher
  // alone.
  TestInference(ParserSession &session, llvm::ArrayRef<mlir::Type> types,
                llvm::SmallVector<unsigned> unbound = {})
      : ParamInferenceState(nullptr, session, types, PogListAttr(),
                            llvm::SMLoc(), /*quiet=*/true),
        unbound(std::move(unbound)) {}
  // The index is the parameter's position in `types`. With `unbound` = {0}, parameter 0 counts as
  // written `_`, and an empty list means that no parameter does.
  bool isExplicitlyUnbound(unsigned index) const override {
    return llvm::is_contained(unbound, index);
  }
  llvm::SmallVector<unsigned> unbound;
};

class ParamMatcherTest : public ::testing::Test {
protected:
  // The dialects must be loaded into the context before a test builds one of their types or
  // attributes. The source text matters too: `x` stands at column 3, which is why the expected
  // messages begin with "1:3".
  ParamMatcherTest() : fixture("f(x)\n") {
    loadCompilerDialects(fixture.context);
    ctx = &fixture.context;
  }

  mlir::Type index() { return mlir::IndexType::get(ctx); }
  // Takes the type from a constant, so it is the same uniqued type that the values made by `dtype`
  // carry.
  mlir::Type dtypeType() { return DTypeConstantAttr::get(ctx, DType(DType::F32)).getType(); }
  TypedAttr size(int64_t n) { return mlir::IntegerAttr::get(index(), n); }
  TypedAttr dtype(uint8_t kind) {
    return DTypeConstantAttr::get(ctx, DType(kind));
  }
  // Depth 0 refers to the parameters being inferred, and each further step counts one scope
  // outwards. A nonzero depth therefore names something that the inference does not own.
  TypedAttr ref(unsigned i, mlir::Type type, unsigned depth = 0) {
    return ParamIndexRefAttr::get(ctx, depth, i, type);
  }
  mlir::Type simd(TypedAttr n, TypedAttr d) { return SIMDType::get(ctx, n, d); }
  /// The reason the matcher gives, after "x".
  std::string reason(const ParamMatcher &matcher) {
    // One test may ask for several reasons, so messages left by an earlier call must go first.
    fixture.diagnostics.clear();
    {
      // The diagnostic is delivered when it goes out of scope. The inner block makes that happen
      // before the list is read; without it the text would be missing.
      ParserDiagnostic diagnostic =
          fixture.session->emitError(fixture.find("x"), "x");
      matcher.appendFailureReason(diagnostic);
    }
    std::string text;
    // An error and its notes are separate entries, so a reason with one note comes back as two
    // lines.
    for (const std::string &line : fixture.diagnostics)
      text += line + "\n";
    return text;
  }

  test::SourceFixture fixture;
  mlir::MLIRContext *ctx;
};

TEST_F(ParamMatcherTest, BindsParametersOfASIMDPattern) {
  // SIMD[N, D] against SIMD[4, float32], then again with another size.
  TestInference state(*fixture.session, {index(), dtypeType()});
  ParamMatcher matcher(nullptr, state, /*allowConversions=*/false);
  mlir::Type pattern = simd(ref(0, index()), ref(1, dtypeType()));
  // The pattern holds references to parameters 0 and 1 where the actual type holds 4 and float32,
  // so matching the two operands position by position binds both.
  ASSERT_TRUE(matcher.matchType(simd(size(4), dtype(DType::F32)), pattern));
  EXPECT_EQ(state.getBinding(0), size(4));
  EXPECT_EQ(state.getBinding(1), dtype(DType::F32));
  // Substitution sees the new bindings: the binder's memo was emptied.
  EXPECT_EQ(state.substitute(pattern), simd(size(4), dtype(DType::F32)));
  // Both parameters are bound by now, so the pattern is read as SIMD[4, float32] and the match is
  // a comparison of equal types.
  EXPECT_TRUE(matcher.matchType(simd(size(4), dtype(DType::F32)), pattern));

  // Bound parameters are substituted before matching, so another size is a
  // plain mismatch and the binding stays.
  EXPECT_FALSE(matcher.matchType(simd(size(8), dtype(DType::F32)), pattern));
  // The status is not `TwoValues`: after substitution the matcher compares 8 with the constant 4
  // and no longer sees a parameter there.
  EXPECT_EQ(matcher.getStatus(), ParamMatchFailure::Mismatch);
  EXPECT_EQ(state.getBinding(0), size(4));
}

TEST_F(ParamMatcherTest, TwoValuesSuggestsRebind) {
  TestInference state(*fixture.session, {index()});
  ParamMatcher matcher(nullptr, state, false);
  ParamMatcher::Record record;
  // The record is filled by hand, so this checks the wording alone, without a match that ends in
  // this status. The two values are printed in the order first, second.
  record.status = ParamMatchFailure::TwoValues;
  record.failed = true;
  record.firstValue = size(4);
  record.secondValue = size(8);
  matcher.setRecord(record);
  EXPECT_EQ(reason(matcher),
            "1:3: error: x, it inferred to two different values: '4' and '8'\n"
            "1:3: note: try `rebind` them to one type if they will be "
            "concretized to the same type\n");
}

TEST_F(ParamMatcherTest, ReferencesOfOtherScopesAndUnboundValues) {
  TestInference state(*fixture.session, {index()});
  ParamMatcher matcher(nullptr, state, false);
  // A reference one scope out is not the inference's: nothing is bound.
  EXPECT_TRUE(matcher.matchAttr(size(3), ref(0, index(), /*depth=*/1)));
  // Matching succeeded, yet the binding is still null. A caller must not take a successful match
  // as proof that a parameter was bound.
  EXPECT_FALSE(state.getBinding(0));
  // `_` matches any pattern of its type.
  EXPECT_TRUE(matcher.matchAttr(UnboundAttr::get(ctx, index()),
                                ref(0, index())));
  // Here too success binds nothing: an unbound value leaves the parameter open for a later match.
  EXPECT_FALSE(state.getBinding(0));
}

TEST_F(ParamMatcherTest, RefusalsAndTheirReasons) {
  mlir::Type i32 = mlir::IntegerType::get(ctx, 32);
  // One refusal: the match to run, the parameters written `_`, and the status and full message
  // expected from it.
  struct Case {
    const char *name;
    std::function<bool(ParamMatcher &)> match;
    // Indices handed to `TestInference`. Only the `_` case fills this.
    llvm::SmallVector<unsigned> unbound;
    ParamMatchFailure status;
    std::string reason;
  } cases[] = {
      {"an expression is not solved for its unknown",
       [&](ParamMatcher &m) {
         // The pattern is `$0 + 1` and the value 5. The matcher does not work backwards to 4; it
         // gives up and names `$0` as the parameter that must be known first.
         TypedAttr plusOne = ParamOperatorAttr::getUniqued(
             ctx, POC::add, {ref(0, index()), size(1)}, index());
         return m.matchAttr(size(5), plusOne);
       },
       {},
       ParamMatchFailure::UnresolvedParam,
       "1:3: error: x, it depends on an unresolved parameter '$0'\n"},
      {"a parameter written `_` stays unbound",
       [&](ParamMatcher &m) { return m.matchAttr(size(5), ref(0, index())); },
       {0},
       ParamMatchFailure::OverwritesUnbound,
       "1:3: error: x, it overwrites an explicitly unbound parameter '_' at "
       "#0\n"},
      {"a value of an unrelated type",
       [&](ParamMatcher &m) {
         // The pattern is a plain reference that could take a value, but an i32 is offered where
         // an index is declared and conversions are switched off. The status tells this apart from
         // a structural mismatch, though the message adds nothing to "x" in either case.
         return m.matchAttr(mlir::IntegerAttr::get(i32, 5), ref(0, index()));
       },
       {},
       ParamMatchFailure::ParamTypeMismatch,
       "1:3: error: x\n"},
      {"different kinds of type",
       [&](ParamMatcher &m) {
         // An integer type and a SIMD type have no common structure to descend into, so the match
         // ends at the outermost level.
         return m.matchType(i32, simd(size(1), dtype(DType::F32)));
       },
       {},
       ParamMatchFailure::Mismatch,
       "1:3: error: x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // State and matcher are new for each case, because a recorded failure or a binding would
    // otherwise carry over into the next one.
    TestInference state(*fixture.session, {index()}, c.unbound);
    ParamMatcher matcher(nullptr, state, false);
    EXPECT_FALSE(c.match(matcher));
    EXPECT_TRUE(matcher.hasFailed());
    EXPECT_EQ(matcher.getStatus(), c.status);
    EXPECT_EQ(reason(matcher), c.reason);
    // Holds for all the cases: a refused match leaves parameter 0 without a value.
    EXPECT_FALSE(state.getBinding(0));
  }
}

TEST_F(ParamMatcherTest, SnapshotsUndoSpeculativeBindings) {
  TestInference state(*fixture.session, {index(), index()});
  ParamMatcher matcher(nullptr, state, false);
  ASSERT_TRUE(matcher.matchAttr(size(1), ref(0, index())));
  // Taken after parameter 0 was bound to 1, so that binding belongs to the saved state and has to
  // survive the rollback.
  ParamBindingSnapshot snapshot = ParamBindingSnapshot::capture(matcher);
  // Set directly, to show that the rollback also restores the cost, from 2 back to 0.
  state.conversionCost = 2;
  ASSERT_TRUE(matcher.matchAttr(size(2), ref(1, index())));
  // Parameter 1 already holds 2, so 3 is refused. This leaves a failure recorded in the matcher,
  // which the rollback has to clear along with the binding.
  EXPECT_FALSE(matcher.matchAttr(size(3), ref(1, index())));
  snapshot.rollback();
  EXPECT_FALSE(matcher.hasFailed());
  EXPECT_EQ(state.conversionCost, 0u);
  EXPECT_EQ(state.getBinding(0), size(1));
  EXPECT_FALSE(state.getBinding(1));
  // The reference comes back unchanged. If a substitution remembered from before the rollback were
  // still used, the result would be 2.
  EXPECT_EQ(state.substitute(ref(1, index())), ref(1, index()));
}

TEST_F(ParamMatcherTest, ArgumentBindingIsMemoisedOnlyWhereItIsSafe) {
  ParserSession &session = *fixture.session;
  mlir::Type i32 = mlir::IntegerType::get(ctx, 32);
  // The same type binds without consulting the memo; an unrelated one is
  // refused without being memoised (a constructor may become visible).
  EXPECT_TRUE(bindCompileTimeArgument(size(1), nullptr, index(), nullptr,
                                      session));
  EXPECT_FALSE(bindCompileTimeArgument(size(1), nullptr, i32, nullptr,
                                       session));
  // The memo is keyed by the pair of uniqued type pointers and returns an optional. The check
  // therefore says that there is no entry at all, not that a stored answer is false.
  EXPECT_FALSE(session.getPairFlag(index().getAsOpaquePointer(),
                                   i32.getAsOpaquePointer()));
}

/// Function values against `def(*args: *Ts) -> i32`, a function type over
/// the inferred `Ts` (its values, then the list) whose one argument is a
/// pack of `Tr` values.
class PackPatternTest : public ::testing::Test {
protected:
  PackPatternTest() : fixture("f(x)\n") {
    loadCompilerDialects(fixture.context);
    ctx = &fixture.context;
    // `S` conforms to `Tr`, the bound of the pack, while `Other` conforms only to `Unrelated`. The
    // tests use the first as an element the pack takes and the second as one it refuses.
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.trait.decl @Tr<_Self: type> {}
          lit.trait.decl @Unrelated<_Self: type> {}
          lit.struct.decl @S(trait<@Tr>) {}
          lit.struct.decl @Other(trait<@Unrelated>) {}
        )",
        ctx);
    // A fatal assertion cannot be used in a constructor, so a parse failure is only recorded here.
    EXPECT_TRUE(module);
    // The types in the tests name the structs and traits by symbol. Each operation of the module
    // is registered as a resolved decl, so that those symbols lead to declarations.
    DeclResolver &resolver = fixture.session->getDeclResolver();
    for (mlir::Operation &op : *module->getBody())
      resolver.createResolvedDeclForSymbol(&op, LIT::getQualifiedSymbolRef(&op),
                                           fixture.find("f"), nullptr);
    // A decl without a symbol or an operation, which serves as the place from which the inference
    // and its conformance questions are asked.
    use = resolver.createResolvedDecl(nullptr, {}, {}, fixture.find("f"),
                                      nullptr);
  }

  // Types are uniqued in the context, so parsing the same text twice gives equal types, and the
  // tests can compare results with `==`.
  mlir::Type type(llvm::StringRef text) {
    mlir::Type parsed = mlir::parseType(text, ctx);
    EXPECT_TRUE(parsed) << text.str();
    return parsed;
  }
  GeneratorType function(llvm::StringRef text) {
    return llvm::cast<GeneratorType>(type(text));
  }
  // In `*(depth,index)` the generator counts as a scope of its own. `*(0,0)` is its own origin
  // parameter, while `*(1,0)` and `*(1,1)` reach one scope out, to the inferred `Ts.values` and
  // `Ts`.
  GeneratorType pattern() {
    return function(
        R"(!lit.generator<<?, "args.origin`2": origin<true>>[1]("args": !lit.ref<!lit.struct<@VariadicPack<:scalar<bool> false, :origin<true> *(0,0), :type trait<@Tr>, :scalar<bool> false, :param_list<trait<@Tr>> *(1,0), :scalar<bool> false, :!lit.struct<@TypeList<:type trait<@Tr>, :param_list<trait<@Tr>> *(1,0)>> *(1,1)>>, imm *[0,0]> read_mem|pack_vararg) -> i32>)");
  }
  /// The inference of `Ts.values` and `Ts`.
  struct Inference : ParamInferenceState {
    // The type of the second parameter refers to the first as `*(0,0)`, so their order is fixed.
    // The depth is 0 here and 1 in `pattern`, because these types do not stand inside the
    // generator.
    Inference(PackPatternTest &test)
        : ParamInferenceState(
              test.use, *test.fixture.session,
              {test.type("!zado.param_list<trait<@Tr>>"),
               test.type("!lit.struct<@TypeList<:type trait<@Tr>, "
                         ":param_list<trait<@Tr>> *(0,0)>>")},
              PogListAttr(), llvm::SMLoc(), /*quiet=*/true) {}
    bool isExplicitlyUnbound(unsigned) const override { return false; }
  };

  test::SourceFixture fixture;
  mlir::MLIRContext *ctx;
  // Declared after the fixture, so it is destroyed first: its operations must not outlive the
  // context they were created in.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *use = nullptr;
};

TEST_F(PackPatternTest, SurplusArgumentsFillThePack) {
  llvm::SMLoc at = fixture.find("x");
  SyntheticExpr node(UValue(), LocRange(at, at));
  struct Case {
    const char *actual;
    // The number of elements expected in the pack, one for each argument of the actual function.
    unsigned length;
  } cases[] = {
      {R"(!lit.generator<("a": !lit.struct<@S>, "b": !lit.struct<@S>) -> i32>)",
       2},
      {R"(!lit.generator<() -> i32>)", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.actual);
    Inference state(*this);
    ParamMatcher matcher(&node, state, /*allowConversions=*/true);
    ASSERT_TRUE(matcher.matchFuncTypeGenerators(function(c.actual), pattern()));
    // Matching goes into the scope of the generators and has to leave it again. A depth left at 1
    // would make later references resolve one scope off.
    EXPECT_EQ(matcher.getDepth(), 0u);
    // One element per argument, each the argument's type as a `Tr`.
    auto values = llvm::dyn_cast_or_null<ParamListAttr>(state.getBinding(0));
    // With no arguments the parameter is bound to an empty list and not left null; the case of
    // length 0 depends on that difference.
    ASSERT_TRUE(values);
    ASSERT_EQ(values.getElements().size(), c.length);
    for (mlir::TypedAttr element : values.getElements()) {
      // An element has two sides: the type it stands for is `S`, while its own type as a value is
      // the trait `Tr`. Both are checked, since an element typed differently would not fit the
      // list.
      EXPECT_EQ(attrToType(element), type("!lit.struct<@S>"));
      EXPECT_EQ(element.getType(), type("!lit.trait<@Tr>"));
    }
    // The list itself is known to be some value of its type, now written
    // over those elements.
    auto list = llvm::dyn_cast_or_null<UnknownAttr>(state.getBinding(1));
    ASSERT_TRUE(list);
    // `*(0,0)` in the declared type must have been replaced by the elements just bound. For the
    // first case that is a list of two `S`.
    EXPECT_EQ(list.getType(),
              state.substitute(type("!lit.struct<@TypeList<:type trait<@Tr>, "
                                    ":param_list<trait<@Tr>> *(0,0)>>")));
  }
}

TEST_F(PackPatternTest, ASurplusArgumentThePackCannotTakeIsAMismatch) {
  llvm::SMLoc at = fixture.find("x");
  SyntheticExpr node(UValue(), LocRange(at, at));
  const char *refused[] = {
      // Of a type that does not conform to the pack's bound.
      R"(!lit.generator<("a": !lit.struct<@S>, "b": !lit.struct<@Other>) -> i32>)",
      // Passed in a way the pack's borrowed elements cannot supply.
      R"(!lit.generator<[1]("a": !lit.ref<!lit.struct<@S>, mut *[0,0]> mut) -> i32>)",
  };
  for (const char *actual : refused) {
    SCOPED_TRACE(actual);
    Inference state(*this);
    ParamMatcher matcher(&node, state, /*allowConversions=*/true);
    EXPECT_FALSE(matcher.matchFuncTypeGenerators(function(actual), pattern()));
    EXPECT_EQ(matcher.getStatus(), ParamMatchFailure::Mismatch);
    // In the first case argument "a" would fit the pack by itself, but the refusal of "b" must not
    // leave a partial list behind.
    EXPECT_FALSE(state.getBinding(0));
    EXPECT_FALSE(state.getBinding(1));
  }
  // Nothing was reported: matching only answers.
  EXPECT_TRUE(fixture.diagnostics.empty());
}

} // namespace

namespace {

TEST_F(ParamMatcherTest, AGeneratorValueWithClausesBindsOnlyWhereTheyHold) {
  ParserSession &session = *fixture.session;
  DeclNode *use = session.getDeclResolver().createResolvedDecl(
      nullptr, {}, {}, llvm::SMLoc(), nullptr);
  // Gives a constraint whose proposition is a constant: 1 is a clause that holds, 0 one that is
  // refuted.
  auto clause = [&](unsigned truth) {
    return ConstraintAttr::get(ctx, SIMDAttr::getScalar(ctx, truth),
                               mlir::UnknownLoc::get(ctx));
  };
  // Builds a generator without parameters. The clauses become part of its type, so `holds` and
  // `plain` have different types although both generate 3.
  auto generator = [&](TypedAttr body,
                       llvm::ArrayRef<ConstraintAttr> clauses) -> TypedAttr {
    PogListAttr pogs = PogListAttr::get(
        ctx, {}, clauses, PogListAttr::getEmpty(ctx).getConvention());
    return GeneratorAttr::get(ctx, body, {}, pogs);
  };
  TypedAttr holds = generator(size(3), {clause(1)});
  TypedAttr fails = generator(size(3), {clause(0)});
  TypedAttr plain = generator(size(3), {});
  TypedAttr other = generator(dtype(DType::F32), {clause(1)});
  // Asks only whether an answer is stored for this pair of types, whichever way that answer went.
  auto memoised = [&](TypedAttr value, mlir::Type param) {
    return session
        .getPairFlag(value.getType().getAsOpaquePointer(),
                     param.getAsOpaquePointer())
        .has_value();
  };

  // Decided each time it is asked, never from the memo.
  for (int round = 0; round < 2; ++round) {
    // The second round would show an answer wrongly kept from the first.
    EXPECT_TRUE(bindCompileTimeArgument(holds, nullptr, index(), use, session));
    EXPECT_FALSE(
        bindCompileTimeArgument(fails, nullptr, index(), use, session));
  }
  EXPECT_FALSE(memoised(holds, index()));
  EXPECT_FALSE(memoised(fails, index()));
  EXPECT_TRUE(bindCompileTimeArgument(plain, nullptr, index(), use, session));
  // Without clauses the answer is stored under the two types, in contrast to the generators above.
  EXPECT_TRUE(memoised(plain, index()));

  // The clauses are dropped only towards the same generator without them.
  mlir::Type free = plain.getType();
  EXPECT_TRUE(checkGeneratorConstraints(holds.getType(), free, use, {},
                                        session));
  EXPECT_FALSE(checkGeneratorConstraints(fails.getType(), free, use, {},
                                         session));
  // The clause holds, but the target type still carries it, so this is not a step to the generator
  // without clauses and is refused.
  EXPECT_FALSE(checkGeneratorConstraints(holds.getType(), holds.getType(),
                                         use, {}, session));
  // The clause holds here as well; the refusal comes from the body, which generates a dtype where
  // the target generates an index.
  EXPECT_FALSE(checkGeneratorConstraints(other.getType(), free, use, {},
                                         session));
  EXPECT_TRUE(canConvertGenerator(UValue::param(holds), nullptr,
                                  holds.getType(), free, use, session));
  // The opposite direction: a generator without clauses does not convert to one that has them.
  EXPECT_FALSE(canConvertGenerator(UValue::param(plain), nullptr, free,
                                   holds.getType(), use, session));
  // The same conversion that succeeded above is refused when there is no decl from which to judge
  // the clause.
  EXPECT_FALSE(canConvertGenerator(UValue::param(holds), nullptr,
                                   holds.getType(), free, /*use=*/nullptr,
                                   session));

  // Other generators: the same parameters, and a generated value that binds
  // to what the target generates.
  auto over = [&](mlir::Type input, mlir::Type result) -> mlir::Type {
    return GeneratorType::get(ctx, {input}, result, PogListAttr());
  };
  mlir::Type nonStruct = NonStructTypeType::get(ctx);
  TypedAttr typeValue = GeneratorAttr::get(
      ctx, UnknownAttr::get(ctx, nonStruct), {index()}, PogListAttr());
  // The parameter lists agree, and the generated value, whose type is the non-struct type, binds
  // to the `TypeType` result. The next two checks change the parameter and then the result, and
  // each is refused.
  EXPECT_TRUE(canConvertGenerator(UValue::param(typeValue), nullptr,
                                  typeValue.getType(),
                                  over(index(), TypeType::get(ctx)), use,
                                  session));
  EXPECT_FALSE(canConvertGenerator(UValue::param(typeValue), nullptr,
                                   typeValue.getType(),
                                   over(dtypeType(), TypeType::get(ctx)), use,
                                   session));
  EXPECT_FALSE(canConvertGenerator(UValue::param(typeValue), nullptr,
                                   typeValue.getType(), over(index(), index()),
                                   use, session));
  // Source and target types are those of the accepted case, but the value is unknown, so there is
  // no generated value to bind. The types alone do not decide it.
  EXPECT_FALSE(canConvertGenerator(
      UValue::param(UnknownAttr::get(ctx, typeValue.getType())), nullptr,
      typeValue.getType(), over(index(), TypeType::get(ctx)), use, session));

  // A function literal converts as the function it stands for, clauses
  // included.
  auto function = [&](llvm::ArrayRef<ConstraintAttr> clauses) {
    // The clauses go into the list for the arguments; the list for the parameters stays empty.
    PogListAttr args = PogListAttr::get(
        ctx, {}, clauses, PogListAttr::getEmpty(ctx).getConvention());
    return GeneratorType::getForFuncType(
        {}, mlir::FunctionType::get(ctx, {}, {index()}), {},
        FuncTypeFlags::None, LIT::FnMetadataAttr::get(ctx, 0, {}, false),
        PogListAttr::getEmpty(ctx), args);
  };
  // Wraps the function type in a symbol and makes a generator without parameters that yields the
  // literal type of that symbol. The type thus carries the whole function, clauses included.
  auto literal = [&](GeneratorType type) -> mlir::Type {
    auto func = llvm::cast<FuncTypeGeneratorType>(type).getFuncType();
    auto symbol = FuncSymbolAttr::get(
        ctx, mlir::SymbolRefAttr::get(ctx, "f"), {}, func);
    return GeneratorType::get(ctx, {}, FuncLiteralType::get(ctx, symbol),
                              PogListAttr());
  };
  GeneratorType target = function({});
  // Only the first element spells out `std::pair`; the braced ones take their type from it.
  for (auto [clauses, converts] :
       {std::pair{llvm::SmallVector<ConstraintAttr>{}, true},
        {{clause(1)}, true},
        {{clause(0)}, false}}) {
    mlir::Type source = literal(function(clauses));
    // An unknown value is enough here, unlike above, because the type of the literal already says
    // which function it is.
    EXPECT_EQ(canConvertGenerator(UValue::param(UnknownAttr::get(ctx, source)),
                                  nullptr, source, target, use, session),
              converts)
        << clauses.size();
  }
}

} // namespace
