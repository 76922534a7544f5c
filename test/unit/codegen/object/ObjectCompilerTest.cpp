//===- ObjectCompilerTest.cpp - Target machines, names, keys and caches ---===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/cache/CompilationCache.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace V;
using namespace V::ZADO;

namespace {

//===----------------------------------------------------------------------===//
// Target machines
//===----------------------------------------------------------------------===//

TEST_F(TargetsTest, AppleGPUTargetsGetAnArm64MachineWithoutFeatures) {
  // The GPU is recognised by an air64 triple or by the accelerator "metal": the second row has the
  // accelerator alone. The rest of the triple is kept, so the operating system version survives
  // the change of architecture.
  struct Case {
    const char *triple;
    const char *accelerator;
    const char *expected;
  } cases[] = {
      {"air64-apple-macosx14.0.0", "", "arm64-apple-macosx14.0.0"},
      // The first five characters are replaced whatever they are.
      {"abcde-apple-macosx14.0.0", "metal", "arm64-apple-macosx14.0.0"},
  };
  for (const Case &c : cases) {
    CompilationOptions options = hostOptions();
    options.targetTriple = c.triple;
    options.targetAccelerator = c.accelerator;
    options.targetCPU = "apple-m1";
    // Features are requested so that the empty string checked below shows they were dropped. The
    // processor, in contrast, is passed on.
    options.targetFeatures = "+neon";
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(options, false);
    ASSERT_TRUE(machine.hasValue()) << machine.getMessage().str();
    EXPECT_EQ((*machine)->getTargetTriple().str(), c.expected);
    EXPECT_EQ((*machine)->getTargetCPU(), "apple-m1");
    EXPECT_EQ((*machine)->getTargetFeatureString(), "");
  }
}

// Levels 0 to 3 map one to one onto LLVM's code generation levels. Both 7 and -1 fall outside and
// give Aggressive, the same as 3.
TEST_F(TargetsTest, LevelsOutsideTheRangeGenerateAtLevelThree) {
  for (int level : {0, 2, 3, 7, -1}) {
    CompilationOptions options = hostOptions();
    options.optimizationLevel = level;
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(options, false);
    ASSERT_TRUE(machine.hasValue());
    llvm::CodeGenOptLevel expected =
        level >= 0 && level <= 3 ? llvm::CodeGenOptLevel(level)
                                 : llvm::CodeGenOptLevel::Aggressive;
    EXPECT_EQ((*machine)->getOptLevel(), expected) << level;
  }
}

// Without a code model in the options the machine comes out as Small. The value is LLVM's own
// enumerator, so 4 asks for Large; the threshold stays set in that second call.
TEST_F(TargetsTest, CodeModelAndLargeDataThreshold) {
  CompilationOptions options = hostOptions();
  options.largeDataThreshold = 4096;
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, false);
  // A threshold without a code model is accepted (LLVM keeps no getter).
  ASSERT_TRUE(machine.hasValue());
  EXPECT_EQ((*machine)->getCodeModel(), llvm::CodeModel::Small);
  options.codeModel = 4;
  machine = createTargetMachine(options, true);
  ASSERT_TRUE(machine.hasValue());
  EXPECT_EQ((*machine)->getCodeModel(), llvm::CodeModel::Large);
}

TEST_F(TargetsTest, UnknownTriplesAreNamedAsTheOptionsGiveThem) {
  CompilationOptions options = hostOptions();
  options.targetTriple = "foo";
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, false);
  ASSERT_TRUE(machine.isError());
  // The comparison stops after the colon, so the explanation that follows it may change without
  // breaking this test.
  EXPECT_TRUE(machine.getMessage().starts_with("no target exists for 'foo': "));
}

