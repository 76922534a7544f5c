//===- BindingTest.cpp - Parameter binding and the evaluation context -----===//
//
// Substitution of bound values through attributes and types, binding of
// generator parameters, and the module-backed evaluation context.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOBindingTest : public ::testing::Test {
protected:
  ZADOBindingTest() { context.loadDialect<ZADODialect>(); }

  Type index() { return IndexType::get(&context); }
  IntegerAttr integer(int64_t value) { return IntegerAttr::get(index(), value); }
  ParamIndexRefAttr ref(size_t depth, size_t idx, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, idx, type ? type : index());
  }
  ParamDeclRefAttr named(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(&context, StringAttr::get(&context, name),
                                 type ? type : index());
  }
  SIMDType simdOf(TypedAttr size) {
    return SIMDType::get(&context, size, DTypeConstantAttr::get(&context, DType(81)));
  }
  TypedAttr boolean(bool value) {
    return SIMDAttr::get(&context,
                         {SIMDElementValue(llvm::APInt(1, value), 1)},
                         SIMDType::getScalarBool(&context));
  }

  MLIRContext context;
};

/// An evaluation context that reports, and keeps what it was told.
struct ReportingContext : ParamEvalContext {
  using ParamEvalContext::ParamEvalContext;
  bool shouldReportErrors() override { return true; }
  void reportError(const llvm::Twine &message) override {
    messages.push_back(message.str());
  }
  std::vector<std::string> messages;
};

//===----------------------------------------------------------------------===//
// Substitution
//===----------------------------------------------------------------------===//

TEST_F(ZADOBindingTest, ParameterFreeValuesBypassTheCache) {
  ParamBinder binder = ParamBinder::initPositional({integer(1)});
  EXPECT_EQ(binder.substituteAttr(integer(5), 0), integer(5));
  Type i32 = IntegerType::get(&context, 32);
  EXPECT_EQ(binder.substituteType(i32, 0), i32);
  EXPECT_EQ(binder.getCacheSize(), 0u);
  EXPECT_FALSE(binder.substituteAttr(Attribute(), 0));
}

TEST_F(ZADOBindingTest, ReferencesAreReplacedOrKeptWithTheirTypesSubstituted) {
  auto decl = ParamDeclAttr::get(&context, StringAttr::get(&context, "N"),
                                 index());
  ParamBinder binder = ParamBinder::init({decl}, {integer(7)});
  EXPECT_EQ(binder.substituteAttr(named("N"), 0), integer(7));
  // An unbound name stays a reference; its type is substituted.
  binder.appendPositional(integer(4));
  EXPECT_EQ(binder.substituteAttr(named("M", simdOf(ref(0, 0))), 0),
            named("M", simdOf(integer(4))));
  // A positional reference of another depth is another scope's parameter.
  EXPECT_EQ(binder.substituteAttr(ref(1, 0), 0), ref(1, 0));
  // An index beyond the bound values is left unbound, not read.
  EXPECT_EQ(binder.substituteAttr(ref(0, 9), 0), ref(0, 9));
}

TEST_F(ZADOBindingTest, BindingANameAgainForgetsWhatWasSubstitutedBefore) {
  ParamBinder binder;
  Type type = simdOf(named("N"));
  // Unbound, the reference stays; the memo keeps that answer.
  EXPECT_EQ(binder.substituteType(type, 0), type);
  binder.bindName(StringAttr::get(&context, "N"), integer(2));
  EXPECT_EQ(binder.substituteType(type, 0), simdOf(integer(2)));
  binder.bindName(StringAttr::get(&context, "N"), integer(3));
  EXPECT_EQ(binder.substituteType(type, 0), simdOf(integer(3)));
}

