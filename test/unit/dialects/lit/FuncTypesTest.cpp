//===- FuncTypesTest.cpp - Queries and rewrites of lit function types ----===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITSyntax.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Checks the queries and rewrites of lit function types by parsing types from text, applying one
// helper and comparing the outcome. Results are compared either as MLIR types, which are uniqued
// in the fixture's one context so that equality means identity, or as printed text where the
// spelling of the result matters. Origin binding can fail, so its test goes through the fixture's
// diagnostic collector and then inspects the gathered messages. Those messages pile up over calls
// until a test clears them.
class LITFuncTypesTest : public zelk_test::LITTestBase {
protected:
  /// Runs `fn` with an error callback, collecting what it reports.
  template <typename Fn>
  auto collecting(Fn fn) {
    // The handler is registered only while this call runs. Returning success marks a diagnostic as
    // handled, so it is not passed on to other handlers.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
    // This stays a named local because `function_ref` does not own its callable, which must
    // outlive the call to `fn`. The `mlir::` prefix is needed since the plain name would mean the
    // variable being declared.
    auto emitError = [&] { return mlir::emitError(UnknownLoc::get(&context)); };
    return fn(llvm::function_ref<InFlightDiagnostic()>(emitError));
  }

  std::vector<std::string> messages;
};

TEST_F(LITFuncTypesTest, ResultErrorAndVariadicTypes) {
  Type i32 = IntegerType::get(&context, 32), i64 = IntegerType::get(&context, 64);
  auto plain = type<FuncType>("!lit.fn<(i32) -> i64>");
  EXPECT_EQ(getFnResultType(plain), i64);
  EXPECT_FALSE(getFnErrorType(plain));
  // The declared result list is empty here. Both answers come from the by-reference slots with the
  // reference stripped: i64 from `byref_result`, i32 from `byref_error`.
  auto raising = type<FuncType>(
      "!lit.fn<(!lit.ref<i32, mut *[0,0]> byref_error, !lit.ref<i64, mut "
      "*[0,1]> byref_result) throws -> ()>");
  EXPECT_EQ(getFnResultType(raising), i64);
  EXPECT_EQ(getFnErrorType(raising), i32);
  // Without the throws flag there is no error type, whatever the slots.
  EXPECT_FALSE(getFnErrorType(raising.withFlags(FuncTypeFlags::None)));
  // Packs pass their elements by reference: the element type is the
  // referenced one. Keyword-variadic arguments are no packs.
  auto variadic = type<FuncType>(
      "!lit.fn<(\"a\": i32, \"b\": !lit.ref<i32, imm *[0,0]> pos_vararg, "
      "\"c\": i64 kw_vararg) -> ()>");
  EXPECT_FALSE(getFuncTypeVariadicArgType(variadic, 0));
  EXPECT_EQ(getFuncTypeVariadicArgType(variadic, 1), i32);
  EXPECT_FALSE(getFuncTypeVariadicArgType(variadic, 2));
  auto pack = type<FuncType>(
      "!lit.fn<(\"xs\": !lit.ref<i64, imm *[0,0]> pack_vararg) -> ()>");
  EXPECT_EQ(getFuncTypeVariadicArgType(pack, 0), i64);
}

TEST_F(LITFuncTypesTest, CaptureOriginsAreReplacedAlone) {
  // Besides its captures the type carries two implicit origin declarations and a flag, so the
  // checks below can tell whether a rewrite disturbs either of them.
  auto type0 = type<FuncType>(
      "!lit.fn<[2]:{mut *[0,0]}:no_nested_origin_exclusivity (i32) -> ()>");
  // A null attribute asks for no captures, and the query then answers with an empty origin set.
  FuncType cleared = withFuncTypeCaptureOrigins(type0, TypedAttr());
  EXPECT_TRUE(isEmptyOriginSet(getFuncTypeCaptureOrigins(cleared)));
  EXPECT_EQ(getFuncTypeNumImplicitOriginDecls(cleared), 2u);
  EXPECT_TRUE(isFuncTypeNestedOriginExclusivityCheckingDisabled(cleared));
  // Putting the old captures back must give the identical type, which shows that clearing them
  // lost nothing else.
  EXPECT_EQ(withFuncTypeCaptureOrigins(
                cleared, getFuncTypeCaptureOrigins(type0)),
            type0);
}

