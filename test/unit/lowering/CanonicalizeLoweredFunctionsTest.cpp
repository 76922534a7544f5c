//===- CanonicalizeLoweredFunctionsTest.cpp - canonicalize on llvm.func ---===//
//
// The lowering pipeline's canonicalisation of its functions must rewrite
// them as MLIR's `canonicalize` with the same configuration does, with the
// compiler's dialects loaded, and print as it does in a pipeline (a crash
// reproducer replays the printed pipeline): a function of LLVM operations
// only, folded, and one that holds an index operation, whose pattern
// reassociates its constants. A function of LLVM operations that the
// driver would leave as it is is not handed to it, nor to CSE one in which
// it would merge nothing, so each change of either gets a function of its
// own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/lowering/Passes.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"

#include <gtest/gtest.h>

using namespace mlir;

namespace {

// Runs each of the project's two function passes and its MLIR counterpart over the same
// LLVM-dialect text and compares what they print. The first test parses the module below once per
// pass and compares the whole module and the pipeline text. The other two go through
// expectSameFunctions, which clones one parsed module for each pass and walks the original and
// both results side by side, so a failure names its function. MLIR's own pass supplies the
// expected text, and further checks on that text make sure that it really changed. The fixture's
// context holds the dialects and must outlive every module.
constexpr const char *kFunctions = R"(
  llvm.func @lowered(%p: !llvm.ptr, %x: i64) -> i64 {
    %q = llvm.bitcast %p : !llvm.ptr to !llvm.ptr
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %dead = llvm.add %x, %c1 : i64
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %s = llvm.add %x, %c2 : i64
    llvm.store %s, %q : i64, !llvm.ptr
    llvm.return %s : i64
  }
  llvm.func @mixed(%x: i64) -> i64 {
    %i = index.castu %x : i64 to index
    %c1 = index.constant 1
    %a = index.add %i, %c1
    %c2 = index.constant 2
    %b = index.add %a, %c2
    %r = index.castu %b : index to i64
    llvm.return %r : i64
  }
)";