TEST_F(ZADOBindingTest, AValueThatBreaksItsContainerFailsTheSubstitution) {
  // Names bound from IR are not type-checked; a value of another type that
  // would make an invalid SIMD type or operator fails the rewrite instead of
  // building (MLIR's builders assert their verifiers), and says nothing.
  std::vector<std::string> leaked;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    leaked.push_back(diag.str());
    return success();
  });
  auto text = StringAttr::get(&context, "four");
  ParamBinder binder = ParamBinder::initPositional({text});
  EXPECT_FALSE(binder.substituteType(simdOf(ref(0, 0)), 0));
  auto sum = ParamOperatorAttr::get(&context, POC::add, {ref(0, 0), integer(1)},
                                    index());
  EXPECT_FALSE(binder.substituteAttr(sum, 0));
  auto list = ParamListAttr::get(&context, {ref(0, 0), integer(2)},
                                 ParamListType::get(&context, index()));
  EXPECT_FALSE(binder.substituteAttr(list, 0));
  // A cast from a builtin value into SIMD form checks its argument's new type.
  SIMDType indexLanes = getSIMDTypeForBuiltinType(index());
  ASSERT_TRUE(indexLanes);
  auto fromBuiltin = CastFromBuiltinAttr::get(&context, ref(0, 0), indexLanes);
  EXPECT_FALSE(binder.substituteAttr(fromBuiltin, 0));
  EXPECT_TRUE(leaked.empty());
  EXPECT_TRUE(ParamBinder::initPositional({ref(1, 0)})
                  .substituteAttr(fromBuiltin, 0));
  // The same rewrites with a value of the right type succeed.
  ParamBinder good = ParamBinder::initPositional({integer(4)});
  EXPECT_EQ(good.substituteType(simdOf(ref(0, 0)), 0), simdOf(integer(4)));
  EXPECT_EQ(good.substituteAttr(list, 0),
            ParamListAttr::get(&context, {integer(4), integer(2)},
                               ParamListType::get(&context, index())));
}

TEST_F(ZADOBindingTest, ASubElementOfAnotherKindOrCountFailsTheRebuild) {
  // MLIR's replacement casts every new sub-element to its parameter's class;
  // the checked rebuild refuses one of another class, or too few or too many,
  // before any cast.
  Type i8 = IntegerType::get(&context, 8);
  auto pointer = PointerType::get(&context, index(), integer(0), false);
  EXPECT_EQ(V::rebuildChecked(pointer, {integer(1)}, {i8}),
            PointerType::get(&context, i8, integer(1), false));
  struct Case {
    const char *name;
    SmallVector<Attribute> attrs;
    SmallVector<Type> types;
  } cases[] = {
      {"an address space that is not a typed value", {UnitAttr::get(&context)},
       {i8}},
      {"an address space of the wrong type",
       {StringAttr::get(&context, "far")}, {i8}},
      {"a missing element type", {integer(1)}, {}},
      {"one sub-element too many", {integer(1), integer(2)}, {i8}},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(V::rebuildChecked(pointer, c.attrs, c.types)) << c.name;
}

TEST_F(ZADOBindingTest, ValuesOfOtherClassesBreakingTheirContainerFail) {
  // The emission kind of a compile request must be an index value naming
  // one of six kinds; the function stays a named reference.
  auto request = cast<TypedAttr>(parseAttribute(
      "#zado.compile_assembly<current_target(), *(0,0), opts, false, "
      ":!zado.type F> : !zado.string",
      &context));
  ASSERT_TRUE(request);
  auto text = StringAttr::get(&context, "four");
  EXPECT_FALSE(ParamBinder::initPositional({text}).substituteAttr(request, 0));
  EXPECT_FALSE(
      ParamBinder::initPositional({integer(7)}).substituteAttr(request, 0));
  auto bound = dyn_cast_or_null<CompileAssemblyAttr>(
      ParamBinder::initPositional({integer(2)}).substituteAttr(request, 0));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getEmissionKind(), integer(2));
}

TEST_F(ZADOBindingTest, SubstitutedOperatorsComeOutSimplified) {
  ParamDeclAttr decl =
      ParamDeclAttr::get(&context, StringAttr::get(&context, "N"), index());
  TypedAttr isOne = ParamOperatorAttr::get(POC::eq, {named("N"), integer(1)});
  ASSERT_TRUE(isa<ParamOperatorAttr>(isOne));
  // eq(N, 1) with N := 1 is the constant true, not an operator over 1 and 1.
  Attribute bound = ParamBinder::init({decl}, {integer(1)}).substituteAttr(isOne, 0);
  EXPECT_FALSE(isa_and_nonnull<ParamOperatorAttr>(bound));
  EXPECT_EQ(bound, ParamOperatorAttr::get(POC::eq, {integer(1), integer(1)}));
  Attribute other = ParamBinder::init({decl}, {integer(2)}).substituteAttr(isOne, 0);
  EXPECT_EQ(other, ParamOperatorAttr::get(POC::eq, {integer(2), integer(1)}));
  EXPECT_NE(bound, other);
}