// The subtarget built ahead is the machine's own, and only where the
// functions name the machine's processor and features: other names (the
// command line's features completed with the processor's, a tuning, a
// damaged module's) leave the subtarget to the first function.
TEST_F(TargetsTest, SubtargetBuiltAheadIsTheOneTheFunctionsGet) {
  // The machine's feature string is exactly "+avx2". The third row below names more than that and
  // is refused, even though it contains "+avx2".
  CompilationOptions options = hostOptions();
  options.targetFeatures = "+avx2";
  struct Case {
    // The fields are processor, features and tuning. An empty optional stands for a function
    // without that attribute, which then takes the machine's own value; that is why the row with
    // three empty ones is built.
    FunctionTarget target;
    bool built;
  } cases[] = {
      {{"x86-64", "+avx2", std::nullopt}, true},
      {{std::nullopt, std::nullopt, std::nullopt}, true},
      {{"x86-64", "+avx2,+sse4.2,+popcnt", std::nullopt}, false},
      {{"x86-64", "+avx2", "generic"}, false},
      {{"skylake", "+avx2", std::nullopt}, false},
      {{"x86-64", "/sse2", std::nullopt}, false},
  };
  for (const Case &c : cases) {
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
        createTargetMachine(options, false);
    ASSERT_TRUE(machine.hasValue());
    // Null means nothing was built ahead, so there is no subtarget to compare and the rest of the
    // round is skipped.
    const llvm::TargetSubtargetInfo *built =
        buildDefaultSubtarget(**machine, c.target);
    EXPECT_EQ(built != nullptr, c.built) << c.target.features.value_or("");
    if (!built)
      continue;
    llvm::LLVMContext context;
    llvm::Module module("m", context);
    // A declaration names nothing: the first definition is read.
    llvm::Function::Create(
        llvm::FunctionType::get(llvm::Type::getVoidTy(context), false),
        llvm::GlobalValue::ExternalLinkage, "declared", module);
    auto *function = llvm::Function::Create(
        llvm::FunctionType::get(llvm::Type::getVoidTy(context), false),
        llvm::GlobalValue::ExternalLinkage, "g", module);
    // This attribute has nothing to do with the target. It makes sure that reading the function's
    // target is not disturbed by others beside it.
    function->addFnAttr("frame-pointer", "all");
    if (c.target.cpu)
      function->addFnAttr("target-cpu", *c.target.cpu);
    if (c.target.features)
      function->addFnAttr("target-features", *c.target.features);
    // The block with its return gives g a body; without one it would be a declaration like the
    // function before it and would not be read.
    llvm::ReturnInst::Create(context, llvm::BasicBlock::Create(context, "", function));
    FunctionTarget read = getFunctionTarget(module);
    EXPECT_EQ(read.cpu, c.target.cpu);
    EXPECT_EQ(read.features, c.target.features);
    EXPECT_EQ(read.tuneCPU, std::nullopt);
    // Pointer equality is the point: the function must get the very object built ahead, otherwise
    // that work would be done a second time.
    EXPECT_EQ((*machine)->getSubtargetImpl(*function), built);
  }
}

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

TEST(ObjectCompilerNames, EmissionKindsInKeys) {
  // These spellings go into cache keys, so changing one would make existing entries unreachable.
  // Names with a hyphen are printed in quotes, plain words are not. The value 6 has no name and
  // prints as a pair of empty quotes.
  std::pair<uint32_t, const char *> cases[] = {
      {0, "asm"},           {1, "llvm"},
      {2, "\"llvm-opt\""},  {3, "object"},
      {4, "\"llvm-bitcode\""}, {5, "\"llvm-opt-bitcode\""},
      {6, "\"\""},
  };
  for (auto [value, text] : cases) {
    std::string printed;
    // The stream is a temporary that is gone at the end of the statement, so the string is
    // complete when it is compared.
    llvm::raw_string_ostream(printed) << static_cast<EmitAs>(value);
    EXPECT_EQ(printed, text);
  }
}

TEST(ObjectCompilerNames, CacheFolderAndLinker) {
  EXPECT_EQ(getTransformCachePath(".zelk_cache", "zelk"), ".zelk_cache/zelk/transform");
  EXPECT_EQ(getTransformCachePath(".zelk_cache", ""), ".zelk_cache/transform");
  EXPECT_EQ(getLinkerName("arm64-apple-macosx14.0.0"), "ld64.lld");
  EXPECT_EQ(getLinkerName("x86_64-unknown-linux-gnu"), "ld.lld");
  EXPECT_EQ(getLinkerName("x86_64-pc-windows-msvc"), "ld.lld");
}