/// One function for each change the driver makes to LLVM operations, and
/// one it leaves as it is. Those of one block that only unique and hoist
/// constants and fold casts into their operands, which the pass rewrites
/// itself, also give each value's uses in the driver's order.
constexpr const char *kOneChangeEach = R"(
  llvm.func @g(i64)
  llvm.func @kept(%p: !llvm.ptr, %x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %c2 = llvm.mlir.constant(1 : i32) : i32
    %a = llvm.add %x, %c1 : i64
    %m = llvm.mul %a, %a : i64
    llvm.store %m, %p : i64, !llvm.ptr
    llvm.call @g(%m) : (i64) -> ()
    %l = llvm.load %p : !llvm.ptr -> i64
    %z = llvm.sext %c2 : i32 to i64
    llvm.br ^bb1(%l : i64)
  ^bb1(%v: i64):
    %s = llvm.add %v, %z : i64
    llvm.return %s : i64
  }
  llvm.func @dead(%x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %d = llvm.mul %x, %c1 : i64
    llvm.return %x : i64
  }
  llvm.func @commuted(%x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.add %c1, %x : i64
    llvm.return %a : i64
  }
  llvm.func @folded(%x: i64) -> i1 {
    %e = llvm.icmp "eq" %x, %x : i64
    llvm.return %e : i1
  }
  llvm.func @folded_in_place(%p: !llvm.ptr) -> !llvm.ptr {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %q = llvm.getelementptr %p[%c1] : (!llvm.ptr, i64) -> !llvm.ptr, i8
    llvm.return %q : !llvm.ptr
  }
  llvm.func @twice(%x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.add %x, %c1 : i64
    %b = llvm.add %a, %c2 : i64
    llvm.return %b : i64
  }
  llvm.func @behind(%x: i64) -> i64 {
    %a = llvm.mul %x, %x : i64
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %b = llvm.add %a, %c1 : i64
    llvm.return %b : i64
  }
  llvm.func @later_block(%x: i64) -> i64 {
    llvm.br ^bb1
  ^bb1:
    %c2 = llvm.mlir.constant(2 : i64) : i64
    %d = llvm.add %x, %c2 : i64
    llvm.return %d : i64
  }
  llvm.func @unreachable(%x: i64) -> i64 {
    llvm.return %x : i64
  ^bb1:
    %a = llvm.add %x, %x : i64
    llvm.return %a : i64
  }
  llvm.func @alike_in_blocks(%x: i64, %c: i1) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.alloca %c1 x i64 : (i64) -> !llvm.ptr
    llvm.cond_br %c, ^bb2, ^bb1
  ^bb1:
    %l = llvm.load %a : !llvm.ptr -> i64
    %c3 = llvm.mlir.constant(1 : i64) : i64
    %e = llvm.add %l, %c3 : i64
    llvm.return %e : i64
  ^bb2:
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %c4 = llvm.mlir.constant(4 : i64) : i64
    %b = llvm.add %x, %c2 : i64
    %d = llvm.mul %b, %c2 : i64
    %f = llvm.add %d, %c4 : i64
    llvm.store %f, %a : i64, !llvm.ptr
    llvm.br ^bb1
  }
  llvm.func @alike_apart(%x: i64, %p: !llvm.ptr) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.alloca %c1 x i64 : (i64) -> !llvm.ptr
    %l = llvm.load %p : !llvm.ptr -> i64
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %c4 = llvm.mlir.constant(4 : i64) : i64
    %b = llvm.add %x, %c2 : i64
    %d = llvm.mul %b, %c2 : i64
    %f = llvm.add %d, %c4 : i64
    llvm.store %f, %a : i64, !llvm.ptr
    %c3 = llvm.mlir.constant(1 : i64) : i64
    %e = llvm.add %l, %c3 : i64
    %g = llvm.and %e, %c2 : i64
    llvm.return %g : i64
  }
  llvm.func @cast_of_cast(%x: i64) {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %p = llvm.alloca %c1 x i64 : (i64) -> !llvm.ptr
    %q = llvm.bitcast %p : !llvm.ptr to !llvm.ptr
    %r = llvm.bitcast %q : !llvm.ptr to !llvm.ptr
    %s = llvm.add %x, %c1 : i64
    llvm.store %s, %r : i64, !llvm.ptr
    llvm.store %s, %q : i64, !llvm.ptr
    %c2 = llvm.mlir.constant(1 : i64) : i64
    %t = llvm.add %s, %c2 : i64
    llvm.store %t, %p : i64, !llvm.ptr
    llvm.return
  }
  llvm.func @cast_alone(%x: i64) {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %p = llvm.alloca %c1 x i64 : (i64) -> !llvm.ptr
    llvm.store %x, %p : i64, !llvm.ptr
    %q = llvm.bitcast %p : !llvm.ptr to !llvm.ptr
    %s = llvm.add %x, %c1 : i64
    llvm.store %s, %q : i64, !llvm.ptr
    llvm.return
  }
)";