TEST_F(ZADOBindingTest, ScopesAreCountedAndInsertedValuesAreShifted) {
  // Inside a generator literal, (1, k) is the bound scope's parameter k and
  // (0, 0) the literal's own.
  ParamBinder binder = ParamBinder::initPositional({integer(3), integer(8)});
  auto literal = GeneratorAttr::get(
      &context,
      ParamOperatorAttr::get(&context, POC::add, {ref(1, 1), ref(0, 0)}, index()),
      {index()}, {});
  // The body is rebuilt through the simplifier.
  auto expected = GeneratorAttr::get(
      &context, ParamOperatorAttr::get(POC::add, {integer(8), ref(0, 0)}),
      {index()}, {});
  EXPECT_EQ(binder.substituteAttr(literal, 0), expected);

  // A bound value that refers outward, inserted one scope deep, has its
  // references raised by one plus the binder's offset.
  ParamBinder outward = ParamBinder::initPositional({ref(0, 2)});
  outward.setDepthOffset(1);
  auto deep = GeneratorAttr::get(&context, ref(1, 0), {index()}, {});
  EXPECT_EQ(outward.substituteAttr(deep, 0),
            GeneratorAttr::get(&context, ref(2, 2), {index()}, {}));
}

TEST_F(ZADOBindingTest, AConstantConditionChoosesOneBranch) {
  Type boolType = SIMDType::getScalarBool(&context);
  auto cond = ParamOperatorAttr::get(
      &context, POC::cond, {ref(0, 0, boolType), ref(0, 1), ref(0, 2)}, index());
  ParamBinder chooseThen =
      ParamBinder::initPositional({boolean(true), integer(10), integer(20)});
  EXPECT_EQ(chooseThen.substituteAttr(cond, 0), integer(10));
  ParamBinder chooseElse =
      ParamBinder::initPositional({boolean(false), integer(10), integer(20)});
  EXPECT_EQ(chooseElse.substituteAttr(cond, 0), integer(20));
  // The branch not taken is never substituted, so its failure is harmless:
  // a deferred type whose parse fails in a reporting context counts nothing
  // against the chosen branch.
  // A condition that stays symbolic keeps the operator, operands substituted.
  ParamBinder open = ParamBinder::initPositional({nullptr, integer(10)});
  EXPECT_EQ(open.substituteAttr(cond, 0),
            ParamOperatorAttr::get(&context, POC::cond,
                                   {ref(0, 0, boolType), integer(10), ref(0, 2)},
                                   index()));
}

TEST_F(ZADOBindingTest, DeferredTypesMaterialiseOnceTheirTextIsKnown) {
  auto deferred = [&](StringRef head, Attribute piece) {
    return MLIRDeferredType::get(
        &context,
        AttrCtorDeferredAttr::get(
            &context, {StringAttr::get(&context, head),
                       ToStringDeferredAttr::get(&context, piece,
                                                 UnitAttr::get(&context))}));
  };
  ReportingContext evaluator;
  ParamBinder binder;
  binder.setEvaluator(&evaluator);
  EXPECT_EQ(binder.substituteType(
                deferred("i", IntegerAttr::get(IntegerType::get(&context, 64), 32)),
                0),
            IntegerType::get(&context, 32));

  // A bad text keeps the deferred form; the message goes to the evaluator and
  // nothing reaches the context's handlers.
  std::vector<std::string> leaked;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    leaked.push_back(diag.str());
    return success();
  });
  Type bad = deferred("!zado.", StringAttr::get(&context, "nonsense"));
  EXPECT_EQ(binder.substituteType(bad, 0), bad);
  ASSERT_EQ(evaluator.messages.size(), 1u);
  EXPECT_EQ(evaluator.messages[0],
            "invalid MLIR type in deferred_type: !zado.nonsense");
  EXPECT_TRUE(leaked.empty());
}

TEST_F(ZADOBindingTest, SilencingKeepsOtherThreadsDiagnostics) {
  std::vector<std::string> seen;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    seen.push_back(diag.str());
    return success();
  });
  {
    V::ThisThreadDiagnosticSilencer silence(&context);
    emitError(UnknownLoc::get(&context)) << "mine";
    std::thread other(
        [&] { emitError(UnknownLoc::get(&context)) << "another thread's"; });
    other.join();
  }
  emitError(UnknownLoc::get(&context)) << "after";
  EXPECT_EQ(seen, (std::vector<std::string>{"another thread's", "after"}));
}

