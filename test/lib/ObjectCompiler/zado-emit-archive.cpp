//===- zado-emit-archive.cpp - The object compiler over a module file -----===//
//
// A test driver: reads a post-elaboration module (MLIR text or bytecode),
// creates an object compiler as `zelk build` and `zelk run` do, and writes
// the object or assembly that emitArchive returns, or runs the module's
// `main` in the JIT. With --main-pipeline the module is first taken through
// the compile step of `build` and `run`; with --check-lit only through the
// checks of `precompile`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/JIT.h"
#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/ToolOutputFile.h"

using namespace V;
using namespace V::ZADO;

namespace {
llvm::cl::opt<std::string> inputFile(llvm::cl::Positional,
                                     llvm::cl::desc("<input .mlir>"),
                                     llvm::cl::init("-"));
llvm::cl::opt<std::string> outputFile("o", llvm::cl::desc("Output file"),
                                      llvm::cl::init("-"));
llvm::cl::opt<std::string> emit("emit",
                                llvm::cl::desc("object, asm, shared, bitcode or mlir (after the compile step)"),
                                llvm::cl::init("object"));
llvm::cl::opt<bool> run("run", llvm::cl::desc("Run `main` in the JIT"));
llvm::cl::list<std::string> programArguments(
    "arg", llvm::cl::desc("An argument of the program run in the JIT"));
llvm::cl::opt<unsigned> repeat("repeat", llvm::cl::init(1),
                               llvm::cl::desc("Emit the module this many times"));
llvm::cl::opt<bool> printCacheKey("print-cache-key",
                                  llvm::cl::desc("Print each call's cache key"));
llvm::cl::opt<int> optimizationLevel("O", llvm::cl::Prefix, llvm::cl::init(2));
llvm::cl::opt<std::string> targetTriple("target-triple");
llvm::cl::opt<std::string> targetCPU("target-cpu");
llvm::cl::opt<int> codeModel("mcmodel", llvm::cl::init(-1),
                             llvm::cl::desc("LLVM code-model number"));
llvm::cl::list<std::string> sanitize("sanitize", llvm::cl::CommaSeparated);
llvm::cl::opt<std::string> saveTemps("save-temps",
                                     llvm::cl::desc("Intermediate-file prefix"));
llvm::cl::opt<bool> mainPipeline(
    "main-pipeline", llvm::cl::desc("Run the compile step of `build` first"));
llvm::cl::opt<bool> checkLIT(
    "check-lit", llvm::cl::desc("Run only the checks of `precompile`"));
llvm::cl::opt<std::string> cacheBaseExtra(
    "cache-base-extra", llvm::cl::init("zelk"),
    llvm::cl::desc("The cache folder's extra path component"));
llvm::cl::list<std::string> sharedLibraries(
    "shared-lib", llvm::cl::desc("A shared library loaded into the JIT"));

int fail(const llvm::Twine &message) {
  llvm::errs() << "error: " << message << "\n";
  return 1;
}

CompilationOptions makeOptions() {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  if (!targetTriple.empty()) {
    options.targetTriple = targetTriple;
    options.setDefaultCPU();
  }
  if (!targetCPU.empty())
    options.targetCPU = targetCPU;
  options.optimizationLevel = optimizationLevel;
  if (codeModel >= 0)
    options.codeModel = codeModel;
  for (const std::string &name : sanitize)
    options.sanitizers |= name == "address" ? SanitizeAddress
                          : name == "thread" ? SanitizeThread
                                             : 0;
  options.intermediateOutputPrefix = saveTemps;
  options.cacheBaseExtra = cacheBaseExtra;
  return options;
}
} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM init(argc, argv);
  llvm::InitializeAllTargets();
  llvm::InitializeAllTargetMCs();
  llvm::InitializeAllAsmPrinters();
  llvm::InitializeAllAsmParsers();
  llvm::cl::ParseCommandLineOptions(argc, argv, "Zelk object-compiler test driver\n");

  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  registerLLVMIRTranslations(registry);
  mlir::MLIRContext context(registry);
  loadCompilerDialects(context);
  // Its IR may ask, at compile time, for code of an accelerator.
  loadAcceleratorDialects(context);

  // The process context with the CPU device whose workers run the steps.
  Context *processContext = new Context();
  VLRT::installCPUDevice(*processContext, VLRT::CPUDeviceOptions());
  attachRuntimeContext(&context, processContext, /*installPool=*/false);

  int status = [&] {
    llvm::SourceMgr sourceMgr;
    std::string message;
    std::unique_ptr<llvm::MemoryBuffer> buffer =
        mlir::openInputFile(inputFile, &message);
    if (!buffer)
      return fail(message);
    sourceMgr.AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
    mlir::SourceMgrDiagnosticHandler diagnostics(sourceMgr, &context);
    mlir::OwningOpRef<mlir::ModuleOp> parsed =
        mlir::parseSourceFile<mlir::ModuleOp>(sourceMgr, &context);
    if (!parsed)
      return 1;

    CompilationOptions options = makeOptions();
    if (checkLIT) {
      OffloadCompileCallbacks callbacks(&context, CompilationOptions(options),
                                        PassManagerConfig());
      if (!ZADOCompiler::runCheckLITPipeline(callbacks, *parsed))
        return fail("errors occurred during compilation");
      return 0;
    }
    if (mainPipeline) {
      TargetInfoAttr targetInfo = getModuleTargetInfo(*parsed);
      if (!targetInfo) {
        ErrorOr<TargetInfoAttr> created = createTargetInfo(
            &context, options.targetTriple, options.targetCPU,
            options.targetFeatures, "", options.targetAccelerator,
            llvm::Reloc::Model(options.relocModel));
        if (created.isError())
          return fail(created.getMessage());
        targetInfo = *created;
      }
      OffloadCompileCallbacks callbacks(&context, CompilationOptions(options),
                                        PassManagerConfig());
      ErrorOrSuccess compiled =
          setUpParallelCompilation(callbacks, *parsed, targetInfo);
      if (compiled.isError())
        return fail(compiled.getMessage());
      if (emit == "mlir") {
        parsed->print(llvm::outs());
        return 0;
      }
    }
    ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
        ".zelk_cache", options, /*isJIT=*/run, &context, PassManagerConfig());
    if (compiler.isError())
      return fail(compiler.getMessage());
    (*compiler)->setBitcodeLibrariesFromModule(*parsed);

    std::unique_ptr<llvm::ToolOutputFile> output;
    auto openOutput = [&] {
      output = mlir::openOutputFile(outputFile, &message);
      return output != nullptr;
    };
    if (emit == "shared" || emit == "bitcode") {
      if (!openOutput())
        return fail(message);
      ErrorOrSuccess written = ErrorOrSuccess::success();
      if (emit == "shared") {
        written = emitSharedObject(**compiler, std::move(parsed), output->os());
      } else {
        llvm::LLVMContext llvmContext;
        ErrorOr<std::unique_ptr<llvm::Module>> lowered =
            runLowerToLLVMPipeline(**compiler, llvmContext, *parsed);
        if (lowered.isError())
          return fail(lowered.getMessage());
        written = writeModuleBitcode(**lowered, output->os());
      }
      if (written.isError())
        return fail(written.getMessage());
      output->keep();
      return 0;
    }

    RCRef<Buffer> result;
    for (unsigned i = 0; i < repeat; ++i) {
      mlir::OwningOpRef<mlir::ModuleOp> module = parsed->clone();
      std::string key;
      ErrorOr<RCRef<Buffer>> archive =
          emitArchive(**compiler, module, emit == "asm", &key);
      if (archive.isError())
        return fail(archive.getMessage());
      if (printCacheKey)
        llvm::errs() << "cache key: " << key << "\n";
      result = std::move(*archive);
    }

    if (run) {
      JITOptions jitOptions;
      jitOptions.sharedLibraries.append(sharedLibraries.begin(),
                                        sharedLibraries.end());
      ErrorOr<std::unique_ptr<ZADOJIT>> jit =
          createJITSessionForRun(options, std::move(jitOptions), true);
      if (jit.isError())
        return fail(jit.getMessage());
      std::vector<std::string> arguments{inputFile};
      arguments.insert(arguments.end(), programArguments.begin(),
                       programArguments.end());
      llvm::outs().flush();
      ErrorOrSuccess ran = runMainInJIT(**jit, result, arguments);
      (*jit)->shutDownJITPlatform();
      if (ran.isError())
        return fail(ran.getMessage());
      return 0;
    }

    if (!openOutput())
      return fail(message);
    output->os() << result->getBytes();
    output->keep();
    return 0;
  }();
  processContext->release();
  return status;
}