TEST(ObjectCompilerNames, ExtensionsByTarget) {
  // Within a row the two extensions differ, so assembly and IR of one kernel can lie side by side
  // under the same stem. For Metal both are IR text, and ".metal.ll" keeps them apart.
  struct Case {
    const char *triple, *assembly, *ir;
  } cases[] = {
      {"nvptx64-nvidia-cuda", ".ptx", ".nvptx.ll"},
      {"amdgcn-amd-amdhsa", ".amdgcn", ".amdgcn.ll"},
      {"air64-apple-macosx14.0.0", ".ll", ".metal.ll"},
      {"x86_64-pc-linux-gnu", ".s", ".ll"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(assemblyExtension(llvm::Triple(c.triple)), c.assembly) << c.triple;
    EXPECT_EQ(llvmIRExtension(llvm::Triple(c.triple)), c.ir) << c.triple;
  }
}

TEST(ObjectCompilerNames, DebugFileNamesCountPerNameAndExtension) {
  // The map carries the counts from call to call, and name and extension together form what is
  // counted. The first "k" with ".ptx" gets no suffix, the next ones get _1 and _2, and "k" with
  // ".nvptx.ll" in between starts its own count. Slashes are replaced by underscores, so a name
  // cannot add a folder level.
  llvm::StringMap<uint32_t> counters;
  EXPECT_EQ(uniqueDebugFileName("k", ".ptx", counters), "k");
  EXPECT_EQ(uniqueDebugFileName("k", ".ptx", counters), "k_1");
  EXPECT_EQ(uniqueDebugFileName("k", ".nvptx.ll", counters), "k");
  EXPECT_EQ(uniqueDebugFileName("k", ".ptx", counters), "k_2");
  // A name never leads out of the prefix's folder.
  EXPECT_EQ(uniqueDebugFileName("../../etc/x", ".ptx", counters), ".._.._etc_x");
  // The prefix is a path and a file stem in one: an underscore joins it to the name, and "out"
  // remains the folder.
  EXPECT_EQ(debugFilePath("out/dbg", "gemm", ".ptx"), "out/dbg_gemm.ptx");
}

//===----------------------------------------------------------------------===//
// Intermediate files
//===----------------------------------------------------------------------===//

class TempOutputsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The call returns an error code that is false on success. Each test gets a folder of its own,
    // so the file counts below see no leftovers from elsewhere.
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("object-temps", folder));
  }
  void TearDown() override { llvm::sys::fs::remove_directories(folder); }
  // Lists bare file names, sorted because a directory is walked in no fixed order. If the folder
  // cannot be read the list is simply empty.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (llvm::sys::fs::directory_iterator it(folder, ec), end; it != end && !ec;
         it.increment(ec))
      names.push_back(llvm::sys::path::filename(it->path()).str());
    std::sort(names.begin(), names.end());
    return names;
  }
  llvm::SmallString<128> folder;
};

TEST_F(TempOutputsTest, FilesAreNamedByTheirContent) {
  std::string stem = (folder + "/k").str();
  // An empty stem means that no files are wanted: the call succeeds and writes nothing, as the
  // count of 2 below confirms.
  EXPECT_TRUE(saveTempFile("", ".s", "ignored"));
  EXPECT_TRUE(saveTempFile(stem, ".s", "abc"));
  // The same text leads to the same name, so this save does not add a file. Of the three saves
  // with a stem, "abc" twice and "abd" once, two files remain.
  EXPECT_TRUE(saveTempFile(stem, ".s", "abc"));
  EXPECT_TRUE(saveTempFile(stem, ".s", "abd"));
  EXPECT_EQ(files().size(), 2u);
  // The high half of the digest, then the low half, each without leading
  // zeros (the low half of this digest is 08af5f94892f3950).
  std::string name = getSaveTempFileName("p", ".x", "abc");
  // The literal is cut where the halves meet: 16 digits, then 15 because of the dropped zero. No
  // separator stands between them in the name.
  EXPECT_EQ(name, "p.6b05ab6733a61857" "8af5f94892f3950.x");
  // The parent folder does not exist and is not created, so the failure shows up as false.
  EXPECT_FALSE(saveTempFile((folder + "/missing/k").str(), ".s", "abc"));
}

