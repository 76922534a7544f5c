//===- SignatureTextTest.cpp - Declarations printed as source lines -------===//
//
// The markers between groups of passing kinds, the removal of an argument's
// own members from its type text, the joining of entries into a `def` line,
// the folding of conformance constraints into parameter types, and the
// summaries of declarations read back from IR.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/closures/ClosureSignatures.h"
#include "ZADO/frontend/overloads/ParamInference.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/printing/SignatureText.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

using PK = PassingKind;

// Gives each test its own context and parser session, built over a one-line source. Printers take
// the session to write types and values in source form, and tests build their attributes in the
// same context. The closure tests below derive from this class and add a parsed module.
class SignatureTextTest : public ::testing::Test {
protected:
  SignatureTextTest() : fixture("pass\n") {
    loadCompilerDialects(fixture.context);
  }
  ParserSession &session() { return *fixture.session; }

  /// The list of entries named a, b, ... of the given kinds.
  std::string list(llvm::ArrayRef<PK> kinds, bool parentheses = true,
                   bool firstIsSelf = false,
                   llvm::SmallVectorImpl<uint64_t> *ranges = nullptr) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // Entry i is printed as the i-th letter through the stream, while the string behind that
    // stream is passed too, since ranges are offsets into it.
    printEntryList(
        kinds.size(), [&](size_t i) { return kinds[i]; },
        [&](size_t i) { os << char('a' + i); }, parentheses, firstIsSelf,
        text, os, ranges);
    return text;
  }

  test::SourceFixture fixture;
};