/// One function for each change CSE makes, and one it leaves as it is.
constexpr const char *kOneMergeEach = R"(
  llvm.func @g(i64)
  llvm.func @kept(%p: !llvm.ptr, %x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.add %x, %c1 : i64
    %b = llvm.mul %x, %c1 : i64
    %l = llvm.load %p : !llvm.ptr -> i64
    llvm.store %a, %p : i64, !llvm.ptr
    %m = llvm.load %p : !llvm.ptr -> i64
    llvm.call @g(%b) : (i64) -> ()
    llvm.call @g(%b) : (i64) -> ()
    %s = llvm.add %l, %m : i64
    llvm.return %s : i64
  }
  llvm.func @dead(%x: i64) -> i64 {
    %d = llvm.mul %x, %x : i64
    llvm.return %x : i64
  }
  llvm.func @dead_read(%p: !llvm.ptr, %x: i64) -> i64 {
    %l = llvm.load %p : !llvm.ptr -> i64
    llvm.return %x : i64
  }
  llvm.func @dead_slot(%x: i64) -> i64 {
    %c1 = llvm.mlir.constant(1 : i64) : i64
    %a = llvm.alloca %c1 x i64 : (i64) -> !llvm.ptr
    llvm.return %x : i64
  }
  llvm.func @twice(%x: i64) -> i64 {
    %a = llvm.mul %x, %x : i64
    %b = llvm.mul %x, %x : i64
    %s = llvm.add %a, %b : i64
    llvm.return %s : i64
  }
  llvm.func @alike_properties(%p: !llvm.ptr, %x: i64) {
    %e = llvm.getelementptr inbounds %p[0, 1] {tag} : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i64, i64)>
    %f = llvm.getelementptr inbounds %p[0, 1] {tag} : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i64, i64)>
    llvm.store %x, %e : i64, !llvm.ptr
    llvm.store %x, %f : i64, !llvm.ptr
    llvm.return
  }
  llvm.func @swapped(%x: i64, %y: i64) -> i64 {
    %a = llvm.add %x, %y : i64
    %b = llvm.add %y, %x : i64
    %s = llvm.mul %a, %b : i64
    llvm.return %s : i64
  }
  llvm.func @read_twice(%p: !llvm.ptr) -> i64 {
    %l = llvm.load %p : !llvm.ptr -> i64
    %m = llvm.load %p : !llvm.ptr -> i64
    %s = llvm.add %l, %m : i64
    llvm.return %s : i64
  }
  llvm.func @dominated(%x: i64, %c: i1) -> i64 {
    %a = llvm.mul %x, %x : i64
    llvm.cond_br %c, ^bb1, ^bb2
  ^bb1:
    %b = llvm.mul %x, %x : i64
    llvm.return %b : i64
  ^bb2:
    llvm.return %a : i64
  }
  llvm.func @unknown_place(%x: i64) -> i64 {
    %a = llvm.mul %x, %x : i64 loc(unknown)
    %b = llvm.mul %x, %x : i64 loc("f.zelk":2:3)
    %s = llvm.add %a, %b : i64
    llvm.return %s : i64
  }
  llvm.func @read_after_store(%p: !llvm.ptr, %x: i64) -> i64 {
    %l = llvm.load %p : !llvm.ptr -> i64
    llvm.store %x, %p : i64, !llvm.ptr
    %m = llvm.load %p : !llvm.ptr -> i64
    %n = llvm.load %p : !llvm.ptr -> i64
    %s = llvm.add %l, %m : i64
    %t = llvm.add %s, %n : i64
    llvm.return %t : i64
  }
  llvm.func @siblings(%x: i64, %c: i1) -> i64 {
    llvm.cond_br %c, ^bb1, ^bb2
  ^bb1:
    %a = llvm.mul %x, %x : i64
    %b = llvm.mul %x, %x : i64
    %s = llvm.add %a, %b : i64
    llvm.br ^bb3(%s : i64)
  ^bb2:
    %d = llvm.mul %x, %x : i64
    llvm.br ^bb3(%d : i64)
  ^bb3(%r: i64):
    %e = llvm.mul %x, %x : i64
    %t = llvm.add %r, %e : i64
    llvm.return %t : i64
  }
  llvm.func @read_in_other_block(%p: !llvm.ptr, %c: i1) -> i64 {
    %l = llvm.load %p : !llvm.ptr -> i64
    llvm.cond_br %c, ^bb1, ^bb2
  ^bb1:
    %m = llvm.load %p : !llvm.ptr -> i64
    %n = llvm.load %p : !llvm.ptr -> i64
    %s = llvm.add %m, %n : i64
    llvm.return %s : i64
  ^bb2:
    llvm.return %l : i64
  }
  llvm.func @dead_before_alike(%x: i64) -> i64 {
    %a = llvm.mul %x, %x : i64
    %b = llvm.mul %x, %x : i64
    llvm.return %b : i64
  }
)";

// Counts occurrences that do not overlap, as plain substrings and not as operation names, so the
// text searched for has to be specific enough. "llvm.add" does not match "index.add", which lets
// the two be counted apart in one printed module.
size_t count(llvm::StringRef text, llvm::StringRef what) {
  return text.count(what);
}

