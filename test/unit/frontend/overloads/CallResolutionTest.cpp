// Resolution of calls over real function declarations: the candidate that
// fits is chosen and named by its callee value, and calls that nothing or
// several candidates fit get one error with a note per candidate.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/overloads/CallInference.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

class CallResolutionTest : public ::testing::Test {
protected:
  // The needle "f(1" is needed to find the call, because a plain "f(" would match the first
  // definition instead.
  CallResolutionTest()
      : source("def f(x): pass\ndef f(x): pass\nf(1, 2)\n") {
    // The dialects must be loaded before the module text is parsed, since the parser cannot read
    // the custom syntax of operations from dialects it does not know.
    loadCompilerDialects(source.context);
    owner = resolver().createResolvedDecl(nullptr, {}, {}, source.find("f(1"),
                                          nullptr);
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.fn @takes_i32(%x: i32) { lit.end_fn }
          lit.fn @takes_index(%x: index) { lit.end_fn }
          lit.fn @also_index(%y: index) { lit.end_fn }
          lit.fn @with_default(%x: index, %y: index = 7) { lit.end_fn }
          lit.fn @reads_ref(%x: !lit.ref<index, imm #lit.any.origin> ref) { lit.end_fn }
          lit.fn @writes_ref(%x: !lit.ref<index, mut #lit.any.origin> ref) { lit.end_fn }
          lit.trait.decl @Tr<_Self: type> {}
        )",
        &source.context);
    // A constructor cannot use the ASSERT macros, which return from the enclosing function, so a
    // failed parse is recorded here without stopping the setup.
    EXPECT_TRUE(module);
  }

  DeclResolver &resolver() { return source.session->getDeclResolver(); }
  /// The candidate for function \p name, declared at the n-th "def".
  DeclNode *fn(llvm::StringRef name, unsigned n) {
    // The name must be a symbol of the parsed module: an absent one yields a null operation, which
    // the calls below dereference.
    mlir::Operation *op = module->lookupSymbol(name);
    // The count starts at zero and the source holds two "def"s, so 0 and 1 are the usable values;
    // n = 1 puts the notes for this candidate at 2:1.
    llvm::SMLoc at = source.find("def", n);
    // Declared in the source, as a parsed function is.
    op->setLoc(source.session->getLoc(at));
    return resolver().createResolvedDecl(op, {}, {}, at, nullptr);
  }
  // The attribute has type index, so it fits `takes_index` as it is and cannot be converted to the
  // i32 of `takes_i32`.
  mlir::TypedAttr index(int64_t v) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(&source.context), v);
  }
  // A one-bit integer converts to neither i32 nor index, which lets one operand rule out both
  // candidates.
  mlir::TypedAttr i1(bool v) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(&source.context, 1),
                                  v);
  }
  /// Resolves a direct call of 'f' at "f(1, 2)" with \p values as its
  /// positional operands.
  mlir::Attribute resolve(llvm::ArrayRef<DeclNode *> functions,
                          llvm::ArrayRef<mlir::TypedAttr> values,
                          bool emitDiagnostics = true) {
    // The nodes are a member rather than a local so that pointers to them stay valid after this
    // function returns, until the next resolution clears them.
    nodes.clear();
    // Room for the call node and one node per operand is reserved up front. The operand list and
    // the call site keep pointers into this vector, and a reallocation during the loop would leave
    // them dangling.
    nodes.reserve(values.size() + 1);
    llvm::SMLoc call = source.find("f(1");
    // The first node stands for the call itself and carries no value; operand nodes follow it in
    // argument order.
    nodes.emplace_back(UValue(), LocRange(call, source.find(")")));
    CallOperands operands(CallKind::DirectCall, &nodes.front(), LValue());
    for (auto [i, value] : llvm::enumerate(values)) {
      // Operand 0 is placed at 3:3 and operand 1 at 3:6. Further operands would share the position
      // of the second, so distinct locations exist for two operands at most.
      llvm::SMLoc at = source.find(i == 0 ? "1" : "2");
      nodes.emplace_back(UValue::param(value), LocRange(at, at));
      operands.addOperand({}, UValue::param(value), &nodes.back(),
                          PassKind::Positional);
    }
    OverloadSet set("f", functions, CallSiteInfo(owner, &nodes.front()),
                    CallKind::DirectCall);
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
    // The result is null when no single candidate is chosen, which is what the tests check with
    // EXPECT_FALSE. With `emitDiagnostics` false the outcome is the same but nothing is reported.
    return set.resolveCall(operands, emitDiagnostics, emitter);
  }
  // A null attribute, or one that is not a symbol constant, gives an empty string, so a failed
  // resolution shows up as a name mismatch instead of a crash.
  std::string calleeName(mlir::Attribute callee) {
    auto constant = llvm::dyn_cast_or_null<SymbolConstantAttr>(callee);
    return constant ? constant.getSymbol().getLeafReference().str() : "";
  }

  // Declared first, so it is destroyed last: the module and the attributes held by the nodes live
  // in this fixture's MLIR context and must not outlive it.
  test::SourceFixture source;
  // The declaration from whose scope the calls are made. It comes from the session's resolver and
  // is not freed here.
  DeclNode *owner;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::vector<SyntheticExpr> nodes;
};

