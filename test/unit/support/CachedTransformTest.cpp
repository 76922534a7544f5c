//===- CachedTransformTest.cpp - The compile step through the cache -------===//

#include "ZADO/support/cache/CachedTransform.h"

#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CacheKey.h"
#include "ZADO/support/cache/CompilationCache.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <atomic>
#include <mutex>

using namespace V;
namespace fs = llvm::sys::fs;

namespace {

std::atomic<int> pipelineRuns{0};

/// Tags the module, reports a warning with a note, and fails on request.
struct TagPass : mlir::PassWrapper<TagPass, mlir::OperationPass<mlir::ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TagPass)
  explicit TagPass(bool failing) : failing(failing) {}
  llvm::StringRef getArgument() const override {
    return failing ? "test-tag-failing" : "test-tag";
  }
  void runOnOperation() override {
    ++pipelineRuns;
    mlir::ModuleOp module = getOperation();
    module->setAttr("test.tag", mlir::UnitAttr::get(&getContext()));
    auto warning = module.emitWarning("tagged here");
    warning.attachNote(mlir::UnknownLoc::get(&getContext())) << "a note";
    if (failing) {
      module.emitError("cannot go on");
      signalPassFailure();
    }
  }
  bool failing;
};

class CachedTransformTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(fs::createUniqueDirectory("zelk-transform-test", root));
    VLRT::CPUDeviceOptions options;
    options.numThreads = 2;
    device = new VLRT::CPUDevice(options);
    handler.emplace(&context, [this](mlir::Diagnostic &diagnostic) {
      std::lock_guard<std::mutex> lock(seenMutex);
      std::string text;
      llvm::raw_string_ostream out(text);
      out << int(diagnostic.getSeverity()) << " " << diagnostic.getLocation() << " "
          << diagnostic.str();
      for (auto &note : diagnostic.getNotes())
        out << " [note " << note.getLocation() << " " << note.str() << "]";
      seen.push_back(text);
      return mlir::success();
    });
  }
  void TearDown() override {
    handler.reset();
    device->release();
    fs::remove_directories(root);
  }

  std::string path(llvm::StringRef name) {
    llvm::SmallString<128> result(root);
    llvm::sys::path::append(result, name);
    return std::string(result);
  }

  mlir::OwningOpRef<mlir::ModuleOp> parseModule(llvm::StringRef text) {
    return mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  }

  /// One compile step with a fresh chain, as a new compiler run would.
  AsyncValueRef run(mlir::ModuleOp module, bool failing = false,
                    std::string version = "1.0-test",
                    TransformStepRecord *record = nullptr) {
    auto chain = createCacheBackendChain(path("cache"), version);
    EXPECT_TRUE(chain.hasValue());
    auto holder = makeRCRef<CacheChainHolder>(std::move(*chain));
    mlir::PassManager pm(&context);
    pm.addPass(std::make_unique<TagPass>(failing));
    AsyncValueRef input =
        makeAvailableAsyncValue<VLRT::Chain>(device->getIndex());
    AsyncValueRef output = runCachedTransform(
        module, holder, input.get(), pm, [this](mlir::ModuleOp) { ++misses; },
        [this](mlir::ModuleOp) { ++hits; }, record);
    awaitAsyncValues(output.get());
    return output;
  }

  std::string entryFile() {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(path("cache"), error), end;
         !error && it != end; it.increment(error))
      if (fs::is_regular_file(it->path()))
        files.push_back(it->path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files.front();
  }

  static std::string print(mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream out(text);
    op->print(out, mlir::OpPrintingFlags().enableDebugInfo());
    return text;
  }

  llvm::SmallString<128> root;
  mlir::MLIRContext context;
  VLRT::CPUDevice *device = nullptr;
  std::optional<mlir::ScopedDiagnosticHandler> handler;
  std::mutex seenMutex;
  std::vector<std::string> seen;
  int misses = 0, hits = 0;
  static constexpr const char *source =
      "module { module {} loc(fused[\"b.zelk\":2:3]) } loc(\"a.zelk\":1:1)";
};