// Builds the settings anew on each call. Both passes of a comparison must get equal settings,
// since a difference here would show up as a difference between the passes.
GreedyRewriteConfig loweringConfig() {
  GreedyRewriteConfig config;
  // Folding must be on for the bitcasts and the compare of a value with itself to go away, and
  // constant CSE for equal constants such as the two in @twice to become one. With region
  // simplification disabled, the driver does not merge blocks. The driver makes at most ten rounds
  // over a function, with no limit on the rewrites within them.
  config.setUseTopDownTraversal(false)
      .setRegionSimplificationLevel(GreedySimplifyRegionLevel::Disabled)
      .setMaxIterations(10)
      .setMaxNumRewrites(GreedyRewriteConfig::kNoLimit)
      .enableFolding(true)
      .enableConstantCSE(true);
  // The setters return a reference to the same object, so the chain above has changed this local,
  // which is returned by value.
  return config;
}

/// A context with the compiler's dialects loaded.
class CanonicalizeLoweredFunctions : public ::testing::Test {
protected:
  // Loads the dialects before anything is parsed or run. MLIR's canonicalizer collects its
  // patterns from the dialects loaded in the context and the operations registered there, so the
  // set loaded here decides which rewrites the reference makes. The registry can be a local
  // because the context merges it into its own.
  CanonicalizeLoweredFunctions() {
    DialectRegistry registry;
    V::registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    V::loadCompilerDialects(context);
  }

  // GoogleTest builds a new fixture for each test, so no test sees types or attributes left by
  // another. The modules are locals of the test bodies and helpers and so are destroyed before
  // this context, which owns the types and attributes they point to.
  MLIRContext context;
};

// Compares whole modules, then counts operations in the reference's output. As both outputs must
// be equal, the counts hold for the project's pass too, and two passes that both did nothing would
// still fail.
TEST_F(CanonicalizeLoweredFunctions, SameAsCanonicalize) {
  GreedyRewriteConfig config = loweringConfig();
  // Returns the printed module and writes the pipeline text to the second parameter. The pass is
  // moved into the pass manager, so each call needs a new one.
  auto run = [&](std::unique_ptr<Pass> pass, std::string &pipeline) {
    // Parsed again on every call because a pass rewrites the module in place; the second pass
    // would otherwise start from the output of the first.
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kFunctions, &context);
    EXPECT_TRUE(module);
    PassManager pm(&context);
    // Nesting runs the pass on each llvm.func by itself rather than on the module, and puts the
    // llvm.func level into the printed pipeline.
    pm.nest<LLVM::LLVMFuncOp>().addPass(std::move(pass));
    llvm::raw_string_ostream pipelineStream(pipeline);
    pm.printAsTextualPipeline(pipelineStream);
    // The pass manager verifies the IR after a pass by default, so a rewrite that leaves an
    // invalid function fails here and not just in the text comparison.
    EXPECT_TRUE(succeeded(pm.run(*module)));
    std::string printed;
    llvm::raw_string_ostream printedStream(printed);
    // Printed without locations, so this test does not compare them; expectSameFunctions does.
    module->print(printedStream);
    return printed;
  };
  std::string expectedPipeline, pipeline;
  std::string expected = run(createCanonicalizerPass(config), expectedPipeline);
  std::string rewritten =
      run(V::ZADO::createCanonicalizeLoweredFunctionsPass(config), pipeline);
  EXPECT_EQ(rewritten, expected);
  // Covers the pass name and its options as well as the nesting, so an option printed with another
  // value or left out on one side fails.
  EXPECT_EQ(pipeline, expectedPipeline);
  // The cast in @lowered goes from !llvm.ptr to !llvm.ptr, so it folds to its operand and the
  // store uses %p directly.
  EXPECT_EQ(count(expected, "llvm.bitcast"), 0u) << expected;
  // @lowered starts with two additions. %dead has no users and no side effects and is erased; %s
  // is stored and returned, so it stays.
  EXPECT_EQ(count(expected, "llvm.add"), 1u) << expected;
  // In @mixed, (i + 1) + 2 becomes i + 3: two additions go in and one comes out.
  EXPECT_EQ(count(expected, "index.add"), 1u) << expected;
}