TEST_F(TempOutputsTest, OffloadDebugFilesStayInThePrefixFolder) {
  mlir::MLIRContext context;
  mlir::OpBuilder builder(&context);
  auto module = mlir::OwningOpRef<mlir::ModuleOp>(
      mlir::ModuleOp::create(builder.getUnknownLoc()));
  std::string prefix = (folder + "/dbg").str();
  // A module without the attribute is no error; there is just nothing to write.
  EXPECT_TRUE(writeOffloadDebugFiles(*module, prefix).isSuccess());

  // Builds the attribute's form: a dictionary from the file's path to the text to be written
  // there.
  auto files_ = [&](llvm::StringRef path) {
    return builder.getDictionaryAttr(
        {builder.getNamedAttr(path, builder.getStringAttr("code"))});
  };
  (*module)->setAttr("zado.offload_debug_files", files_(prefix + "_gemm.ptx"));
  EXPECT_TRUE(writeOffloadDebugFiles(*module, prefix).isSuccess());
  // Taking the attribute off after writing keeps the file texts out of whatever is done with the
  // module next.
  EXPECT_FALSE((*module)->hasAttr("zado.offload_debug_files"));
  EXPECT_EQ(files(), std::vector<std::string>{"dbg_gemm.ptx"});

  // The path begins inside the folder and leaves it through "..", so comparing just the start with
  // the folder would let it pass.
  std::string outside = (folder + "/../escaped.ptx").str();
  (*module)->setAttr("zado.offload_debug_files", files_(outside));
  ErrorOrSuccess refused = writeOffloadDebugFiles(*module, prefix);
  ASSERT_TRUE(refused.isError());
  EXPECT_EQ(refused.getMessage(), "could not open offload output file '" + outside + "'");
  // A refused write leaves the attribute in place; it is removed after success only.
  EXPECT_TRUE((*module)->hasAttr("zado.offload_debug_files"));
  EXPECT_FALSE(llvm::sys::fs::exists(outside));
}

//===----------------------------------------------------------------------===//
// Translation and archives
//===----------------------------------------------------------------------===//

class ArchiveTest : public CompilerTest {
protected:
  /// What a translation of \p module that fails reports.
  llvm::SmallVector<std::string> failedTranslationMessages(mlir::ModuleOp module) {
    llvm::SmallVector<std::string> messages;
    // This handler returns nothing, which MLIR treats as handled, so the expected errors do not
    // appear on standard error.
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &diag) {
      messages.push_back(diag.str());
    });
    llvm::LLVMContext llvmContext;
    EXPECT_FALSE(translateToLLVMIR(module, llvmContext, hostOptions()));
    return messages;
  }
};

// The smallest program with both kinds of function: main has a body, declared does not. Several
// tests below use it where the content of the code hardly matters.
constexpr llvm::StringLiteral kProgram = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @declared(i32) -> i32
  llvm.func @main() -> i32 {
    %c = llvm.mlir.constant(5 : i32) : i32
    %r = llvm.call @declared(%c) : (i32) -> i32
    llvm.return %r : i32
  }
}
)mlir";

TEST_F(ArchiveTest, TranslationNamesTheModuleAndMarksDefinedFunctions) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(kProgram);
  ASSERT_TRUE(module);
  llvm::LLVMContext llvmContext;
  CompilationOptions options = hostOptions();
  // The sanitizers are bits of one value, so several can be requested at once and each adds its
  // own attribute.
  options.sanitizers = SanitizeAddress | SanitizeThread;
  std::unique_ptr<llvm::Module> translated =
      translateToLLVMIR(*module, llvmContext, options);
  ASSERT_TRUE(translated);
  // The parser's locations name the source buffer "prog.zelk".
  EXPECT_EQ(translated->getName(), "prog.zelk");
  llvm::Function *main = translated->getFunction("main");
  llvm::Function *declared = translated->getFunction("declared");
  EXPECT_TRUE(main->hasFnAttribute(llvm::Attribute::SanitizeAddress));
  EXPECT_TRUE(main->hasFnAttribute(llvm::Attribute::SanitizeThread));
  // A function without a body has no code to instrument, so it is left unmarked.
  EXPECT_FALSE(declared->hasFnAttribute(llvm::Attribute::SanitizeAddress));

  (*module)->setLoc(mlir::FileLineColRange::get(
      mlir::StringAttr::get(&context, "/tmp/x/other.zelk"), 1, 1));
  options.sanitizers = 0;
  translated = translateToLLVMIR(*module, llvmContext, options);
  // The location holds a full path, but just its last component becomes the module's name.
  EXPECT_EQ(translated->getName(), "other.zelk");
  (*module)->setLoc(mlir::UnknownLoc::get(&context));
  translated = translateToLLVMIR(*module, llvmContext, options);
  // With no file in the location, the name is the default MLIR gives to translated modules.
  EXPECT_EQ(translated->getName(), "LLVMDialectModule");
  EXPECT_FALSE(translated->getFunction("main")->hasFnAttribute(
      llvm::Attribute::SanitizeAddress));
}

