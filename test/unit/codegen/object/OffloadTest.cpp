//===- OffloadTest.cpp - Kernels per emission kind, options and merges ----===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/Offload.h"
#include "ZADO/codegen/pipeline/LLVMOptionLock.h"

#include "ZADO/support/cache/CompilationCache.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Metadata.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/TargetParser/Triple.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <shared_mutex>
#include <thread>

using namespace V;
using namespace V::ZADO;

namespace {

// Exercises the offload path from emission option text through cache keys and names to the merging
// of results and the compilation of whole kernels. The two flags here register themselves in
// LLVM's process-wide option registry, so the option tests share them, and each such test has to
// end with the defaults false and 3 restored. The merge, naming and failure-text tests call their
// functions directly on small hand-made inputs. The later tests compile real modules, with a
// counting cache, a stand-alone NVPTX module and a shell script in the linker's place to observe
// what happened.
llvm::cl::opt<bool> testFlag("zelk-test-emission-flag", llvm::cl::init(false));
llvm::cl::opt<unsigned> testNumber("zelk-test-emission-number", llvm::cl::init(3));

//===----------------------------------------------------------------------===//
// Emission options
//===----------------------------------------------------------------------===//

TEST(EmissionOptions, ValuesAreClassifiedBeforeNamesAreLookedUp) {
  CommandLineOptionRegistry &registry = llvm::cl::getRegisteredOptions();
  // Tail shared by the errors for rejected values. It starts with the closing quote, so each
  // expected text is the opening, the option exactly as passed, then this.
  const std::string invalid = "\" (only boolean and integer values are currently supported)";
  // The two zelk-unknown rows show the order of the checks: 7 is an acceptable value, so the
  // missing name is reported, while abc is rejected before the name matters. The rows run in
  // sequence on the same flags, so a later row that stored a value would change the final 42.
  struct Case {
    const char *option;
    std::string error; // empty: success
  } cases[] = {
      {"zelk-test-emission-flag=TRUE", ""},
      {"zelk-test-emission-number=42", ""},
      // The empty value passes as an integer; the option's parser rejects it
      // and the call still succeeds.
      {"zelk-test-emission-number=", ""},
      {"zelk-test-emission-number=-3",
       "invalid emission option \"zelk-test-emission-number=-3" + invalid},
      {"zelk-test-emission-number=1=2",
       "invalid emission option \"zelk-test-emission-number=1=2" + invalid},
      {"zelk-unknown=7", "emission option \"zelk-unknown\" is not found"},
      {"zelk-unknown=abc", "invalid emission option \"zelk-unknown=abc" + invalid},
      {"=1", "emission option \"\" is not found"},
      {"-zelk-test-emission-flag=true",
       "emission option \"-zelk-test-emission-flag\" is not found"},
      {"zelk-test-emission-flag", "emission option must be of the form `option=value`"},
  };
  for (const Case &c : cases) {
    // The last argument selects between storing the value (false) and putting the option back to
    // its default (true).
    ErrorOrSuccess result = parseEmissionOptions(registry, c.option, false);
    if (c.error.empty())
      EXPECT_TRUE(result.isSuccess()) << c.option << ": " << result.getMessage().str();
    else
      EXPECT_EQ(result.isError() ? result.getMessage().str() : "", c.error) << c.option;
  }
  EXPECT_TRUE(testFlag);
  // Still 42 from the second row: neither the empty value, which its parser rejects, nor -3 or 1=2
  // replaced it.
  EXPECT_EQ(testNumber, 42u);
  EXPECT_TRUE(parseEmissionOptions(registry, "zelk-test-emission-flag=false", true)
                  .isSuccess());
  EXPECT_FALSE(testFlag);
  EXPECT_TRUE(parseEmissionOptions(registry, "zelk-test-emission-number=0", true)
                  .isSuccess());
  // A reset takes the option's declared default and not the value in the text: the text says 0,
  // the result is 3.
  EXPECT_EQ(testNumber, 3u);
  // Free text is accepted for the denormal mode only (found or not here).
  ErrorOrSuccess denormal =
      parseEmissionOptions(registry, "denormal-fp-math-f32=preserve-sign", true);
  EXPECT_FALSE(denormal.isError() &&
               denormal.getMessage().starts_with("invalid emission option"));
}

TEST(EmissionOptions, AppliedUnderOneLockAndResetOnEveryExit) {
  {
    ScopedEmissionOptions scope;
    // The doubled comma leaves an empty piece between the two options, which is skipped instead of
    // being reported as malformed.
    EXPECT_TRUE(scope.apply("zelk-test-emission-flag=true,,zelk-test-emission-number=9")
                    .isSuccess());
    EXPECT_TRUE(testFlag);
    EXPECT_EQ(testNumber, 9u);
  }
  EXPECT_FALSE(testFlag);
  EXPECT_EQ(testNumber, 3u);
  {
    ScopedEmissionOptions scope;
    // Pieces are applied from left to right, and a failure does not undo those before it: the flag
    // is already true when "nonsense" is rejected. The end of the scope restores it, so a caller
    // may return on the error without cleaning up.
    ErrorOrSuccess failed = scope.apply("zelk-test-emission-flag=true,nonsense");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.getMessage(), "emission option must be of the form `option=value`");
    EXPECT_TRUE(testFlag);
  }
  EXPECT_FALSE(testFlag);
}