/// Runs \p ours and \p theirs on each function of \p text, and checks that
/// every function comes out of both alike, and that each but @kept and the
/// declarations is changed.
void expectSameFunctions(MLIRContext &context, const char *text,
                         std::unique_ptr<Pass> ours,
                         std::unique_ptr<Pass> theirs) {
  // Kept unchanged as the baseline for the comparison with the results. Cloning it also gives both
  // passes the same source locations, which the printed text includes.
  OwningOpRef<ModuleOp> original = parseSourceString<ModuleOp>(text, &context);
  // A failed parse returns from this helper only; the calling test goes on with its next
  // statement.
  ASSERT_TRUE(original);
  // Locations are part of the text, so it matters which one survives a merge. In @unknown_place
  // the first multiplication has no known location and the second has "f.zelk":2:3; MLIR's CSE
  // keeps the first operation but gives it the known location.
  auto print = [](Operation *op) {
    std::string printed;
    llvm::raw_string_ostream stream(printed);
    // The users of each value are printed in the order of its uses.
    op->print(stream, OpPrintingFlags().enableDebugInfo().printValueUsers());
    return printed;
  };
  // Hands the rewritten clone to the caller, who owns it. The pass manager is gone by then, but
  // the module depends only on the context.
  auto run = [&](std::unique_ptr<Pass> pass) {
    OwningOpRef<ModuleOp> module = original->clone();
    PassManager pm(&context);
    pm.nest<LLVM::LLVMFuncOp>().addPass(std::move(pass));
    EXPECT_TRUE(succeeded(pm.run(*module)));
    return module;
  };
  OwningOpRef<ModuleOp> expected = run(std::move(theirs));
  OwningOpRef<ModuleOp> rewritten = run(std::move(ours));
  // Pairs the functions by position, which works because a pass nested on llvm.func may change
  // only its own function and not add, remove or reorder its siblings. zip_equal asserts that the
  // three ranges have the same length.
  for (auto [before, want, got] :
       llvm::zip_equal(original->getOps<LLVM::LLVMFuncOp>(),
                       expected->getOps<LLVM::LLVMFuncOp>(),
                       rewritten->getOps<LLVM::LLVMFuncOp>())) {
    SCOPED_TRACE(before.getSymName().str());
    EXPECT_EQ(print(got), print(want));
    // Every function but the one left as it is shows a change.
    EXPECT_EQ(print(before) == print(want), before.getSymName() == "kept" ||
                                                before.isExternal());
  }
}

// Each function isolates one kind of change, so a mismatch points at the rewrite that differs.
// @commuted, for instance, only needs its constant moved to the right-hand side of the addition.
TEST_F(CanonicalizeLoweredFunctions, EachChangeAsCanonicalize) {
  expectSameFunctions(
      context, kOneChangeEach,
      V::ZADO::createCanonicalizeLoweredFunctionsPass(loweringConfig()),
      createCanonicalizerPass(loweringConfig()));
}

// The cases also mark where merging must stop. In @read_after_store the store keeps the first load
// apart from the two after it, and only those two become one. In @siblings the product in ^bb3
// stays, since neither ^bb1 nor ^bb2 dominates it.
TEST_F(CanonicalizeLoweredFunctions, EachMergeAsCSE) {
  expectSameFunctions(context, kOneMergeEach,
                      V::ZADO::createCSELoweredFunctionsPass(),
                      createCSEPass());
  // The same name and textual form in a pipeline.
  std::string ours, theirs;
  llvm::raw_string_ostream oursStream(ours), theirsStream(theirs);
  // Needs new pass objects, as those above were moved into their pass managers. Printed without a
  // pass manager, each gives just its own name and options.
  V::ZADO::createCSELoweredFunctionsPass()->printAsTextualPipeline(oursStream);
  createCSEPass()->printAsTextualPipeline(theirsStream);
  EXPECT_EQ(ours, theirs);
}

} // namespace