// Both orders are tried so that a resolver which simply took the first or the last candidate would
// fail one of the two checks.
TEST_F(CallResolutionTest, TheCandidateThatFitsIsChosenInEitherOrder) {
  DeclNode *a = fn("takes_i32", 0), *b = fn("takes_index", 1);
  EXPECT_EQ(calleeName(resolve({a, b}, {index(1)})), "takes_index");
  EXPECT_EQ(calleeName(resolve({b, a}, {index(1)})), "takes_index");
  // A default fills the missing argument.
  EXPECT_EQ(calleeName(resolve({fn("with_default", 0)}, {index(1)})),
            "with_default");
  EXPECT_TRUE(source.diagnostics.empty());
}

// The same index value is passed to two functions whose parameters differ only in the mutability
// of the reference.
TEST_F(CallResolutionTest, ATemporaryBindsOnlyAnImmutableRef) {
  EXPECT_EQ(calleeName(resolve({fn("reads_ref", 0)}, {index(1)})),
            "reads_ref");
  // This check has to precede the failing call, because diagnostics accumulate in the fixture and
  // are not cleared in this test.
  EXPECT_TRUE(source.diagnostics.empty());
  EXPECT_FALSE(resolve({fn("writes_ref", 0)}, {index(1)}));
  // The error sits on the operand at 3:3, not on the callee at 3:1, because a single candidate's
  // failure is reported where it occurred.
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>(
                {"3:3: error: invalid call to 'f': mutable reference argument "
                 "'x' cannot bind to temporary value",
                 "1:1: note: function declared here"}));
}