TEST_F(ArchiveTest, ReferencesToUndefinedSymbolsAreNamedBeforeTranslation) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  llvm.func @declared(i32) -> i32
  llvm.mlir.global internal @counter(0 : i32) : i32
  llvm.func @main() -> i32 {
    %c = llvm.mlir.constant(5 : i32) : i32
    %p = llvm.mlir.addressof @counter : !llvm.ptr
    %r = llvm.call @declared(%c) : (i32) -> i32
    llvm.return %r : i32
  }
}
)mlir");
  ASSERT_TRUE(module);
  // What a file that names a function it does not carry leaves behind.
  mlir::SymbolTable symbols(*module);
  // The text above has to be complete to get through the parser's verifier, so the definitions are
  // taken out afterwards with their uses left in place.
  symbols.lookup("declared")->erase();
  symbols.lookup("counter")->erase();
  // Both references are reported, not merely the first. They come in the order of use in main,
  // where the address of counter precedes the call, although declared was erased first.
  EXPECT_EQ(failedTranslationMessages(*module),
            (llvm::SmallVector<std::string>{"reference to undefined symbol 'counter'",
                                            "reference to undefined symbol 'declared'"}));
}

TEST_F(ArchiveTest, ReferencesAreLookedUpInTheirOwnSymbolTable) {
  // The inner module's symbol is defined for the function beside it, and
  // undefined for the functions of the outer module before and after it.
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  llvm.func @inner_only() -> i32
  llvm.func @before() -> i32 {
    %r = llvm.call @inner_only() : () -> i32
    llvm.return %r : i32
  }
  module @inner {
    llvm.func @inner_only() -> i32
    llvm.func @user() -> i32 {
      %r = llvm.call @inner_only() : () -> i32
      llvm.return %r : i32
    }
  }
  llvm.func @after() -> i32 {
    %r = llvm.call @inner_only() : () -> i32
    llvm.return %r : i32
  }
}
)mlir");
  ASSERT_TRUE(module);
  // A symbol table covers just its own level, so this erases the outer declaration and leaves the
  // one in @inner.
  mlir::SymbolTable(*module).lookup("inner_only")->erase();
  // The two messages belong to before and after. The second shows that the outer table applies
  // again once the inner module has been walked.
  EXPECT_EQ(failedTranslationMessages(*module),
            (llvm::SmallVector<std::string>{"reference to undefined symbol 'inner_only'",
                                            "reference to undefined symbol 'inner_only'"}));
}

TEST_F(ArchiveTest, IRThatLLVMWouldRefuseIsReportedWhereItIs) {
  // A musttail call whose prototype is not its caller's, one not followed
  // by its return, and an address past the end of a struct: LLVM's
  // verifier would print them without a location.
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(R"mlir(
module {
  llvm.func @callee(!llvm.ptr)
  llvm.func @returns_frame(%p: !llvm.ptr) -> !llvm.ptr {
    llvm.call musttail @callee(%p) : (!llvm.ptr) -> ()
    llvm.return %p : !llvm.ptr
  }
  llvm.func @not_last(%p: !llvm.ptr) {
    llvm.call musttail @callee(%p) : (!llvm.ptr) -> ()
    llvm.call @callee(%p) : (!llvm.ptr) -> ()
    llvm.return
  }
}
)mlir");
  ASSERT_TRUE(module);
  llvm::SmallVector<std::string> messages;
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &diag) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // The location is put in front of the text because the place is what this test is about.
    os << diag.getLocation() << " " << diag.str();
    messages.push_back(text);
  });
  llvm::LLVMContext llvmContext;
  EXPECT_FALSE(translateToLLVMIR(*module, llvmContext, hostOptions()));
  EXPECT_EQ(messages,
            (llvm::SmallVector<std::string>{
                "loc(\"prog.zelk\":5:5) a musttail call must have its "
                "caller's prototype: the caller "
                "is '!llvm.func<ptr (ptr)>' and the callee "
                "'!llvm.func<void (ptr)>'",
                "loc(\"prog.zelk\":9:5) a musttail call must be followed by "
                "a return of its result"}));

  // The lowering pipeline does not verify its output: the address reaches
  // the translation as it was made.
  messages.clear();
  // Verification after parsing is turned off; otherwise the parser would reject the module and the
  // translation would never see it.
  module = mlir::parseSourceString<mlir::ModuleOp>(
      R"mlir(
module {
  llvm.func @field(%p: !llvm.ptr) -> !llvm.ptr {
    %0 = llvm.getelementptr %p[0, 16] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr)>
    llvm.return %0 : !llvm.ptr
  }
}
)mlir",
      mlir::ParserConfig(&context, /*verifyAfterParse=*/false), "prog.zelk");
  ASSERT_TRUE(module);
  EXPECT_FALSE(translateToLLVMIR(*module, llvmContext, hostOptions()));
  // The struct has three fields, so 2 is the last valid index and 16 is out of bounds. The message
  // calls it index 1 because the leading 0 is index 0.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front(),
            "loc(\"prog.zelk\":4:10) 'llvm.getelementptr' op index 1 "
            "indexing a struct is out of bounds");
}