TEST_F(CachedTransformTest, SecondRunRestoresModuleAndDiagnosticsWithoutPipeline) {
  pipelineRuns = 0;
  auto first = parseModule(source);
  AsyncValueRef out1 = run(*first);
  ASSERT_TRUE(out1->isConcrete());
  EXPECT_EQ(pipelineRuns.load(), 1);
  std::vector<std::string> firstSeen = seen;
  ASSERT_EQ(firstSeen.size(), 1u);
  EXPECT_THAT(firstSeen[0], ::testing::HasSubstr("[note loc(unknown) a note]"));
  std::string compiled = print(first->getOperation());
  // A fused location of one location is unwrapped on a miss, as a hit restores.
  EXPECT_THAT(compiled, ::testing::Not(::testing::HasSubstr("fused")));

  seen.clear();
  auto second = parseModule(source);
  AsyncValueRef out2 = run(*second);
  ASSERT_TRUE(out2->isConcrete());
  EXPECT_EQ(pipelineRuns.load(), 1);
  EXPECT_EQ(seen, firstSeen);
  EXPECT_EQ(print(second->getOperation()), compiled);
  EXPECT_EQ(misses, 1);
  EXPECT_EQ(hits, 1);

  // A hit sets the input aside for a caller that has to compile it after all.
  auto third = parseModule(source);
  std::string input = print(third->getOperation());
  TransformStepRecord record;
  ASSERT_TRUE(run(*third, false, "1.0-test", &record)->isConcrete());
  EXPECT_TRUE(record.hit);
  EXPECT_EQ(print(third->getOperation()), compiled);
  ASSERT_TRUE(record.input);
  EXPECT_EQ(print(record.input.get()), input);
}

// A fused location of one location, as only a direct build makes it (the
// parser and the bytecode reader unwrap it), after locations that repeat.
TEST_F(CachedTransformTest, SingleFusedLocationsAreUnwrappedWhereverTheyAre) {
  const char *text = "module { module {} loc(\"a.zelk\":1:1) module {} "
                     "loc(\"a.zelk\":1:1) module {} loc(\"a.zelk\":1:1) } "
                     "loc(\"a.zelk\":1:1)";
  mlir::Location inner = mlir::FileLineColLoc::get(&context, "b.zelk", 2, 3);
  mlir::Location fused = mlir::FusedLoc::get(&context, {inner}, mlir::Attribute());
  mlir::Location named = mlir::NameLoc::get(mlir::StringAttr::get(&context, "n"), fused);
  mlir::Location namedInner =
      mlir::NameLoc::get(mlir::StringAttr::get(&context, "n"), inner);
  struct Case {
    mlir::Location placed, expected;
  } cases[] = {{fused, inner}, {named, namedInner}};
  for (const Case &c : cases) {
    auto module = parseModule(text);
    mlir::Operation &last = module->getBody()->back();
    last.setLoc(c.placed);
    ASSERT_TRUE(run(*module)->isConcrete());
    EXPECT_EQ(module->getBody()->back().getLoc(), c.expected);
    EXPECT_EQ(module->getBody()->front().getLoc(), module->getLoc());
  }
}

TEST_F(CachedTransformTest, FailedPipelineStoresNothing) {
  pipelineRuns = 0;
  for (int round = 0; round < 2; ++round) {
    seen.clear();
    auto module = parseModule(source);
    AsyncValueRef out = run(*module, /*failing=*/true);
    ASSERT_TRUE(out->isError());
    AsyncErrorRecord *record = out->getErrorIfAny();
    EXPECT_EQ(record->getMessage(), "failed to run the pass manager");
    AsyncErrorContext::Description where = record->context->describe(*record);
    EXPECT_EQ(where.text, "a.zelk");
    EXPECT_EQ(where.location, (uint64_t(1) << 32) | 1);
    EXPECT_EQ(seen.size(), 2u);
  }
  EXPECT_EQ(pipelineRuns.load(), 2);
}

// Damaged entries (digest mismatch, or a matching digest over a payload that
// does not decode) are dropped; the step recompiles and rewrites the entry.
TEST_F(CachedTransformTest, DamagedEntriesRecompileInsteadOfFailing) {
  pipelineRuns = 0;
  auto module = parseModule(source);
  ASSERT_TRUE(run(*module)->isConcrete());
  std::string entry = entryFile();
  std::string good = llvm::MemoryBuffer::getFile(entry).get()->getBuffer().str();

  auto rewrite = [&](llvm::StringRef payload, bool withDigest) {
    std::error_code error;
    llvm::raw_fd_ostream out(entry, error);
    if (withDigest)
      writeCacheEntry(out, payload);
    else
      out << payload;
  };
  std::string trailerTooLarge = std::string("xxxx") + std::string(8, '\xff');
  // A module that parses but does not verify, with no diagnostics.
  std::string invalid = "module { module @a {} module @a {} }";
  std::string invalidLength(8, '\0');
  invalidLength[0] = char(invalid.size());
  std::string unverified = invalid + std::string(8, '\0') + invalidLength;
  const std::pair<std::string, bool> damaged[] = {
      {good.substr(0, good.size() / 2), false}, // truncated
      {"", false},                              // empty
      {"not bytecode" + std::string(8, '\0') + std::string(8, '\0'), true},
      {trailerTooLarge, true},
      {"abc", true}, // shorter than the trailer
      {unverified, true},
  };
  int expectedRuns = 1;
  for (const auto &[payload, withDigest] : damaged) {
    SCOPED_TRACE(payload.size());
    rewrite(payload, withDigest);
    seen.clear();
    auto again = parseModule(source);
    AsyncValueRef out = run(*again);
    ASSERT_TRUE(out->isConcrete());
    EXPECT_EQ(pipelineRuns.load(), ++expectedRuns);
    EXPECT_EQ(seen.size(), 1u); // only the pipeline's own warning
    EXPECT_EQ(llvm::MemoryBuffer::getFile(entry).get()->getBuffer(), good);
  }
}