TEST_F(ZADOBindingTest, AVerifiersQuietEmitterSilencesFromItsFirstDiagnostic) {
  // What the verifier reports through the emitter, and anything its thread
  // reports after that while the emitter lives, reaches nobody; the thread's
  // diagnostics before the first one pass, as they do once it is gone.
  std::vector<std::string> seen;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    seen.push_back(diag.str());
    return success();
  });
  {
    V::LazyQuietEmitter quiet(&context);
    emitError(UnknownLoc::get(&context)) << "before";
    quiet() << "the verifier's";
    quiet() << "the verifier's second";
    emitError(UnknownLoc::get(&context)) << "during";
  }
  emitError(UnknownLoc::get(&context)) << "after";
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "after"}));
}

//===----------------------------------------------------------------------===//
// Generator parameters
//===----------------------------------------------------------------------===//

TEST_F(ZADOBindingTest, AnUnboundParameterBecomesAResidualParameter) {
  SmallVector<Type> params(3, index());
  auto unbound = UnboundAttr::get(&context, index());
  std::optional<GeneratorBinding> binding = bindGeneratorParams(
      params, {integer(1), unbound, integer(3)}, nullptr, nullptr);
  ASSERT_TRUE(binding);
  EXPECT_TRUE(binding->boundMask[0]);
  EXPECT_FALSE(binding->boundMask[1]);
  EXPECT_TRUE(binding->boundMask[2]);
  ASSERT_EQ(binding->unboundTypes.size(), 1u);
  // Used in the generator's own scope, parameter 1 becomes parameter 0 of
  // the residual generator.
  EXPECT_EQ(binding->binder.substituteAttr(ref(0, 1), 0), ref(0, 0));
  EXPECT_EQ(binding->binder.substituteAttr(ref(0, 2), 0), integer(3));
}

TEST_F(ZADOBindingTest, LaterParameterTypesSeeEarlierValues) {
  // Parameter 1 is a SIMD of parameter 0 lanes.
  Type simdType = simdOf(ref(0, 0));
  SmallVector<SIMDElementValue> lanes(4, SIMDElementValue(llvm::APInt(32, 0), 81));
  auto value = SIMDAttr::get(&context, lanes, simdOf(integer(4)));
  std::optional<GeneratorBinding> binding = bindGeneratorParams(
      {index(), simdType}, {integer(4), value}, nullptr, nullptr);
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->binder.getPositional()[1], value);
}

TEST_F(ZADOBindingTest, BindingErrorsAreReportedThroughTheCallback) {
  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    messages.push_back(diag.str());
    return success();
  });
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  SmallVector<Type> params(3, index());
  EXPECT_FALSE(bindGeneratorParams(params, {integer(1), integer(2)}, nullptr, emit));
  EXPECT_FALSE(bindGeneratorParams({index()},
                                   {StringAttr::get(&context, "x")}, nullptr,
                                   emit));
  // Without a callback nothing is said.
  EXPECT_FALSE(bindGeneratorParams(params, {}, nullptr, nullptr));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "generator type expects 3 parameters but got bindings for 2");
  EXPECT_EQ(messages[1], "caller input parameter #0 has type none but callee "
                         "expected type index");
}

TEST_F(ZADOBindingTest, DependenceOnParametersLooksOutsideTheElement) {
  EXPECT_FALSE(dependsOnParameters(integer(3)));
  EXPECT_TRUE(dependsOnParameters(named("N")));
  EXPECT_TRUE(dependsOnParameters(ref(0, 0)));
  // A reference to the literal's own parameter is closed over.
  EXPECT_FALSE(dependsOnParameters(GeneratorAttr::get(&context, ref(0, 0),
                                                      {index()}, {})));
  EXPECT_TRUE(dependsOnParameters(GeneratorAttr::get(&context, ref(1, 0),
                                                     {index()}, {})));
  EXPECT_TRUE(dependsOnParameters(simdOf(ref(0, 0))));
}

