//===- PipelinesTest.cpp - The middle end's pass order --------------------===//
//
// The pipelines are checked in their printed form: the order of the passes
// on each anchor and the options each receives follow from the optimisation
// and debug levels alone.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/PassManager.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;

namespace {

// Only the two levels are overridden. The rest keeps the host defaults, so the texts in `kCases`
// pin those defaults too: a changed default that reaches a pass option, such as the one printed as
// `loop-unrolling-warn-threshold=65536`, fails the comparison although no pass has moved.
CompilationOptions makeOptions(int level, DebugLevel debug) {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.optimizationLevel = level;
  options.debugLevel = debug;
  return options;
}

// The pipelines are built and printed but never run, so no test here needs a module. GoogleTest
// creates a new fixture for each test, hence each starts with its own context.
class PipelinesTest : public ::testing::Test {
protected:
  PipelinesTest() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    // Appending merges the registrations into the context's own registry, so the local `registry`
    // may go away when the constructor ends. It makes the dialects available without loading them.
    context.appendDialectRegistry(registry);
  }

  using Builder = void (*)(OpPassManager &, const CompilationOptions &);
  // Takes a builder by function pointer, so it fits only functions that receive the pass manager
  // first and the options second. The other two shapes of builder are driven by `printElaboration`
  // and by the lambda in the inliner test.
  std::string print(Builder builder, const CompilationOptions &options) {
    // The `any` anchor ties the outer manager to no particular operation. With explicit nesting, a
    // pass restricted to another operation is an error instead of being wrapped silently, so a
    // `zado.func(...)` group in the text is one the builder asked for itself.
    PassManager pm(&context, "any", OpPassManager::Nesting::Explicit);
    builder(pm, options);
    std::string text;
    // The stream keeps a reference to `text`, which therefore has to be declared first and outlive
    // it.
    llvm::raw_string_ostream os(text);
    pm.printAsTextualPipeline(os);
    return text;
  }
  // Same steps as `print`, needed separately because `addElaborationPasses` also takes a target
  // and a fourth argument and so does not match `Builder`.
  std::string printElaboration(const CompilationOptions &options) {
    PassManager pm(&context, "any", OpPassManager::Nesting::Explicit);
    // The target is a null attribute. That is enough here, since the passes are only added and
    // printed, and no target shows up in the expected text.
    ZADO::addElaborationPasses(pm, TargetInfoAttr(), options, {});
    std::string text;
    llvm::raw_string_ostream os(text);
    pm.printAsTextualPipeline(os);
    return text;
  }

  MLIRContext context;
};

// One pair of levels with the complete text expected from each of the three stages. The texts are
// compared whole, so adding, moving or re-optioning a pass means updating each case it appears in.
// MLIR prints a pass's options sorted by name, so a new option belongs at its alphabetical place
// within the braces.
struct PipelineCase {
  int level;
  DebugLevel debug;
  const char *pre;
  const char *elaboration;
  const char *post;
};