// Holds the option mutex as a reader while another thread tries to set an option, and expects the
// write to land only after the reader lets go.
TEST(EmissionOptions, WritesWaitForReadersOfLLVMOptions) {
  CommandLineOptionRegistry &registry = llvm::cl::getRegisteredOptions();
  std::atomic<bool> written{false};
  // Declared outside the block so that the join comes after the shared lock is released. Joining
  // inside would deadlock: the writer waits for the lock and this thread for the writer.
  std::thread writer;
  {
    std::shared_lock<std::shared_mutex> reading(getLLVMOptionMutex());
    writer = std::thread([&] {
      EXPECT_TRUE(
          parseEmissionOptions(registry, "zelk-test-emission-number=5", false)
              .isSuccess());
      written = true;
    });
    // Gives the thread time to start and reach the mutex. The two checks that follow must stay
    // inside the block, since the write may happen as soon as the shared lock is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(testNumber, 3u);
  }
  // The join also orders the writer's store before the plain read of testNumber on the next line.
  writer.join();
  EXPECT_EQ(testNumber, 5u);
  EXPECT_TRUE(
      parseEmissionOptions(registry, "zelk-test-emission-number=5", true).isSuccess());
  EXPECT_EQ(testNumber, 3u);
}

//===----------------------------------------------------------------------===//
// Keys, names and merges
//===----------------------------------------------------------------------===//