// What may be skipped before a substitution is what it would give back
// unchanged, inside a dictionary as much as alone.
TEST_F(ZADOBindingTest, WhatSubstitutionCannotChangeIsKnownBeforehand) {
  auto decl = ParamDeclAttr::get(&context, StringAttr::get(&context, "N"),
                                 index());
  auto dict = [&](Attribute value) {
    return DictionaryAttr::get(
        &context, {NamedAttribute(StringAttr::get(&context, "a"), integer(1)),
                   NamedAttribute(StringAttr::get(&context, "b"), value)});
  };
  Attribute cases[] = {integer(3),
                       named("N"),
                       TypeAttr::get(simdOf(ref(0, 0))),
                       TypeAttr::get(simdOf(named("N"))),
                       dict(integer(2)),
                       dict(named("N")),
                       DictionaryAttr::get(&context, {})};
  for (Attribute attr : cases) {
    ParamBinder binder = ParamBinder::init({decl}, {integer(7)});
    binder.appendPositional(integer(4));
    bool changed = binder.substituteAttr(attr, 0) != attr;
    EXPECT_EQ(canSubstitutionChange(attr), changed);
  }
  EXPECT_FALSE(canSubstitutionChange(Attribute()));
}

//===----------------------------------------------------------------------===//
// Module-backed evaluation
//===----------------------------------------------------------------------===//

class ZADOEvalContextTest : public ZADOBindingTest {
protected:
  ZADOEvalContextTest() {
    module = ModuleOp::create(UnknownLoc::get(&context));
    // Callee "g" computes N + 1 from its parameter N.
    addSymbol("zado.generator", "g",
              ParamOperatorAttr::get(&context, POC::add,
                                     {named("N"), integer(1)}, index()));
    addSymbol("zado.generator", "bare", nullptr);
    addSymbol("zado.func", "f", integer(0));
  }
  ~ZADOEvalContextTest() override { module->erase(); }

  void addSymbol(StringRef opName, StringRef name, TypedAttr inlinedForm) {
    OperationState state(UnknownLoc::get(&context), opName);
    state.addAttribute(SymbolTable::getSymbolAttrName(),
                       StringAttr::get(&context, name));
    state.addAttribute(
        "inputParams",
        ParamDeclArrayAttr::get(
            &context, {ParamDeclAttr::get(&context,
                                          StringAttr::get(&context, "N"),
                                          index()),
                       ParamDeclAttr::get(&context,
                                          StringAttr::get(&context, "M"),
                                          index())}));
    if (inlinedForm)
      state.addAttribute("inlinedForm", inlinedForm);
    module.getBody()->push_back(Operation::create(state));
  }

  /// `apply` of the symbol constant `callee` with these parameter values.
  TypedAttr apply(StringRef callee, ArrayRef<TypedAttr> values) {
    auto funcType = FuncType::get(FunctionType::get(&context, {}, {index()}),
                                  {}, FuncTypeFlags::None);
    auto generatorType = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType, {}));
    auto constant = SymbolConstantAttr::get(
        &context, FlatSymbolRefAttr::get(&context, callee), values,
        generatorType);
    return ParamOperatorAttr::get(&context, POC::apply, {constant}, index());
  }

  ModuleOp module;
  SymbolTableCollection symbolTables;
};

TEST_F(ZADOEvalContextTest, ApplicationsOfGeneratorsWithAnInlinedForm) {
  ParamEvalContext evaluator(module, &symbolTables);
  std::optional<Attribute> value = evaluator.evaluate(apply("g", {integer(4)}));
  ASSERT_TRUE(value);
  // The substituted body folds.
  EXPECT_EQ(*value, integer(5));
  // Fewer values than declarations leave the rest as references.
  auto unboundM = ParamOperatorAttr::get(&context, POC::add,
                                         {named("N"), integer(1)}, index());
  EXPECT_EQ(evaluator.evaluate(apply("g", {})), std::optional<Attribute>(unboundM));
  // A function, a generator without inlined form, a missing symbol and a
  // value that is no operator have no value here.
  EXPECT_FALSE(evaluator.evaluate(apply("f", {integer(4)})));
  EXPECT_FALSE(evaluator.evaluate(apply("bare", {integer(4)})));
  EXPECT_FALSE(evaluator.evaluate(apply("missing", {integer(4)})));
  EXPECT_FALSE(evaluator.evaluate(integer(4)));
  EXPECT_FALSE(evaluator.shouldReportErrors());
}