// Level 0 without debug info: the short pre-elaboration pipeline, debug
// info stripped once, before lowering LIT, no cse, interpretation
// pre-optimised, never updated debug info in the inliner.
// Level 1 with synthetic debug info: the second and third rounds over the
// generators, no dead-argument elimination, immediate debug updates.
// Level 2 with full debug info: no stripping anywhere, unused parameters
// removed, concretised debug info, the second unrolling round and
// dead-argument elimination.
const PipelineCase kCases[] = {
    {0, DebugLevel::None,
     "any(debuginfo-strip{preserveLineTables=false},lower-semantic-cf,"
     "check-lifetimes{extend-trivial-debug-lifetimes=true},"
     "lower-lit{debug-info-language=Zelk},"
     "outline-closures-new{debug-build=false},eliminate-dead-symbols,"
     "inline-param{nodebug-only=true optimization-level=0 update-debug-info=false},"
     "verify-parameters{simplify=true})",
     "any(eliminate-dead-symbols,"
     "outline-closures{debug-build=false},lift-and-fold-apply,"
     "reorder-param-ops,"
     "elaborate-generators{elaborate-debuginfo=false error-include-prelude=false error-verbose=simple-params loop-unrolling-warn-threshold=65536 optimize-interpret=true raz-depth=4294967295 use-parametric-interpret=false})",
     "any(eliminate-duplicate-functions,eliminate-dead-symbols,"
     "resolve-compiler-promises,"
     "zado.func(lower-arg-conventions{mem-to-reg-size-limit=256}),"
     "lower-calling-conventions,zado.func(mem-2-reg),"
     "infer-function-attrs,"
     "automatic-inline{func-pipeline= optimization-level=0 update-debug-info=never},"
     "zado.func(sroa{raz-num-elements=256},mem-2-reg,canonicalizer,"
     "raise-for-loops,loop-unrolling{optimization-level=0}),"
     "eliminate-dead-symbols,zado.func(lower-loops),lower-closures,"
     "lower-async-functions,eliminate-dead-symbols)"},
    {1, DebugLevel::Synthetic,
     "any(debuginfo-strip{preserveLineTables=false},lower-semantic-cf,"
     "check-lifetimes{extend-trivial-debug-lifetimes=false},"
     "lower-lit{debug-info-language=Zelk},"
     "outline-closures-new{debug-build=true},eliminate-dead-symbols,"
     "zado.generator(sroa{raz-num-elements=256},mem-2-reg,"
     "canonicalizer),"
     "inline-param{nodebug-only=true optimization-level=1 update-debug-info=true},"
     "verify-parameters{simplify=true},eliminate-dead-symbols,"
     "zado.generator(sroa{raz-num-elements=256},mem-2-reg,sccp,"
     "canonicalizer),eliminate-dead-symbols,apply-inliner,"
     "inline-param{nodebug-only=true optimization-level=1 update-debug-info=true},"
     "verify-parameters{simplify=true},zado.generator(sroa{raz-num-elements=256},"
     "mem-2-reg,canonicalizer))",
     "any(eliminate-dead-symbols,outline-closures{debug-build=true},"
     "zado.generator(cse),lift-and-fold-apply,reorder-param-ops,"
     "elaborate-generators{elaborate-debuginfo=false error-include-prelude=false error-verbose=simple-params loop-unrolling-warn-threshold=65536 optimize-interpret=false raz-depth=4294967295 use-parametric-interpret=false})",
     "any(eliminate-duplicate-functions,eliminate-dead-symbols,"
     "resolve-compiler-promises,"
     "zado.func(lower-arg-conventions{mem-to-reg-size-limit=256}),"
     "lower-calling-conventions,zado.func(mem-2-reg),"
     "infer-function-attrs,"
     "automatic-inline{func-pipeline= optimization-level=1 update-debug-info=immediate},"
     "synth-debuginfo{debug-info-language=Zelk},"
     "zado.func(sroa{raz-num-elements=256},mem-2-reg,canonicalizer,"
     "raise-for-loops,loop-unrolling{optimization-level=1}),"
     "zado.func(sroa{raz-num-elements=256},mem-2-reg,sccp,canonicalizer,"
     "cse),eliminate-dead-symbols,arg-promotion{mem-to-reg-size-limit=256},"
     "zado.func(raise-for-loops,"
     "loop-unrolling{optimization-level=1},sroa{raz-num-elements=256},"
     "mem-2-reg,canonicalizer,cse),zado.func(lower-loops),"
     "lower-closures,lower-async-functions,eliminate-dead-symbols)"},
    {2, DebugLevel::Full,
     "any(lower-semantic-cf,"
     "check-lifetimes{extend-trivial-debug-lifetimes=false},"
     "lower-lit{debug-info-language=Zelk},"
     "outline-closures-new{debug-build=true},remove-unused-params,"
     "eliminate-dead-symbols,"
     "zado.generator(sroa{raz-num-elements=256},mem-2-reg,"
     "canonicalizer),"
     "inline-param{nodebug-only=true optimization-level=2 update-debug-info=true},"
     "verify-parameters{simplify=true},remove-unused-params,"
     "eliminate-dead-symbols,"
     "zado.generator(sroa{raz-num-elements=256},mem-2-reg,sccp,"
     "canonicalizer),remove-unused-params,eliminate-dead-symbols,"
     "apply-inliner,"
     "inline-param{nodebug-only=true optimization-level=2 update-debug-info=true},"
     "verify-parameters{simplify=true},zado.generator(sroa{raz-num-elements=256},"
     "mem-2-reg,canonicalizer),remove-unused-params)",
     "any(eliminate-dead-symbols,outline-closures{debug-build=true},"
     "zado.generator(cse),lift-and-fold-apply,reorder-param-ops,"
     "elaborate-generators{elaborate-debuginfo=true error-include-prelude=false error-verbose=simple-params loop-unrolling-warn-threshold=65536 optimize-interpret=false raz-depth=4294967295 use-parametric-interpret=false})",
     "any(eliminate-duplicate-functions,eliminate-dead-symbols,"
     "resolve-compiler-promises,"
     "zado.func(lower-arg-conventions{mem-to-reg-size-limit=256}),"
     "lower-calling-conventions,zado.func(mem-2-reg),"
     "infer-function-attrs,"
     "automatic-inline{func-pipeline= optimization-level=2 update-debug-info=immediate},"
     "zado.func(sroa{raz-num-elements=256},mem-2-reg,canonicalizer,"
     "raise-for-loops,loop-unrolling{optimization-level=2}),"
     "zado.func(sroa{raz-num-elements=256},mem-2-reg,sccp,canonicalizer,"
     "cse),eliminate-dead-symbols,arg-promotion{mem-to-reg-size-limit=256},"
     "zado.func(raise-for-loops,"
     "loop-unrolling{optimization-level=2},sroa{raz-num-elements=256},"
     "mem-2-reg,canonicalizer,cse),zado.func(raise-for-loops,"
     "loop-unrolling{optimization-level=2},sroa{raz-num-elements=256},"
     "mem-2-reg,simplify-cf,canonicalizer,cse),zado.func(lower-loops),"
     "lower-closures,lower-async-functions,dead-argument-elimination,"
     "eliminate-dead-symbols)"},
};