TEST_F(SignatureTextTest, ListMarkersSeparatePassingKinds) {
  // `//` follows the last inferred entry and `/` the last positional-only one, `*` comes before
  // the first keyword-only entry and `?` before the first implicit one. A marker does not need
  // entries on both sides, so a lone keyword-only entry still prints as `(*, a)`.
  struct Case {
    llvm::SmallVector<PK> kinds;
    bool firstIsSelf;
    const char *text;
  } cases[] = {
      {{}, false, "()"},
      {{PK::inferred, PK::inferred}, false, "(a, b, //)"},
      {{PK::inferred, PK::pos_or_kw}, false, "(a, //, b)"},
      {{PK::pos, PK::pos_or_kw}, false, "(a, /, b)"},
      {{PK::pos, PK::pos}, false, "(a, b, /)"},
      {{PK::pos_or_kw, PK::kw}, false, "(a, *, b)"},
      {{PK::kw}, false, "(*, a)"},
      {{PK::pos_or_kw, PK::implicit}, false, "(a, ?, b)"},
      {{PK::kw, PK::implicit}, false, "(*, a, ?, b)"},
      // A positional self is no positional-only group of its own.
      {{PK::pos, PK::pos_or_kw}, true, "(a, b)"},
      {{PK::pos}, true, "(a)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(list(c.kinds, true, c.firstIsSelf), c.text);
  EXPECT_EQ(list({PK::inferred}, /*parentheses=*/false), "[a, //]");

  // Ranges cover each entry alone.
  llvm::SmallVector<uint64_t> ranges;
  std::string text = list({PK::pos, PK::pos_or_kw}, true, false, &ranges);
  ASSERT_EQ(ranges.size(), 2u);
  for (auto [range, name] : llvm::zip(ranges, llvm::StringRef("ab"))) {
    // A range packs the begin offset in the low 32 bits and the exclusive end in the high 32. In
    // "(a, /, b)" the pairs are 1, 2 and 7, 8.
    uint32_t begin = range & 0xffffffff, end = range >> 32;
    EXPECT_EQ(text.substr(begin, end - begin), std::string(1, name));
  }
}

TEST_F(SignatureTextTest, ArgumentMembersLeaveTypeText) {
  // Members of the named argument are dropped, and brackets emptied by that go with them: `B[x.T]`
  // becomes `B`, while `Foo[]`, from which nothing was removed, keeps its own. `xx.T` has another
  // base and `x.1` is no member name, so both stay. Text with an unclosed bracket, or an empty
  // argument name, is returned as it came.
  struct Case {
    const char *text, *name, *stripped;
  } cases[] = {
      {"SIMD[x.dtype, x.size]", "x", "SIMD"},
      {"List[Int, x.T]", "x", "List[Int]"},
      {"A[B[x.T], x.U.V]", "x", "A[B]"},
      {"A[B[x.T, Int], C]", "x", "A[B[Int], C]"},
      {"Foo[]", "x", "Foo[]"},
      {"A[x.T", "x", "A[x.T"},
      {"A[xx.T, x.1]", "x", "A[xx.T, x.1]"},
      {"A[x.T]", "", "A[x.T]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(stripArgSelfRefs(c.text, c.name), c.stripped) << c.text;
}

TEST_F(SignatureTextTest, FunctionLines) {
  auto def = [&](llvm::SmallVector<ArgTextEntry> args,
                 llvm::ArrayRef<ParamTextEntry> params = {},
                 llvm::StringRef result = "", bool outFirst = false,
                 bool firstIsSelf = false) {
    std::string text;
    printFunctionSignature("f", args, params, outFirst, result, "", firstIsSelf,
                           session(), text);
    return text;
  };
  EXPECT_EQ(def({}), "def f()");
  EXPECT_EQ(def({}, {}, "Int"), "def f() -> Int");

  ArgTextEntry x;
  x.name = "x";
  x.typeText = "T";
  // Copied before anything is changed, so the first three start out as `x: T`; `out` starts empty.
  ArgTextEntry deinit = x, ref = x, selfArg = x, out;
  deinit.convention = SourceConvention::Deinit;
  ref.convention = SourceConvention::Ref;
  selfArg.name = "self";
  selfArg.typeText = "Self";
  selfArg.isSelf = true;
  EXPECT_EQ(def({deinit, ref}), "def f(deinit x: T, ref x: T)");
  // Set after the plain `ref x: T` line above has been checked. The text brings its own trailing
  // space, and the printer puts the keyword directly before it.
  ref.originText = "[o] ";
  EXPECT_EQ(def({ref}), "def f(ref[o] x: T)");
  EXPECT_EQ(def({selfArg, x}, {}, "", false, true), "def f(self, x: T)");

  // A constructor's out self comes first and leaves no arrow.
  out.name = "self";
  out.typeText = "Self";
  out.convention = SourceConvention::Out;
  out.isSelf = true;
  EXPECT_EQ(def({x, out}, {}, "Int", /*outFirst=*/true),
            "def f(out self, x: T)");
  // Without outFirst the entry keeps its place in the list, but the out argument still suppresses
  // the `-> Int` arrow.
  EXPECT_EQ(def({x, out}, {}, "Int"), "def f(x: T, out self)");

  ParamTextEntry n;
  n.name = "n";
  n.typeText = "Int";
  n.whereText = " where n > 0";
  n.defaultValue = SIMDAttr::getScalar(&fixture.context, 1);
  std::string line = def({}, {n});
  // Just the text up to the equals sign is compared, which leaves the printed form of the default
  // value open.
  EXPECT_TRUE(llvm::StringRef(line).starts_with("def f[n: Int where n > 0 = "))
      << line;
}

TEST_F(SignatureTextTest, ConformanceConstraintsFoldIntoTypes) {
  mlir::MLIRContext *ctx = &fixture.context;
  llvm::SmallVector<ParamTextEntry> entries(1);
  entries[0].name = "T";
  entries[0].typeText = "AnyType";
  auto typeType = TypeType::get(ctx);
  auto t = ParamDeclRefAttr::get(ctx, mlir::StringAttr::get(ctx, "T"),
                                 typeType);
  auto u = ParamDeclRefAttr::get(ctx, mlir::StringAttr::get(ctx, "U"),
                                 typeType);
  auto trait = mlir::SymbolRefAttr::get(ctx, "Copyable");
  auto where = [&](mlir::TypedAttr proposition) {
    return ConstraintAttr::get(ctx, proposition, mlir::UnknownLoc::get(ctx));
  };
  // Folding has two effects: the entry's type text is extended in place, and the constraint
  // disappears from the returned text so that it is not printed twice.
  std::string folded = printConstraintText(
      {where(TypeConformsToTraitAttr::get(ctx, t, {trait}))}, nullptr,
      session(), entries);
  EXPECT_EQ(folded, "");
  EXPECT_EQ(entries[0].typeText, "AnyType & Copyable");
  // A constraint over no entry stays a where clause.
  std::string kept = printConstraintText(
      {where(TypeConformsToTraitAttr::get(ctx, u, {trait}))}, nullptr,
      session(), entries);
  EXPECT_TRUE(llvm::StringRef(kept).starts_with(" where conforms_to(U, "))
      << kept;
}

TEST_F(SignatureTextTest, SummariesOfDeclarations) {
  mlir::MLIRContext *ctx = &fixture.context;
  auto module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
    "lit.file_module"() <{sym_name = "m"}> ({
      lit.fn @"plain(i32)"(%a: i32) -> i64 attributes {sourceName = "plain(i32)"} { lit.end_fn }
      lit.fn @"slots()"(%e: !lit.ref<i8, mut *[0,0]> byref_error,
                        %__result__: !lit.ref<i16, mut *[0,1]> byref_result) throws attributes {sourceName = "slots"} {
        lit.end_fn
      }
      lit.trait.decl @"pkg.Shape"<_Self: type> {}
    }) : () -> ())mlir",
                                                        ctx);
  ASSERT_TRUE(module);
  // Steps from the module to the file module and into its body. The three declarations are then
  // reached by position, so their order in the text above matters.
  mlir::Block &body = module->getBody()->front().getRegion(0).front();
  mlir::Operation *plain = &body.front();
  mlir::Operation *slots = plain->getNextNode();
  mlir::Operation *trait = slots->getNextNode();
  std::string plainText = printDeclSummary(plain, session(), nullptr);
  // Both names of the operation are `plain(i32)`; the summary prints the part before the
  // parenthesis.
  EXPECT_TRUE(llvm::StringRef(plainText).starts_with("def plain(a: "))
      << plainText;
  EXPECT_TRUE(llvm::StringRef(plainText).contains(") -> ")) << plainText;
  // Error and result slots are no arguments; the result slot's type is the
  // result.
  std::string slotsText = printDeclSummary(slots, session(), nullptr);
  EXPECT_TRUE(llvm::StringRef(slotsText).starts_with("def slots() -> "))
      << slotsText;
  // Of the dotted name `pkg.Shape` the last part is printed.
  EXPECT_EQ(printDeclSummary(trait, session(), nullptr), "trait Shape");
  EXPECT_EQ(printDeclSummary(nullptr, session(), nullptr), "");
}

//===----------------------------------------------------------------------===//
// Closures against required function types
//===----------------------------------------------------------------------===//

class ClosureMatchTest : public SignatureTextTest {
protected:
  // The base constructor has already loaded the dialects, so the functions can be parsed here.
  // `widen` changes the result type of `same`, and `bump` takes its argument by mutable reference.
  ClosureMatchTest() {
    ctx = &fixture.context;
    module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
      "lit.file_module"() <{sym_name = "m"}> ({
        lit.fn @same(%a: i32) -> i32 { lit.end_fn }
        lit.fn @widen(%a: i32) -> i64 { lit.end_fn }
        lit.fn @bump(%a: !lit.ref<i32, mut *[0,0]> mut) -> i64 { lit.end_fn }
      }) : () -> ())mlir",
                                                     ctx);
  }
  LIT::FnOp closure(llvm::StringRef name) {
    mlir::Block &body = module->getBody()->front().getRegion(0).front();
    for (mlir::Operation &op : body)
      if (auto fn = llvm::dyn_cast<LIT::FnOp>(op); fn && fn.getSymName() == name)
        return fn;
    return {};
  }
  mlir::Type i32() { return mlir::IntegerType::get(ctx, 32); }
  mlir::Type i64() { return mlir::IntegerType::get(ctx, 64); }
  // Builds the function type a closure is matched against. Conventions run parallel to the inputs,
  // and inputs and results may refer to params by index.
  GeneratorType required(llvm::ArrayRef<mlir::Type> params,
                         llvm::ArrayRef<mlir::Type> inputs,
                         llvm::ArrayRef<uint32_t> conventions,
                         llvm::ArrayRef<mlir::Type> results) {
    auto function = FuncType::get(mlir::FunctionType::get(ctx, inputs, results),
                                  conventions, FuncTypeFlags::None);
    return GeneratorType::get(ctx, params, function, PogListAttr());
  }
  ClosureSignatureMatch match(GeneratorType wanted, llvm::StringRef name) {
    // A new inference per call keeps values found for one signature from reaching the next. It is
    // set up with the parameters of the wanted type, whose values it has to find.
    UnboundParamInf inference(nullptr, session(), wanted.getInputParams(),
                              PogListAttr(), llvm::SMLoc(), /*quiet=*/true);
    ClosureSignatureMatch result;
    matchClosureSignature(result, inference, wanted, closure(name));
    return result;
  }

  mlir::MLIRContext *ctx;
  // Destroyed before the context, which belongs to the base class.
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

TEST_F(ClosureMatchTest, SignaturesMatchByConventionAndType) {
  ASSERT_TRUE(closure("same"));
  EXPECT_TRUE(match(required({}, {i32()}, {0}, {i32()}), "same").matched);
  EXPECT_FALSE(match(required({}, {i32()}, {0}, {i32()}), "widen").matched);
  EXPECT_FALSE(match(required({}, {i32(), i32()}, {0, 0}, {i32()}), "same")
                   .matched);
  // A closure returning by value serves a required result slot.
  mlir::Type slot = LIT::RefType::getWithAnyOrigin(i64(), true, nullptr);
  // The required type has no results and a second input with convention 8, the slot. `widen`
  // returns an i64 by value, which matches the slot's i64.
  EXPECT_TRUE(match(required({}, {i32(), slot}, {0, 8}, {}), "widen").matched);
  // A mutable argument is only taken as one.
  mlir::Type mutRef = LIT::RefType::getWithAnyOrigin(i32(), true, nullptr);
  EXPECT_TRUE(match(required({}, {mutRef}, {5}, {i64()}), "bump").matched);
  // `widen` takes its i32 by value, so it cannot stand in for a function that takes a mutable
  // argument.
  EXPECT_FALSE(match(required({}, {mutRef}, {5}, {i64()}), "widen").matched);
  // A value taken by the closure may stand for an immutable reference, not
  // for a mutable one.
  mlir::Type immRef = LIT::RefType::getWithAnyOrigin(i32(), false, nullptr);
  // Convention and element type are the same in both checks; the mutability of the reference
  // decides.
  EXPECT_TRUE(match(required({}, {immRef}, {6}, {i64()}), "widen").matched);
  EXPECT_FALSE(match(required({}, {mutRef}, {6}, {i64()}), "widen").matched);
}

TEST_F(ClosureMatchTest, RequiredParametersAreInferred) {
  mlir::Type typeType = TypeType::get(ctx);
  // Refers by index to the generator's parameter, the one passed as {typeType}. Argument and
  // result both use it, and `same` has i32 in both places, so one value satisfies them.
  mlir::Type t = ParamType::get(ctx, ParamIndexRefAttr::get(ctx, 0, 0, typeType));
  ClosureSignatureMatch found =
      match(required({typeType}, {t}, {0}, {t}), "same");
  ASSERT_TRUE(found.matched);
  ASSERT_EQ(found.values.size(), 1u);
  EXPECT_TRUE(found.values.front());
  // A parameter nothing mentions cannot be inferred.
  EXPECT_FALSE(
      match(required({typeType}, {i32()}, {0}, {i32()}), "same").matched);
  // The name has to be exactly `std`; a longer name that begins or ends with it is not enough.
  EXPECT_TRUE(isStdLibPackageName("std"));
  EXPECT_FALSE(isStdLibPackageName("stdlib"));
  EXPECT_FALSE(isStdLibPackageName("test_std"));
}

} // namespace