TEST_F(ZADOEvalContextTest, LookupsAnswerOnlyTheirOwnKind) {
  ParamEvalContext evaluator(module, &symbolTables);
  EXPECT_TRUE(evaluator.lookupGenerator(FlatSymbolRefAttr::get(&context, "g")));
  EXPECT_FALSE(evaluator.lookupGenerator(FlatSymbolRefAttr::get(&context, "f")));
  EXPECT_FALSE(
      evaluator.lookupConformance(StringAttr::get(&context, "g"), module));
  // A binder built by the context evaluates through it.
  bool called = false;
  evaluator.withBinder(
      {ParamDeclAttr::get(&context, StringAttr::get(&context, "N"), index())},
      {integer(2)}, [&](ParamBinder &binder) {
        called = true;
        EXPECT_EQ(binder.getEvaluator(), &evaluator);
        EXPECT_EQ(binder.substituteAttr(named("N"), 0), integer(2));
      });
  EXPECT_TRUE(called);
}

//===----------------------------------------------------------------------===//
// Struct alignment, checked in context
//===----------------------------------------------------------------------===//

struct AlignmentCase {
  int64_t alignment;
  const char *message; // null when the alignment passes
};

class StructAlignmentTest : public ZADOBindingTest,
                            public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(StructAlignmentTest, ReportsOnlyBadAlignments) {
  auto fields = UnknownAttr::get(&context,
                                 ParamListType::get(&context, TypeType::get(&context)));
  auto memoryOnly = IntegerAttr::get(IntegerType::get(&context, 1), 0);
  auto type = StructType::get(&context, fields, memoryOnly,
                              integer(GetParam().alignment), false);
  ReportingContext evaluator;
  EXPECT_FALSE(type.evaluateInContext(evaluator));
  // Substitution skips only a struct the check passes: one that holds no
  // parameter but a bad alignment is still checked, and reported, by it.
  bool bad = GetParam().message != nullptr;
  EXPECT_EQ(type.canContextChange(), bad);
  EXPECT_EQ(canSubstitutionChange(Type(type)), bad);
  ReportingContext substituted;
  ParamBinder binder;
  binder.setEvaluator(&substituted);
  EXPECT_EQ(binder.substituteType(type, 0), Type(type));
  EXPECT_EQ(substituted.messages.size(), bad ? 1u : 0u);
  if (!bad) {
    EXPECT_TRUE(evaluator.messages.empty());
    return;
  }
  ASSERT_EQ(evaluator.messages.size(), 1u);
  EXPECT_EQ(evaluator.messages[0], GetParam().message);
  EXPECT_EQ(substituted.messages[0], GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, StructAlignmentTest,
    ::testing::Values(
        AlignmentCase{1, nullptr}, AlignmentCase{16, nullptr},
        AlignmentCase{int64_t(1) << 29, nullptr},
        AlignmentCase{0, "struct alignment must be a positive power of 2, got 0"},
        AlignmentCase{-4,
                      "struct alignment must be a positive power of 2, got -4"},
        AlignmentCase{3, "struct alignment must be a positive power of 2, got 3"},
        AlignmentCase{int64_t(1) << 30,
                      "struct alignment exceeds maximum alignment (2^29), got "
                      "1073741824"}));

TEST_F(ZADOBindingTest, AParametricAlignmentIsReportedOnlyWhenAsked) {
  auto fields = UnknownAttr::get(&context,
                                 ParamListType::get(&context, TypeType::get(&context)));
  auto memoryOnly = IntegerAttr::get(IntegerType::get(&context, 1), 0);
  auto type = StructType::get(&context, fields, memoryOnly, ref(0, 0), false);
  ParamEvalContext quiet;
  EXPECT_FALSE(type.evaluateInContext(quiet));
  ReportingContext loud;
  EXPECT_FALSE(type.evaluateInContext(loud));
  EXPECT_EQ(loud.messages,
            (std::vector<std::string>{
                "alignment did not fold to a concrete integer by materialization"}));
  // The binder runs the check after substituting into the type.
  ParamBinder binder = ParamBinder::initPositional({integer(3)});
  binder.setEvaluator(&loud);
  EXPECT_TRUE(binder.substituteType(type, 0));
  EXPECT_EQ(loud.messages.back(),
            "struct alignment must be a positive power of 2, got 3");
}

} // namespace