TEST(OffloadNames, KeysCubinArchitecturesAndBaseNames) {
  // Renders the key header for one variation of the host options, so that any difference between
  // two keys comes from the arguments alone.
  auto key = [](EmitAs kind, bool isJIT, llvm::StringRef emission,
                llvm::StringRef link, std::optional<int32_t> codeModel = {}) {
    CompilationOptions options = hostOptions();
    options.emissionOptions = emission.str();
    options.emissionLinkOptions = link.str();
    options.codeModel = codeModel;
    std::string text;
    llvm::raw_string_ostream os(text);
    printObjectKeyHeader(os, options, kind, isJIT);
    return text;
  };
  std::string asmKey = key(EmitAs::Asm, false, "", "");
  EXPECT_TRUE(llvm::StringRef(asmKey).starts_with(
      "compileLLVMModuleToObject(CompilationOptions { optimizationLevel: 3"));
  // The triple follows isJIT directly here, so empty emission and link options add nothing to the
  // key. When they are set, they appear between those two fields.
  EXPECT_NE(asmKey.find(" }) emitAs = asm isJIT = 0 triple=x86_64"), std::string::npos)
      << asmKey;
  EXPECT_NE(key(EmitAs::LLVMOptBitcode, true, "", "")
                .find("emitAs = \"llvm-opt-bitcode\" isJIT = 1 "),
            std::string::npos);
  EXPECT_NE(key(EmitAs::Object, false, "a=1", "-z now")
                .find("isJIT = 0 emissionOptions = a=1 emissionLinkOptions = -z now "),
            std::string::npos);
  // No stale kernel after a change of the code model.
  EXPECT_NE(key(EmitAs::Asm, false, "", "", 4), asmKey);

  // An architecture is taken from the text after the colon if that starts with "sm_"; everything
  // else falls back to sm_60. So "sm_80" without a colon gives sm_60, and "a:sm_" passes on the
  // prefix alone.
  struct {
    const char *accelerator, *expected;
  } arches[] = {{"nvidia:sm_90a", "sm_90a"},
                {"nvidia:gfx942", "sm_60"},
                {"sm_80", "sm_60"},
                {"nvidia:sm", "sm_60"},
                {"a:sm_", "sm_"}};
  for (const auto &arch : arches)
    EXPECT_EQ(getCubinArchitecture(arch.accelerator), arch.expected) << arch.accelerator;

  mlir::MLIRContext context;
  // Without a file location a fixed stem is used. With one, the directory is dropped but the
  // extension stays, and the index is appended directly: kernels.zelk and 7 give kernels.zelk7.
  EXPECT_EQ(getKernelObjectBaseName(mlir::UnknownLoc::get(&context), 0), "zelk-object0");
  EXPECT_EQ(getKernelObjectBaseName(
                mlir::FileLineColRange::get(
                    mlir::StringAttr::get(&context, "/src/app/kernels.zelk"), 3, 1),
                7),
            "kernels.zelk7");
}

RCRef<Buffer> bytes(llvm::StringRef text) { return Buffer::createCopy(text); }

TEST(OffloadMerges, KindsAndKernels) {
  {
    // asm failed, object succeeded: the kernel fails with the asm error.
    llvm::SmallVector<ErrorOr<RCRef<Buffer>>> results;
    results.push_back(ErrorOrSuccess::staticError("asm broke"));
    results.push_back(bytes("obj"));
    // Results are matched to kinds by position. The flag says whether one extra assembly result
    // follows those of the requested kinds, as in the next block, where two kinds come with three
    // results.
    ErrorOr<KindResultMap> merged =
        mergeKindResults({EmitAs::Asm, EmitAs::Object}, false, results);
    ASSERT_TRUE(merged.isError());
    EXPECT_EQ(merged.getMessage(), "asm broke");
  }
  {
    // A failing extra assembly is not looked at; a repeated kind keeps its
    // first buffer.
    llvm::SmallVector<ErrorOr<RCRef<Buffer>>> results;
    results.push_back(bytes("first"));
    results.push_back(bytes("second"));
    results.push_back(ErrorOrSuccess::staticError("extra asm broke"));
    ErrorOr<KindResultMap> merged =
        mergeKindResults({EmitAs::Object, EmitAs::Object}, true, results);
    ASSERT_TRUE(merged.hasValue());
    ASSERT_EQ(merged->size(), 1u);
    EXPECT_EQ(merged->lookup(EmitAs::Object)->getBytes(), "first");
  }
  // Builds the outcomes afresh for each merge: the first and last kernel share id 5, and the
  // middle one has failed both in its artefacts and in its id.
  auto kernels = [] {
    std::vector<KernelOutcome> outcomes(3);
    outcomes[0].artefacts = KindResultMap{{EmitAs::Asm, bytes("a")}};
    outcomes[0].kernelId = uint64_t(5);
    outcomes[1].artefacts = ErrorOrSuccess::staticError("Can't find kernelId");
    outcomes[1].kernelId = ErrorOrSuccess::staticError(
        "Can't find zado.offload.kernelid from the llvm split.");
    outcomes[2].artefacts = KindResultMap{{EmitAs::Asm, bytes("b")}};
    outcomes[2].kernelId = uint64_t(5);
    return outcomes;
  };
  CompilationOptions options = hostOptions();
  std::vector<KernelOutcome> cpu = kernels();
  // On the CPU triple the outcome without an id is dropped, and the first kernel with id 5 wins
  // over the later one, so three outcomes become one entry holding "a".
  ErrorOr<KernelResultMap> merged = mergeKernelResults(cpu, options);
  ASSERT_TRUE(merged.hasValue());
  ASSERT_EQ(merged->size(), 1u);
  EXPECT_EQ((*merged)[5].lookup(EmitAs::Asm)->getBytes(), "a");
  options.targetTriple = "nvptx64-nvidia-cuda";
  std::vector<KernelOutcome> gpu = kernels();
  // The same outcomes fail as a whole for NVPTX. The message is the one from the missing id, not
  // the one stored in the artefacts.
  merged = mergeKernelResults(gpu, options);
  ASSERT_TRUE(merged.isError());
  EXPECT_EQ(merged.getMessage(), "Can't find zado.offload.kernelid from the llvm split.");
}