TEST_F(CachedTransformTest, ReadOnlyCacheCompilesEveryTime) {
  pipelineRuns = 0;
  std::error_code error;
  { llvm::raw_fd_ostream(path("cache"), error) << "a file"; }
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 2; ++round) {
    auto module = parseModule(source);
    EXPECT_TRUE(run(*module)->isConcrete());
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pipelineRuns.load(), 2);
}

TEST_F(CachedTransformTest, FailedInsertionIsAWarningNotAFailure) {
  // The version directory's place is taken by a file: writing the entry fails.
  fs::create_directories(path("cache"));
  std::error_code error;
  { llvm::raw_fd_ostream(path("cache/1.0-test"), error) << "in the way"; }
  auto module = parseModule(source);
  ::testing::internal::CaptureStderr();
  AsyncValueRef out = run(*module);
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(out->isConcrete());
  EXPECT_THAT(stderrText, ::testing::HasSubstr(
                              "warning: the compilation result could not be "
                              "stored in the compilation cache: "));
  EXPECT_TRUE((*module)->hasAttr("test.tag"));
}

TEST_F(CachedTransformTest, UnreadableEntryIsAWarningNotAFailure) {
  // The entry's place is taken by a folder: the lookup cannot map it.
  pipelineRuns = 0;
  auto module = parseModule(source);
  ASSERT_TRUE(run(*module)->isConcrete());
  std::string entry = entryFile();
  ASSERT_FALSE(fs::remove(entry));
  ASSERT_FALSE(fs::create_directory(entry));
  auto again = parseModule(source);
  ::testing::internal::CaptureStderr();
  AsyncValueRef out = run(*again);
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(out->isConcrete());
  EXPECT_THAT(stderrText, ::testing::HasSubstr(
                              "warning: the compilation cache could not be "
                              "read: "));
  EXPECT_EQ(pipelineRuns.load(), 2);
  EXPECT_TRUE((*again)->hasAttr("test.tag"));
}

TEST_F(CachedTransformTest, KeyDependsOnPipelineAndModuleNotOnVersion) {
  pipelineRuns = 0;
  auto a = parseModule(source);
  ASSERT_TRUE(run(*a)->isConcrete());
  auto b = parseModule("module {} loc(\"a.zelk\":1:1)");
  ASSERT_TRUE(run(*b)->isConcrete());
  EXPECT_EQ(pipelineRuns.load(), 2);
  auto c = parseModule(source);
  ASSERT_TRUE(run(*c, false, "2.0-test")->isConcrete()); // another directory
  EXPECT_EQ(pipelineRuns.load(), 3);
}