TEST_F(ArchiveTest, LibraryEntriesThatAreNeitherPathsNorBlobsAreSkipped) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(kProgram);
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> translated =
      translateToLLVMIR(*module, llvmContext, hostOptions());
  // An integer attribute is neither a file name nor a blob of bytes. It is passed over without an
  // error, and its flag stays false.
  llvm::SmallVector<std::pair<bool, mlir::Attribute>> libraries = {
      {false, mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), 1)}};
  EXPECT_TRUE(loadBitcodeLibraries(module->getLoc(), *translated, hostOptions(),
                                   libraries)
                  .isSuccess());
  EXPECT_FALSE(libraries[0].first);

  // The path exists but is a folder, which covers the "is not a file" half of the message.
  llvm::SmallString<128> folder;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("bitcode-dir", folder));
  libraries = {{false, mlir::StringAttr::get(&context, folder)}};
  ErrorOrSuccess linked =
      loadBitcodeLibraries(module->getLoc(), *translated, hostOptions(), libraries);
  // Removed before the assertions, so a failing one does not leave the folder behind. The variable
  // still holds the path for the expected message.
  llvm::sys::fs::remove_directories(folder);
  ASSERT_TRUE(linked.isError());
  EXPECT_EQ(linked.getMessage(),
            ("Bitcode file path: " + folder + " does not exist or is not a file.").str());
}

/// A cache whose every operation fails.
class BrokenCache final : public CacheBackend {
public:
  // Storing and both kinds of lookup return the same text, so the warnings in the test below can
  // be matched exactly.
  ErrorOrSuccess insertSyncImpl(llvm::StringRef, const RCRef<Buffer> &) override {
    return ErrorOrSuccess::staticError("disk on fire");
  }
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef) override {
    return ErrorOrSuccess::staticError("disk on fire");
  }
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef) override {
    return ErrorOrSuccess::staticError("disk on fire");
  }
  // Removal has no result through which it could report a failure.
  void removeSyncImpl(llvm::StringRef) override {}
};

TEST_F(ArchiveTest, AFailingCacheNeverFailsTheBuild) {
  // The compiler is created with a normal cache, which is then replaced by the broken one. Lookup
  // and storing both fail, each costs a warning, and the archive is still produced.
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
      ".zelk_cache", hostOptions(), false, &context, PassManagerConfig());
  ASSERT_TRUE(compiler.hasValue()) << compiler.getMessage().str();
  (*compiler)->setTransformCache(RCRef<CacheBackend>::adopt(new BrokenCache()));
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(kProgram);
  // Starts with a value so that the check below can tell a cleared key from an untouched one.
  std::string key = "stale";
  ::testing::internal::CaptureStderr();
  // Takes the module by reference and empties it, so the caller must not use it afterwards.
  ErrorOr<RCRef<Buffer>> archive = emitArchive(**compiler, module, false, &key);
  std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(archive.hasValue()) << archive.getMessage().str();
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x7f escape.
  EXPECT_TRUE((*archive)->getBytes().starts_with("\x7f" "ELF"));
  EXPECT_FALSE(module);
  // Nothing was stored, so the caller must not be left with a key that leads to no entry.
  EXPECT_EQ(key, "");
  EXPECT_NE(warnings.find("warning: the compilation cache could not be read: disk on fire"),
            std::string::npos);
  EXPECT_NE(warnings.find("warning: the compilation result could not be stored in "
                          "the compilation cache: disk on fire"),
            std::string::npos);
}