TEST(Metallib, FailuresAreExplainedFromTheLog) {
  llvm::LLVMContext context;
  llvm::Module plain("k", context);
  // Makes a module that states its Metal language version the way the check reads it: a named
  // metadata node with the language's name first and the major version second.
  auto versioned = [&](uint64_t major) {
    auto module = std::make_unique<llvm::Module>("k", context);
    llvm::Type *i32 = llvm::Type::getInt32Ty(context);
    llvm::Metadata *operands[] = {
        llvm::MDString::get(context, "Metal"),
        llvm::ConstantAsMetadata::get(llvm::ConstantInt::get(i32, major))};
    module->getOrInsertNamedMetadata("air.language_version")
        ->addOperand(llvm::MDNode::get(context, operands));
    return module;
  };
  const std::string xcode16 =
      "Please make sure Xcode version is at least 16.0 and macOS is at least 15.0.\n"
      "If after update you still see compilation error, please submit a bug report.";
  // A module without version metadata gets the same advice as one for Metal 3; version 4 gets a
  // text of its own.
  EXPECT_EQ(describeMetallibFailure("error: air version set to 2.8", plain), xcode16);
  EXPECT_EQ(describeMetallibFailure("x is using language version 3", *versioned(3)),
            xcode16);
  EXPECT_TRUE(llvm::StringRef(describeMetallibFailure("air version set to",
                                                      *versioned(4)))
                  .starts_with("Targeting Metal 4.0 requires Xcode"));
  // The version test comes first.
  EXPECT_EQ(describeMetallibFailure(
                "air version set to\nunable to find utility \"metallib\"", plain),
            xcode16);
  // For a missing tool the log itself is appended to the advice, whereas the version advice above
  // leaves it out.
  EXPECT_EQ(describeMetallibFailure("xcrun: error: unable to find utility \"metallib\"",
                                    plain),
            "Please make sure Xcode is installed and setup correctly\n"
            "xcrun: error: unable to find utility \"metallib\"");
  // A log that matches no known pattern, an empty one included, ends in the general message.
  EXPECT_EQ(describeMetallibFailure("", plain),
            "Metal Compiler failed to compile metallib. Please submit a bug report.");
}

TEST(SharedObjects, EmissionLinkOptionsReachTheLinkerAsOneArgument) {
  llvm::SmallString<128> folder;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("fake-lld", folder));
  std::string linker = (folder + "/lld").str();
  std::string recorded = (folder + "/arguments").str();
  {
    std::error_code error;
    llvm::raw_fd_ostream script(linker, error);
    ASSERT_FALSE(error);
    // Stands in for the linker and records each argument in brackets on its own line, so "[-z
    // now]" can be told from "[-z]" followed by "[now]". It exits with 1, which is why the link is
    // expected to fail below.
    script << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " << recorded
           << "\nexit 1\n";
  }
  // The stream's block has ended by now, so the script is flushed and closed; Linux refuses to
  // execute a file that is still open for writing. A newly created file also lacks the execute
  // permission.
  llvm::sys::fs::setPermissions(linker, llvm::sys::fs::all_exe | llvm::sys::fs::owner_all);
  CompilationOptions options = hostOptions();
  options.emissionLinkOptions = "-z now";
  ErrorOr<RCRef<Buffer>> shared =
      linkSharedObjectWithLLD(Buffer::createCopy("object"), options, "k", linker);
  EXPECT_TRUE(shared.isError());
  auto arguments = llvm::MemoryBuffer::getFile(recorded);
  ASSERT_TRUE(bool(arguments));
  llvm::StringRef text = (*arguments)->getBuffer();
  EXPECT_NE(text.find("[-shared]\n[-z now]\n"), llvm::StringRef::npos) << text.str();
  llvm::sys::fs::remove_directories(folder);
}