// The entry stored in the background is written from a copy of the result:
// its bytes must be the module's own, whatever the functions hold.
TEST_F(CachedTransformTest, BackgroundStoreWritesTheModulesOwnBytes) {
  context.allowUnregisteredDialects();
  const char *text = R"(module {
  "t.fn"() ({
  ^bb0(%arg: i32):
    %a = "t.def"() {k = 1 : i32} : () -> i32 loc("a.zelk":1:2)
    "t.use"(%a, %arg) : (i32, i32) -> ()
    "t.nest"() ({
      "t.use"(%a) : (i32) -> ()
    }) : () -> ()
    "t.br"(%a)[^bb1] : (i32) -> ()
  ^bb1(%b: i32):
    "t.use"(%a, %b) : (i32, i32) -> ()
    "t.br"()[^bb1] : () -> ()
  }) : () -> ()
  "t.fn"() ({
    "t.br"()[^bb2] : () -> ()
  ^bb1:
    "t.use"(%late) : (i32) -> ()
    "t.end"() : () -> ()
  ^bb2:
    %late = "t.def"() : () -> i32
    "t.use"(%late) : (i32) -> ()
    "t.br"()[^bb1] : () -> ()
  }) : () -> ()
  "t.fn"() ({
  }) : () -> ()
})";
  mlir::Location inner = mlir::FileLineColLoc::get(&context, "b.zelk", 2, 3);
  mlir::Location fused = mlir::FusedLoc::get(&context, {inner}, mlir::Attribute());
  struct Case {
    const char *name;
    /// The uses of the first function's %a, shuffled so or left alone.
    llvm::SmallVector<unsigned> order;
    /// The function (1 or 2) whose last block's last but one operation gets
    /// a fused location of one location, which the copy must find and
    /// unwrap; in the second, after the use that the copy cannot map yet.
    int fusedIn = 0;
  } cases[] = {{"uses as parsed", {}},
               {"uses reordered", {3, 0, 2, 1}},
               {"a location to unwrap", {3, 0, 2, 1}, 1},
               {"a location to unwrap after a later value", {}, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto module = parseModule(text);
    ASSERT_TRUE(module);
    mlir::Operation &fn = module->getBody()->front();
    if (!c.order.empty()) {
      mlir::Value a = fn.getRegion(0).front().front().getResult(0);
      a.shuffleUseList(c.order);
    }
    mlir::Operation &fusedFn = c.fusedIn == 2 ? *std::next(fn.getIterator()) : fn;
    mlir::Operation &use = *std::next(fusedFn.getRegion(0).back().rbegin());
    if (c.fusedIn)
      use.setLoc(fused);
    TransformStepRecord record;
    record.storeInBackground = true;
    ASSERT_TRUE(run(*module, false, "1.0-test", &record)->isConcrete());
    ASSERT_TRUE(record.pendingModule && record.pendingStore);
    awaitAsyncValues({record.pendingModule.get(), record.pendingStore.get()});
    ASSERT_TRUE(record.pendingModule->isConcrete());
    const RCRef<Buffer> &stored = record.pendingModule->get<RCRef<Buffer>>();

    RCRef<BufferOutputStream> own = BufferOutputStream::create();
    ASSERT_TRUE(mlir::succeeded(writeModuleBytecode(*module, *own)));
    EXPECT_TRUE(stored->getBytes() == own->getBytes());
    if (c.fusedIn)
      EXPECT_EQ(use.getLoc(), inner);
    fs::remove_directories(path("cache"));
  }
}

//===----------------------------------------------------------------------===//
// The module's part of the key
//===----------------------------------------------------------------------===//

class ModuleKeyTest : public ::testing::Test {
protected:
  ModuleKeyTest() { context.allowUnregisteredDialects(); }

  std::string keyOf(mlir::Operation *op) {
    std::string bytes;
    llvm::raw_string_ostream out(bytes);
    EXPECT_TRUE(mlir::succeeded(writeModuleKey(op, out)));
    return bytes;
  }
  std::string keyOf(llvm::StringRef text) {
    auto module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return module ? keyOf(module->getOperation()) : std::string();
  }

  mlir::MLIRContext context;
};