TEST_F(ArchiveTest, ModulesFreedOnWorkersAreWaitedFor) {
  std::unique_ptr<ObjectCompiler> compiler = createCompiler(hostOptions());
  // The closures are meant to run on this device's threads, so the test makes no sense without
  // one.
  ASSERT_TRUE(compiler->getCPUDevice());
  // Atomic because the closures may run on several threads at the same time.
  std::atomic<int> destroyed{0};
  for (int i = 0; i < 8; ++i)
    compiler->destroyOnWorker([&] { ++destroyed; });
  // Hands the outstanding values over to the caller, who then has to wait for them. The compiler
  // forgets them, so a second call returns an empty list, as checked further down.
  std::vector<AsyncValueRef> pending = compiler->takeDestruction();
  ASSERT_EQ(pending.size(), 8u);
  // Plain pointers that own nothing; pending keeps the values alive during the wait.
  llvm::SmallVector<AsyncValue *> waited;
  for (const AsyncValueRef &value : pending)
    waited.push_back(value.get());
  awaitAsyncValues(waited);
  EXPECT_EQ(destroyed.load(), 8);
  // Each value is the caller's alone once its task is done.
  for (const AsyncValueRef &value : pending) {
    EXPECT_TRUE(value->isConcrete());
    // A count of 1 means that neither the compiler nor the finished task still holds a reference.
    EXPECT_EQ(value->getRefCount(), 1u);
  }
  EXPECT_TRUE(compiler->takeDestruction().empty());

  // What nobody took is waited for by the compiler as it goes.
  compiler->destroyOnWorker([&] {
    // The delay makes it likely that the task is still running when the compiler is destroyed. A
    // destructor that did not wait would then leave the count at 8.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++destroyed;
  });
  compiler.reset();
  EXPECT_EQ(destroyed.load(), 9);
}

TEST_F(ArchiveTest, KeysDifferByEverythingTheCodeDependsOn) {
  // Builds a compiler from the host options after one change and returns the start of its archive
  // key. Whether it is a JIT compiler is fixed at creation, while emitting assembly is chosen per
  // call and so goes to the printing.
  auto header = [&](llvm::function_ref<void(CompilationOptions &)> change,
                    bool isJIT = false, bool emitAssembly = false) {
    CompilationOptions options = hostOptions();
    change(options);
    ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
        ".zelk_cache", options, isJIT, &context, PassManagerConfig());
    EXPECT_TRUE(compiler.hasValue());
    std::string text;
    llvm::raw_string_ostream os(text);
    (*compiler)->printArchiveKeyHeader(os, emitAssembly);
    return text;
  };
  // The unchanged options serve as the reference for all the variants.
  std::string base = header([](CompilationOptions &) {});
  EXPECT_TRUE(llvm::StringRef(base).starts_with(
      "emitArchive(CompilationOptions { optimizationLevel: 3"));
  EXPECT_NE(base.find(", isJIT=0, enableLLVMPerFunctionSplitting=0, "
                      "emitAssembly=0, relocModel=1, verboseOutput=0"),
            std::string::npos);
  // Each variant changes a single input. One that printed the same header as the base could be
  // handed an archive built under other settings. The variants are compared with the base, not
  // with one another.
  std::vector<std::string> others = {
      header([](CompilationOptions &o) { o.codeModel = 4; }),
      header([](CompilationOptions &o) { o.largeDataThreshold = 1; }),
      header([](CompilationOptions &o) { o.targetCPU = "znver4"; }),
      header([](CompilationOptions &o) { o.targetFeatures = "+avx2"; }),
      header([](CompilationOptions &o) { o.verboseOutput = true; }),
      header([](CompilationOptions &o) { o.enableLLVMPerFunctionSplitting = true; }),
      header([](CompilationOptions &) {}, /*isJIT=*/true),
      header([](CompilationOptions &) {}, false, /*emitAssembly=*/true),
  };
  for (const std::string &other : others)
    EXPECT_NE(other, base);
}