//===----------------------------------------------------------------------===//
// Compiling kernels
//===----------------------------------------------------------------------===//

class OffloadTest : public CompilerTest {};

/// A cache in memory that counts its hits.
class CountingCache final : public CacheBackend {
public:
  ErrorOrSuccess insertSyncImpl(llvm::StringRef key, const RCRef<Buffer> &value) override {
    std::lock_guard<std::mutex> lock(mutex);
    entries[key] = value;
    return ErrorOrSuccess::success();
  }
  ErrorOrValue<bool> containsSyncImpl(llvm::StringRef key) override {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.contains(key);
  }
  // A miss is a successful empty result, not an error. Just lookups that find an entry count as
  // hits; containsSyncImpl leaves the counter alone.
  ErrorOrValue<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = entries.find(key);
    if (found == entries.end())
      return OptionalBuffer();
    ++hits;
    return OptionalBuffer(found->second);
  }
  void removeSyncImpl(llvm::StringRef key) override {
    std::lock_guard<std::mutex> lock(mutex);
    entries.erase(key);
  }
  // Guards both entries and hits; each method above takes it for its whole body.
  std::mutex mutex;
  llvm::StringMap<RCRef<Buffer>> entries;
  unsigned hits = 0;
};

// Three functions that differ in how their id is written: decimal 7, hexadecimal 0x9, which is
// read as 9, and "seven", which is not a number.
constexpr llvm::StringLiteral kKernels = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @k7(%x: i32) -> i32 attributes {passthrough = [["zado.offload.kernelid", "7"]]} {
    %r = llvm.add %x, %x : i32
    llvm.return %r : i32
  }
  llvm.func @k9(%x: i32) -> i32 attributes {passthrough = [["zado.offload.kernelid", "0x9"]]} {
    %r = llvm.mul %x, %x : i32
    llvm.return %r : i32
  }
  llvm.func @unnamed(%x: i32) -> i32 attributes {passthrough = [["zado.offload.kernelid", "seven"]]} {
    llvm.return %x : i32
  }
}
)mlir";