TEST_F(LITFuncTypesTest, BindingImplicitOrigins) {
  auto noRefs = type<FuncType>("!lit.fn<(i32) -> i32>");
  auto withRef = type<FuncType>(
      "!lit.fn<[1](!lit.ref<i32, mut *[0,0]> read_mem) -> ()>");
  // References one scope deeper belong to that scope unless they reach out.
  auto nested = type<FuncType>(
      "!lit.fn<[1](!zado.generator<<!lit.ref<i32, mut *[0,0]>, "
      "!lit.ref<i32, mut *[1,0]>> i32>) -> !lit.ref<i32, mut *[0,0]>>");
  TypedAttr any = attr("#lit.any.origin : !lit.origin<true>");
  TypedAttr immAny = attr("#lit.any.origin : !lit.origin<false>");
  auto bind = [&](FuncType callee, ArrayRef<TypedAttr> origins) {
    return collecting([&](auto emitError) {
      return bindImplicitOrigins(callee, origins, emitError);
    });
  };

  // Each binding twice: the second is answered from what the dialect kept
  // of the first, and must be the same; one that fails reports each time.
  // The same function type bound to other origins is another binding.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Without this the second round would start with the first round's message and the count of
    // one would fail.
    messages.clear();
    EXPECT_EQ(bind(noRefs, {}), noRefs.getFunctionType());

    // With no origins given, index 0 is checked against a list of length 0, hence the "0 >= 0" in
    // the message.
    EXPECT_FALSE(bind(withRef, {}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "implicit origin reference at depth 0 has an "
                           "out-of-range index: 0 >= 0");
    EXPECT_EQ(str(bind(withRef, {any})),
              "(!lit.ref<i32, mut #lit.any.origin>) -> ()");

    EXPECT_EQ(str(bind(nested, {any})),
              "(!zado.generator<<!lit.ref<i32, mut *[0,0]>, !lit.ref<i32, mut "
              "#lit.any.origin>>i32>) -> !lit.ref<i32, mut #lit.any.origin>");
    // The bound origin decides the mutability of the reference as well: `mut *[1,0]` becomes `imm`
    // when an immutable any-origin takes its place.
    EXPECT_EQ(str(bind(nested, {immAny})),
              "(!zado.generator<<!lit.ref<i32, mut *[0,0]>, !lit.ref<i32, imm "
              "#lit.any.origin>>i32>) -> !lit.ref<i32, imm #lit.any.origin>");
    // Still the one message from the failed binding, so the successful ones reported nothing.
    EXPECT_EQ(messages.size(), 1u);
  }
}

TEST_F(LITFuncTypesTest, AbstractingNamedOrigins) {
  auto origin = OriginType::get(&context, true);
  auto decl = [&](StringRef name) {
    return ParamDeclAttr::get(&context, StringAttr::get(&context, name), origin);
  };
  Type generator = type(
      "!lit.generator<<> (!lit.ref<i32, mut a> read_mem, !lit.ref<i32, mut b> "
      "read_mem, !lit.ref<i32, mut c> read_mem) -> ()>");
  EXPECT_EQ(abstractImplicitOriginDecls(generator, {}), generator);
  // A repeated name keeps its first position.
  EXPECT_EQ(abstractImplicitOriginDecls(generator,
                                        {decl("a"), decl("b"), decl("a")}),
            type("!lit.generator<<> (!lit.ref<i32, mut *[0,0]> read_mem, "
                 "!lit.ref<i32, mut *[0,1]> read_mem, !lit.ref<i32, mut c> "
                 "read_mem) -> ()>"));
}