TEST_F(ModuleKeyTest, TellsApartWhatBytecodeTellsApart) {
  const char *base = R"(module @m {
  %a, %b = "t.def"() {k = 1 : i32} : () -> (i32, i32) loc("a.zelk":1:2)
  %c = "t.other"() : () -> f32 loc("a.zelk":3:1 to :4)
  "t.scoped"() : () -> () loc(fused<"s">["a.zelk":5:1])
  "t.use"(%a, %b) ({
  ^bb0(%x: i32):
    "t.br"()[^bb1] : () -> ()
  ^bb1:
    "t.end"(%x) : (i32) -> ()
  ^bb2:
    "t.end"(%x) : (i32) -> ()
  }) : (i32, i32) -> ()
})";
  std::string key = keyOf(base);
  EXPECT_EQ(keyOf(base), key) << "parsed again";
  EXPECT_EQ(key.rfind("ir digest", 0), 0u);
  const std::pair<const char *, const char *> changes[] = {
      {"module @m", "module @n"},                 // a property
      {"k = 1 : i32", "k = 2 : i32"},             // an attribute
      {"k = 1 : i32", "k = 1 : i64"},             // a type inside one
      {"k = 1 : i32}", "k = 1 : i32, j}"},        // one more attribute
      {"\"a.zelk\":1:2", "\"a.zelk\":1:3"},       // a location
      {"\"a.zelk\":1:2", "\"b.zelk\":1:2"},       // its file
      {":1 to :4", ":1 to :5"},                   // where a range ends
      {":1 to :4", ":1 to 4:4"},                  // the line it ends on
      {"\"a.zelk\":1:2", "\"a.zelk\":1:2 to 1:2"}, // a range, not a point
      {"\"a.zelk\":1:2", "\"x\"(\"a.zelk\":1:2)"}, // a named location
      {"fused<\"s\">", "fused<\"t\">"},             // a fused location's scope
      {"\"a.zelk\":5:1", "\"a.zelk\":5:2"},          // its range
      {"\"a.zelk\":5:1]", "\"a.zelk\":5:1 to :3]"},   // a range, not a point
      {"fused<\"s\">[\"a.zelk\":5:1]", "\"a.zelk\":5:1"}, // the range alone
      {"\"a.zelk\":5:1]", "\"a.zelk\":5:1, \"a.zelk\":6:1]"}, // two ranges
      {"-> f32", "-> f16"},                       // a result type
      {"(%a, %b)", "(%b, %a)"},                   // operands
      {"%x: i32", "%x: i32 loc(\"b\":1:1)"},      // an argument's location
      {"[^bb1]", "[^bb2]"},                       // a successor
      {"\"t.br\"()", "\"t.bq\"()"},               // an operation's name
  };
  for (const auto &[from, to] : changes) {
    std::string text = base;
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, std::string(from).size(), to);
    EXPECT_NE(keyOf(text), key) << to;
  }
}

TEST_F(ModuleKeyTest, TellsApartUseListOrders) {
  auto module = mlir::parseSourceString<mlir::ModuleOp>(R"(module {
  %a = "t.def"() : () -> i32
  "t.use"(%a) : (i32) -> ()
  "t.use"(%a) : (i32) -> ()
})", &context);
  ASSERT_TRUE(module);
  std::string key = keyOf(module->getOperation());
  mlir::Value value = module->getBody()->front().getResult(0);
  value.shuffleUseList({1, 0});
  EXPECT_NE(keyOf(module->getOperation()), key);
  value.shuffleUseList({1, 0});
  EXPECT_EQ(keyOf(module->getOperation()), key);
}

TEST_F(ModuleKeyTest, TellsApartDistinctAttributesOfTheSameContents) {
  std::string same = keyOf(
      "module attributes {t.a = distinct[0]<unit>, t.b = distinct[0]<unit>} {}");
  std::string two = keyOf(
      "module attributes {t.a = distinct[0]<unit>, t.b = distinct[1]<unit>} {}");
  EXPECT_NE(same, two);
  EXPECT_EQ(keyOf("module attributes {t.a = distinct[4]<unit>, "
                  "t.b = distinct[7]<unit>} {}"),
            two);
}

TEST_F(ModuleKeyTest, LocationsMetAgainKeepTheirDigest) {
  // A location shared by two operations, and met again inside others, holds
  // a distinct attribute: it stands for the same one at every meeting.
  auto module = [](const char *second) {
    return std::string(R"(module {
  "t.a"() : () -> () loc(fused<distinct[0]<unit>>["a.zelk":1:2 to :5])
  "t.b"() : () -> () loc()") + second + R"()
  "t.c"() : () -> () loc(callsite(fused<distinct[0]<unit>>["a.zelk":1:2 to :5] at "b.zelk":3:4))
  "t.d"() : () -> () loc("n"(fused<distinct[0]<unit>>["a.zelk":1:2 to :5]))
})";
  };
  std::string shared =
      keyOf(module("fused<distinct[0]<unit>>[\"a.zelk\":1:2 to :5]"));
  EXPECT_NE(keyOf(module("fused<distinct[1]<unit>>[\"a.zelk\":1:2 to :5]")),
            shared);
  // Stored entries are found by these bytes: a change of them misses every
  // entry stored before it.
  EXPECT_EQ(llvm::toHex(shared, /*LowerCase=*/true),
            "69722064696765737420343a35f62cc283fcb776ba92814549aef506");
}

TEST_F(ModuleKeyTest, ResourcesAreKeyedByTheirBytecode) {
  // A resource's bytes are not in its handle: the key takes the bytecode.
  const char *text = R"(module attributes {t.r = dense_resource<blob> : tensor<1xi32>} {}
{-#
  dialect_resources: { builtin: { blob: "0x0400000001000000" } }
#-})";
  EXPECT_EQ(keyOf(text).rfind("bytecode:", 0), 0u);
}

} // namespace