TEST_F(PipelinesTest, PassesFollowTheLevelsInTheirFixedOrder) {
  for (const PipelineCase &c : kCases) {
    // Adds the levels to each failure message inside the loop body; the level 2 case, for
    // instance, starts with "O2 D". Without it a mismatch would not tell which entry of the table
    // it came from.
    SCOPED_TRACE(testing::Message() << "O" << c.level << " D" << int(c.debug));
    CompilationOptions options = makeOptions(c.level, c.debug);
    // These are EXPECT checks, so a mismatch in one stage still lets the other two, and the
    // remaining cases, be reported.
    EXPECT_EQ(print(ZADO::addPreElaborationPasses, options), c.pre);
    // Across the cases `elaborate-debuginfo` is true only with full debug info, and
    // `optimize-interpret` only at level 0.
    EXPECT_EQ(printElaboration(options), c.elaboration);
    // Only the synthetic case expects `synth-debuginfo`, directly after `automatic-inline` and
    // ahead of the first `zado.func` group.
    EXPECT_EQ(print(ZADO::addPostElaborationPasses, options), c.post);
  }
}

// Checks the option mapping on the struct itself instead of its printed form, with a pair of
// levels that the table does not have.
TEST_F(PipelinesTest, ElaborationOptionsComeFromTheCompilationOptions) {
  CompilationOptions options = makeOptions(3, DebugLevel::LineTables);
  // These five values all differ from what the table prints for the defaults, for example 7
  // against 65536 for the unrolling threshold, so a field that was not carried over would show up
  // below.
  options.elaborationRazDepth = 10;
  options.elaborationErrorVerbose = 2;
  options.elaborationErrorIncludePrelude = true;
  options.loopUnrollingWarnThreshold = 7;
  options.useParametricInterpret = true;
  ZADO::ElaborateGeneratorsOptions values =
      ZADO::getElaborateGeneratorsOptions(options);
  EXPECT_EQ(values.razDepth, 10u);
  // Line tables are already enough to turn this on, whereas the table expects false for synthetic
  // debug info.
  EXPECT_TRUE(values.elaborateDebugInfo);
  // Follows from level 3: the table has this option true at level 0 and false at 1 and 2.
  EXPECT_FALSE(values.optimizeInterpret);
  EXPECT_TRUE(values.useParametricInterpret);
  EXPECT_TRUE(values.errorIncludePrelude);
  // The verbosity is an integer in the compilation options and an enumerator here: 2 becomes
  // `AllParams`, while the default prints as `simple-params`.
  EXPECT_EQ(values.errorVerbose, ElaborationErrorVerbosity::AllParams);
  EXPECT_EQ(values.loopUnrollingWarnThreshold, 7u);
}

// The table cannot cover this pipeline, because `automatic-inline` prints an empty
// `func-pipeline=` at each of its levels. It is therefore built directly here.
TEST_F(PipelinesTest, TheInlinersInnerPipelineIsEmptyAtLevelZero) {
  auto inner = [&](int level) {
    OpPassManager pm("zado.func");
    // This builder takes the options first and the pass manager second, the reverse of `Builder`,
    // so it cannot go through `print`.
    ZADO::buildAutomaticInlineFunctionPipeline(makeOptions(level, DebugLevel::None), pm);
    std::string text;
    llvm::raw_string_ostream os(text);
    pm.printAsTextualPipeline(os);
    return text;
  };
  // An empty pipeline still prints its anchor and parentheses, so the result to expect is not an
  // empty string.
  EXPECT_EQ(inner(0), "zado.func()");
  // At level 2 `simplify-cf`, `sroa` and `mem-2-reg` run twice, with `hoist-trivial-invariants`
  // between the rounds and `stack-reuse` only after the second `mem-2-reg`.
  EXPECT_EQ(inner(2),
            "zado.func(simplify-cf,sroa{raz-num-elements=256},mem-2-reg,"
            "canonicalizer,cse,hoist-trivial-invariants,canonicalizer,"
            "simplify-cf,sroa{raz-num-elements=256},mem-2-reg,stack-reuse,cse,"
            "canonicalizer)");
}

} // namespace