TEST_F(CallResolutionTest, CallsThatNothingOrSeveralFit) {
  // The position of a name in `functions` doubles as its "def" number, so the second function gets
  // its note at 2:1. A case can therefore list two functions at most. When both candidates fail on
  // the same operand the error goes to that operand, 3:3, while an ambiguity has no operand to
  // point at and goes to the call, 3:1.
  struct Case {
    const char *name;
    llvm::SmallVector<const char *> functions;
    llvm::SmallVector<mlir::TypedAttr> operands;
    std::vector<std::string> diagnostics;
  } cases[] = {
      {"no candidates", {}, {index(1)},
       {"3:1: error: invalid call to 'f': no candidates found"}},
      {"one that does not fit",
       {"takes_i32"},
       {index(1)},
       {"3:3: error: invalid call to 'f': value passed to 'x' cannot be "
        "converted from '__mlir_type.index' to '__mlir_type.i32'",
        "1:1: note: function declared here"}},
      {"two that do not fit",
       {"takes_i32", "takes_index"},
       {i1(true)},
       {"3:3: error: no matching function in call to 'f'",
        "1:1: note: candidate not viable: value passed to 'x' cannot be "
        "converted from '__mlir_type.i1' to '__mlir_type.i32'",
        "2:1: note: candidate not viable: value passed to 'x' cannot be "
        "converted from '__mlir_type.i1' to '__mlir_type.index'"}},
      {"two that fit equally",
       {"takes_index", "also_index"},
       {index(1)},
       {"3:1: error: ambiguous call to 'f'",
        "1:1: note: candidate declared here",
        "2:1: note: candidate declared here"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    llvm::SmallVector<DeclNode *> functions;
    for (auto [i, name] : llvm::enumerate(c.functions))
      functions.push_back(fn(name, i));
    // Messages from the previous case would otherwise be counted in this one.
    source.diagnostics.clear();
    // The silent resolution runs first, so the check after it proves that it reported nothing, and
    // the reporting run then starts from an empty list and must produce exactly the expected
    // messages.
    EXPECT_FALSE(resolve(functions, c.operands, /*emitDiagnostics=*/false));
    EXPECT_TRUE(source.diagnostics.empty());
    EXPECT_FALSE(resolve(functions, c.operands));
    EXPECT_EQ(source.diagnostics, c.diagnostics);
  }
}

TEST_F(CallResolutionTest, ABindingWithoutFailureTextDecidesAsOneWithIt) {
  // A resolution that reports nothing binds its candidates without wording
  // their failures; everything resolution decides on must stay the same.
  struct Case {
    // The rows cover two bindings that succeed and four that fail for different reasons: operand
    // type, operand count, reference mutability and the lack of a function type.
    const char *name;
    const char *function;
    llvm::SmallVector<mlir::TypedAttr> operands;
  } cases[] = {
      {"fits", "takes_index", {index(1)}},
      {"fits with a default", "with_default", {index(1)}},
      {"operand type does not convert", "takes_i32", {index(1)}},
      {"too many operands", "takes_index", {index(1), index(2)}},
      {"temporary to a mutable ref", "writes_ref", {index(1)}},
      {"no function type", "Tr", {index(1)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeclNode *decl = fn(c.function, 0);
    // Only a function operation has a type generator. For the trait this returns a null type,
    // which is how the binding is told that there is nothing to bind to.
    auto generator = [&]() -> mlir::Type {
      auto op = llvm::dyn_cast<LIT::FnOp>(decl->getOp());
      return op ? mlir::Type(op.getFullFuncTypeGenerator()) : mlir::Type();
    };
    nodes.clear();
    // As in `resolve`, the capacity is fixed before any node's address is taken, because the
    // operands and the call site point into the vector.
    nodes.reserve(c.operands.size() + 1);
    nodes.emplace_back(UValue(),
                       LocRange(source.find("f(1"), source.find(")")));
    CallOperands operands(CallKind::DirectCall, &nodes.front(), LValue());
    for (auto [i, value] : llvm::enumerate(c.operands)) {
      llvm::SMLoc at = source.find(i == 0 ? "1" : "2");
      nodes.emplace_back(UValue::param(value), LocRange(at, at));
      operands.addOperand({}, UValue::param(value), &nodes.back(),
                          PassKind::Positional);
    }
    OverloadSet set("f", {decl}, CallSiteInfo(owner, &nodes.front()),
                    CallKind::DirectCall);
    source.diagnostics.clear();
    // Both bindings get identical inputs and differ only in `failureTextWanted`, so any difference
    // in the fields compared below comes from that flag.
    CandidateBinding full = bindCandidate(generator(), decl, set, operands,
                                          /*allowConversions=*/true);
    CandidateBinding silent =
        bindCandidate(generator(), decl, set, operands,
                      /*allowConversions=*/true, /*failureTextWanted=*/false);
    // Status, costs and variadic use feed the ranking of candidates; a difference in any of them
    // could make a silent resolution pick another function than a reporting one.
    EXPECT_EQ(getCandidateStatus(silent), getCandidateStatus(full));
    EXPECT_EQ(silent.paramValues, full.paramValues);
    EXPECT_EQ(silent.conversionCost, full.conversionCost);
    EXPECT_EQ(silent.referenceCost, full.referenceCost);
    EXPECT_EQ(silent.usesVariadic, full.usesVariadic);
    EXPECT_EQ(silent.unprovenConstraints, full.unprovenConstraints);
    EXPECT_EQ(silent.implicitCopies.size(), full.implicitCopies.size());
    // This must be fatal, since the block below dereferences both failures after testing only one
    // of them.
    ASSERT_EQ(silent.failure.has_value(), full.failure.has_value());
    if (full.failure) {
      // Where the failure points decides where the call's error goes.
      EXPECT_EQ(silent.failure->getSourceDiagnostic().getLocation(),
                full.failure->getSourceDiagnostic().getLocation());
      // The full binding holds a live diagnostic with its text, while the silent one keeps just a
      // location and has nothing to report.
      EXPECT_TRUE(full.failure->isActive());
      EXPECT_FALSE(silent.failure->isActive());
    }
    // Even the worded failure is only held by the binding at this point; making a candidate fail
    // must not report anything by itself.
    EXPECT_TRUE(source.diagnostics.empty());
  }
}

// Calling a trait type turns the type itself into a keyword operand for the trait's `_Self`
// parameter.
TEST_F(CallResolutionTest, ATraitCalledAsATypeBindsSelf) {
  mlir::Operation *trait = module->lookupSymbol("Tr");
  // The declaration is registered under the symbol `Tr` before the call site is built, because the
  // trait type refers to its trait by that symbol alone.
  resolver().createResolvedDeclForSymbol(
      trait, mlir::FlatSymbolRefAttr::get(&source.context, "Tr"),
      source.find("f(1"), nullptr);
  mlir::Type type = LIT::TraitType::get(
      &source.context, {mlir::FlatSymbolRefAttr::get(&source.context, "Tr")},
      {});
  SyntheticExpr node(UValue(), LocRange(source.find("f"), source.find("f")));
  CallSiteInfo site = makeTypeCallSite(owner, type, &node);
  // Fatal, because the next line takes the first operand and would be undefined on an empty list.
  ASSERT_EQ(site.operands.operands.size(), 1u);
  const CallOperand &self = site.operands.operands.front();
  EXPECT_EQ(self.keyword.getValue(), "_Self");
  EXPECT_EQ(self.value.getAttr(), getTypeValueAttr(type));
  EXPECT_TRUE(site.fallbackParams.empty());
  // A type without a declaration binds nothing.
  EXPECT_TRUE(makeTypeCallSite(owner, mlir::IndexType::get(&source.context),
                               &node)
                  .operands.operands.empty());
}

TEST_F(CallResolutionTest, AConflictingExplicitValueIsReported) {
  // [a: T, b: type]: `a` infers `T` from its operand's type; writing `b`
  // explicitly as another type is an error, not dropped.
  mlir::MLIRContext *ctx = &source.context;
  mlir::Type typeType = TypeType::get(ctx);
  // The type of the first parameter is a reference to the second. Binding `a` to an index value
  // therefore also fixes `b` to index, and an explicit `b` has to agree with that.
  mlir::Type params[] = {
      ParamType::getFromParam(ParamIndexRefAttr::get(ctx, 0, 1, typeType)),
      typeType};
  auto pog = [&](llvm::StringRef name) {
    return PogMetadataAttr::get(ctx, mlir::StringAttr::get(ctx, name),
                                PassingKind::pos_or_kw,
                                VariadicKind::not_vararg, {}, {});
  };
  // The names are listed in the same order as the types in `params`; the inference pairs the two
  // by position, and the error text takes 'b' from here.
  PogListAttr list = PogListAttr::get(ctx, {pog("a"), pog("b")}, {}, 0);
  SyntheticExpr node(UValue(), LocRange(source.find("f(1"), source.find(")")));
  SyntheticExpr first(UValue(), LocRange(source.find("1"), source.find("1")));
  SyntheticExpr second(UValue(), LocRange(source.find("2"), source.find("2")));
  // The agreeing case shows that giving `b` explicitly is accepted when it matches: index against
  // index succeeds, index against i8 fails.
  for (bool conflicting : {false, true}) {
    source.diagnostics.clear();
    CallSiteInfo site(owner, &node);
    addKeywordOperand(site, &first, index(1), {});
    mlir::Type b = conflicting ? mlir::Type(mlir::IntegerType::get(ctx, 8))
                               : mlir::Type(mlir::IndexType::get(ctx));
    addKeywordOperand(site, &second, getTypeValueAttr(b), {});
    bool inferred;
    {
      // The inner scope ends the life of the inference state before the diagnostics are read, so
      // messages it might still issue on destruction are counted too.
      ParamInf state(site, params, list, /*allowConversions=*/true, nullptr,
                     /*quiet=*/false);
      inferred = static_cast<bool>(state.inferForStruct().values);
    }
    EXPECT_EQ(inferred, !conflicting);
    if (conflicting) {
      ASSERT_EQ(source.diagnostics.size(), 1u);
      // Position 3:6 is the operand written for `b`; the message gives the inferred value first
      // and the explicit one second.
      EXPECT_EQ(source.diagnostics[0],
                "3:6: error: parameter 'b' was given two different values: "
                "'__mlir_type.index' and '__mlir_type.i8'");
    } else {
      EXPECT_TRUE(source.diagnostics.empty());
    }
  }
}

TEST_F(CallResolutionTest, UnprovenConstraintsAreReportedOnce) {
  mlir::MLIRContext *ctx = &source.context;
  // Takes the source line that the constraint should be declared on: 1 gives 1:1, and any other
  // value gives the call at 3:1. The constraint is a scalar of value 1, which the notes print as
  // 'True'.
  auto constraint = [&](unsigned line) {
    mlir::Location loc = source.session->getLocation(
        source.find(line == 1 ? "def" : "f(1"));
    return ConstraintAttr::get(ctx, SIMDAttr::getScalar(ctx, 1),
                               llvm::cast<mlir::LocationAttr>(loc));
  };
  DeclNode *takesIndex = fn("takes_index", 0);
  // An empty list must report nothing. Otherwise there is one error at the given location, one
  // summary note at the declaration, worded in the singular or plural by the number of
  // constraints, and one note per constraint in list order.
  struct Case {
    llvm::SmallVector<mlir::Attribute> constraints;
    DeclNode *decl;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, takesIndex, {}},
      {{constraint(1)},
       takesIndex,
       {"3:1: error: invalid bindings for 'takes_index': lacking evidence "
        "to prove correctness",
        "1:1: note: cannot prove constraint",
        "1:1: note: constraint declared here needs evidence for 'True'"}},
      {{constraint(1), constraint(3)},
       takesIndex,
       {"3:1: error: invalid bindings for 'takes_index': lacking evidence "
        "to prove correctness",
        "1:1: note: cannot prove constraints",
        "1:1: note: constraint declared here needs evidence for 'True'",
        "3:1: note: constraint declared here needs evidence for 'True'"}},
      // Without a declaration the value is unnamed and has no note.
      {{constraint(3)},
       nullptr,
       {"3:1: error: invalid bindings for parametric value: lacking "
        "evidence to prove correctness",
        "3:1: note: constraint declared here needs evidence for 'True'"}},
  };
  for (const Case &c : cases) {
    source.diagnostics.clear();
    // The location passed in places the error at 3:1, while the name in the message comes from the
    // declaration, hence 'takes_index' and not the 'f' of the source.
    reportUnprovenConstraints(c.constraints, *source.session,
                              source.find("f(1"), c.decl);
    EXPECT_EQ(source.diagnostics, c.expected);
  }
}

// `Tr` has an empty body, so there is no alias to substitute for the concrete type and the
// generator must come back as the same uniqued type.
TEST_F(CallResolutionTest, ATraitWithoutAliasesKeepsItsMethodsGenerator) {
  DeclNode *trait = resolver().createResolvedDecl(
      module->lookupSymbol("Tr"), {}, {}, source.find("def"), nullptr);
  auto method = llvm::cast<LIT::FnOp>(module->lookupSymbol("takes_index"));
  mlir::Type generator = method.getFullFuncTypeGenerator();
  EXPECT_EQ(specializeTraitMethodForSelf(resolver(), trait, method, generator,
                                         getTypeValueAttr(mlir::IndexType::get(
                                             &source.context))),
            generator);
  // A witness the evaluator cannot find stays a lookup, typed as asked.
  mlir::StringAttr name = mlir::StringAttr::get(&source.context, "m");
  auto [value, type] = evaluateWitness(
      nullptr, getTypeValueAttr(mlir::IndexType::get(&source.context)), name,
      name, generator);
  // The result is an unevaluated witness attribute rather than null, so the caller still gets a
  // value of the type it requested.
  EXPECT_TRUE(llvm::isa_and_nonnull<GetWitnessAttr>(value));
  EXPECT_EQ(type, generator);
}

} // namespace

TEST_F(CallResolutionTest, ACandidateThatCannotBeBoundSilentlyIsNotViable) {
  // A declaration without a function type has nothing to bind the operands
  // to: the call fails with a reason of its own instead of choosing it.
  DeclNode *notAFunction = fn("Tr", 0);
  EXPECT_FALSE(resolve({notAFunction}, {index(1)}));
  // Fatal, because the first message is read next.
  ASSERT_FALSE(source.diagnostics.empty());
  EXPECT_EQ(source.diagnostics.front(),
            "3:1: error: invalid call to 'f': its arguments cannot be bound "
            "to the call's operands");
  source.diagnostics.clear();
  // Alongside a function that fits, the unbindable candidate is passed over without a message,
  // even though it comes first.
  EXPECT_EQ(calleeName(resolve({notAFunction, fn("takes_index", 1)},
                               {index(1)})),
            "takes_index");
  EXPECT_TRUE(source.diagnostics.empty());
}