TEST_F(LITFuncTypesTest, PrependingEnclosingParameters) {
  auto generator = type<FuncTypeGeneratorType>(
      "!lit.generator<<\"A\": !zado.type, \"B\": !zado.type, {#zado.constraint<"
      "true, loc(unknown)>}> (!zado.param<*(0,1)>, !zado.param<T>, "
      "!zado.generator<<!zado.type> !zado.param<*(1,1)>>, "
      "!zado.generator<<!zado.type> !zado.param<*(0,0)>>) -> ()>");
  ParamDeclAttr t = ParamDeclAttr::get(&context, StringAttr::get(&context, "T"),
                                       TypeType::get(&context));
  // T becomes a parameter in front of the generator's own and is shown under the name "Self". It
  // takes index 0, so A moves from 0 to 1 and B from 1 to 2.
  FuncTypeGeneratorType result = substituteFuncTypeParams(
      generator, {t}, {StringAttr::get(&context, "Self")}, {}, {}, {});
  ASSERT_TRUE(result);
  // References to B shift at both depths, `*(0,1)` to `*(0,2)` and `*(1,1)` to `*(1,2)`, and T
  // turns into `*(0,0)`. The last generator's `*(0,0)` means its own parameter and must not move.
  EXPECT_EQ(str(result),
            "!zado.generator<!lit.generator<<\"Self\": type, +, \"A\": type, "
            "\"B\": type, {<true, loc(unknown)>}>(!zado.param<*(0,2)>, "
            "!zado.param<*(0,0)>, !zado.generator<<type>*(1,2)>, "
            "!zado.generator<<type>*(0,0)>) -> ()>>");
}

} // namespace

namespace {

/// `type` with its argument descriptions replaced.
FuncType withPogList(FuncType type, PogListAttr pogList) {
  return FuncType::get(type.getFunctionType(), type.getArgConventions(),
                       type.getFlags(), type.getMetadata(), pogList);
}

TEST_F(LITFuncTypesTest, TextKeepsWhatTheArgumentDescriptionsHold) {
  auto named = type<FuncType>("!lit.fn<(\"x\": i32, \"y\": i64) -> ()>");
  auto unnamed = type<FuncType>("!lit.fn<(i32, i64) -> ()>");
  ASSERT_TRUE(named && unnamed);
  // What the signature writes keeps its form.
  EXPECT_EQ(str(named), "!zado.func<!lit.fn<(\"x\": i32, \"y\": i64) -> ()>>");
  EXPECT_EQ(str(unnamed), "!zado.func<!lit.fn<(i32, i64) -> ()>>");

  auto own = attr<ConstraintAttr>("#zado.constraint<true, loc(\"f.zelk\":1:2)>");
  auto where = attr<ConstraintAttr>("#zado.constraint<false, loc(\"f.zelk\":3:4)>");
  ASSERT_TRUE(own && where);
  PogListAttr list = named.getPogList();
  SmallVector<PogMetadataAttr> pogs(list.getPogs());
  pogs[1] = PogMetadataAttr::get(&context, pogs[1].getName(),
                                 pogs[1].getPassingKind(), pogs[1].getVariadic(),
                                 TypedAttr(), {own});
  // Each case holds something that the plain signature form does not show: a constraint on the
  // second argument, a constraint on the whole list, or no descriptions at all for a function with
  // two arguments.
  FuncType cases[] = {
      withPogList(named, PogListAttr::get(&context, pogs, {},
                                          list.getConvention())),
      withPogList(named, PogListAttr::get(&context, list.getPogs(), {where},
                                          list.getConvention())),
      withPogList(named, PogListAttr::getEmpty(&context)),
  };
  for (FuncType original : cases) {
    std::string text = str(original);
    // Reading the text back must give the same uniqued type, so a detail dropped in printing shows
    // up as a mismatch.
    EXPECT_EQ(mlir::parseType(text, &context), original) << text;
  }
}

} // namespace