TEST_F(OffloadTest, KernelsAreCompiledPerKindAndServedFromTheCache) {
  std::unique_ptr<ObjectCompiler> compiler = createCompiler(hostOptions());
  // The compiler takes over the reference through adopt. The raw pointer is kept to read the hit
  // count and is valid only while the compiler holds the cache.
  auto *cache = new CountingCache();
  compiler->setTransformCache(RCRef<CacheBackend>::adopt(cache));
  RequestedKinds requested;
  requested[7].insert(EmitAs::LLVM);
  requested[7].insert(EmitAs::Asm);
  requested[9].insert(EmitAs::LLVMOptBitcode);

  // Parses the source anew on each call, so a cache hit has to come from equal content and not
  // from reusing a module. Capturing requested by reference lets the later erase affect the third
  // run.
  auto compile = [&] {
    return compileOffloadModule(*compiler, parse(kKernels), requested);
  };
  ErrorOr<KernelResultMap> kernels = compile();
  ASSERT_TRUE(kernels.hasValue()) << kernels.getMessage().str();
  EXPECT_EQ(cache->hits, 0u);
  // The split without a readable id is left out on a CPU target.
  ASSERT_EQ(kernels->size(), 2u);
  KindResultMap &k7 = (*kernels)[7];
  ASSERT_EQ(k7.size(), 2u);
  EXPECT_NE(k7[EmitAs::LLVM]->getBytes().find("define"), llvm::StringRef::npos);
  // The source does not contain norecurse, so its presence shows that attributes were inferred
  // before the text was printed. The kernel id, by contrast, must be gone from it.
  EXPECT_NE(k7[EmitAs::LLVM]->getBytes().find("norecurse"), llvm::StringRef::npos);
  EXPECT_EQ(k7[EmitAs::LLVM]->getBytes().find("zado.offload.kernelid"),
            llvm::StringRef::npos);
  EXPECT_NE(k7[EmitAs::Asm]->getBytes().find("k7:"), llvm::StringRef::npos);
  EXPECT_TRUE((*kernels)[9][EmitAs::LLVMOptBitcode]->getBytes().starts_with("BC"));

  // Every kind of every kernel is found again, unchanged.
  ErrorOr<KernelResultMap> again = compile();
  ASSERT_TRUE(again.hasValue());
  // Two kinds for kernel 7 and one for kernel 9 make three separately cached results.
  EXPECT_EQ(cache->hits, 3u);
  EXPECT_EQ((*again)[7][EmitAs::Asm]->getBytes(), k7[EmitAs::Asm]->getBytes());
  // A kernel without requested kinds still delivers its id.
  requested.erase(9);
  again = compile();
  ASSERT_TRUE(again.hasValue());
  EXPECT_TRUE((*again)[9].empty());
  EXPECT_EQ(again->count(9), 1u);
}

TEST_F(OffloadTest, NVPTXBinariesNeedTheAcceleratorDriver) {
  CompilationOptions options = hostOptions();
  options.targetTriple = "nvptx64-nvidia-cuda";
  options.targetCPU = "sm_80";
  // Clears the features so that none from the host options reach the NVPTX target.
  options.targetFeatures = "";
  llvm::LLVMContext context;
  auto module = std::make_unique<llvm::Module>("kernel", context);
  module->setTargetTriple(llvm::Triple(options.targetTriple));
  llvm::Function::Create(
      llvm::FunctionType::get(llvm::Type::getVoidTy(context), false),
      llvm::GlobalValue::ExternalLinkage, "k", *module);
  llvm::BasicBlock *entry =
      llvm::BasicBlock::Create(context, "entry", module->getFunction("k"));
  // A block needs a terminator to be valid IR, so even this empty function gets a return.
  llvm::ReturnInst::Create(context, entry);

  KindCompileRequest request{EmitAs::Object, options, false, 0, {}, "", nullptr};
  // A cubin needs a device compiler, which cannot be created here, so the object kind reports an
  // error. The assembly request below reuses the module and succeeds, since PTX text does not need
  // that device.
  ErrorOr<RCRef<Buffer>> cubin = compileForAcceleratorTarget(*module, request);
  ASSERT_TRUE(cubin.isError());
  EXPECT_EQ(cubin.getMessage(), "failed to create cuda compilation device to compile to cubin");

  // PTX text is saved with its extension under the prefix.
  llvm::SmallString<128> folder;
  ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("ptx", folder));
  request.emitAs = EmitAs::Asm;
  request.options.intermediateOutputPrefix = (folder + "/k").str();
  ErrorOr<RCRef<Buffer>> ptx = compileForAcceleratorTarget(*module, request);
  ASSERT_TRUE(ptx.hasValue()) << ptx.getMessage().str();
  // The function has no kernel calling convention, so NVPTX prints it as .func and not as .entry.
  EXPECT_NE((*ptx)->getBytes().find(".func k"), llvm::StringRef::npos);
  std::error_code error;
  unsigned ptxFiles = 0;
  // Counts by extension because the saved file's full name is not fixed by the test, only its
  // prefix. Iteration also stops on a directory error.
  for (llvm::sys::fs::directory_iterator it(folder, error), end; it != end && !error;
       it.increment(error))
    ptxFiles += llvm::StringRef(it->path()).ends_with(".ptx");
  EXPECT_EQ(ptxFiles, 1u);
  llvm::sys::fs::remove_directories(folder);
}

} // namespace