//===----------------------------------------------------------------------===//
// The LowerToLLVM pipeline
//===----------------------------------------------------------------------===//

/// The passes of a textual pipeline as "anchor:pass", options dropped; the
/// anchor of a top-level pass is "any".
std::vector<std::string> listPasses(llvm::StringRef pipeline) {
  // The anchors form a stack of the operation names whose parentheses are open. For
  // "any(a{x=1,y=2},llvm.func(b))" the result is "any:a" and "llvm.func:b". The text must have an
  // outer anchor, because a pass is always paired with the top of the stack.
  std::vector<std::string> passes, anchors;
  std::string token;
  // Does nothing on an empty token, which occurs when a comma follows a closing parenthesis.
  auto flush = [&] {
    if (!token.empty())
      passes.push_back(anchors.back() + ":" + token);
    token.clear();
  };
  // Counts open braces, since option values can contain braces of their own. While it is above
  // zero, commas and parentheses belong to the options and must not split anything.
  unsigned optionDepth = 0;
  for (char c : pipeline) {
    if (optionDepth) {
      optionDepth += c == '{' ? 1 : c == '}' ? -1 : 0;
    } else if (c == '{') {
      optionDepth = 1;
    } else if (c == '(') {
      // The name before a parenthesis is an anchor, so it goes on the stack and not into the list
      // of passes.
      anchors.push_back(token);
      token.clear();
    } else if (c == ')') {
      // The last pass in a group has no comma after it. It must be recorded before its anchor is
      // popped, or it would be listed under the enclosing one.
      flush();
      anchors.pop_back();
    } else if (c == ',') {
      flush();
    } else if (c != ' ') {
      token += c;
    }
  }
  return passes;
}

TEST_F(ArchiveTest, LowerToLLVMPassesRunInOrderOnTheirAnchors) {
  // With explicit nesting the manager does not wrap a function pass by itself, so the anchors in
  // the text are those the pipeline builder chose.
  mlir::PassManager pm(&context, "any", mlir::OpPassManager::Nesting::Explicit);
  LowerToLLVMPipelineOptions options;
  options.globalCtorFnName = kJITGlobalCtorName;
  options.globalDtorFnName = kJITGlobalDtorName;
  // No plugins are given, yet the pass for plugin lowering is still expected in the list.
  buildLowerToLLVMPipeline(pm, options, /*plugins=*/nullptr);
  std::string text;
  llvm::raw_string_ostream os(text);
  pm.printAsTextualPipeline(os);
  std::vector<std::string> expected = {
      "any:lower-zado-to-llvm",
      "llvm.func:zado-verifier",
      "any:lower-runtime-closures",
      "llvm.func:legalize-pop-operations",
      "any:lower-global-pop-to-llvm",
      "any:lower-pop-to-llvm",
      "llvm.func:lower-control-flow",
      "llvm.func:reconcile-unrealized-casts",
      "llvm.func:lower-suspension-points",
      "llvm.func:canonicalize",
      "llvm.func:cse",
      "any:plugin-specific-llvm-lowering",
      "any:convert-debuginfo-to-llvm",
  };
  // Neighbouring passes on one anchor yield the same list whether they are printed in one group or
  // in several.
  EXPECT_EQ(listPasses(text), expected) << text;
  // The constructor names reach the first pass.
  EXPECT_NE(text.find("global-ctor-fn-name=ZADO_EE_JIT_GlobalConstructor"),
            std::string::npos)
      << text;
  // Debug-info conversion trades compile time for speed only at level 0.
  EXPECT_NE(text.find("tradeoff-perf=false"), std::string::npos) << text;
  // A second manager is needed because building the pipeline adds passes to the one it is given.
  // The other options carry over, so the level is the single difference.
  mlir::PassManager atZero(&context, "any", mlir::OpPassManager::Nesting::Explicit);
  options.optimizationLevel = 0;
  buildLowerToLLVMPipeline(atZero, options, nullptr);
  text.clear();
  atZero.printAsTextualPipeline(os);
  EXPECT_NE(text.find("tradeoff-perf=true"), std::string::npos) << text;
}

} // namespace
