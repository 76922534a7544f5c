//===- Sanitizers.cpp - The sanitizer step of the LLVM pipelines ----------===//
//
// The sanitizers instrument the functions that the lowering marked with
// sanitize_address or sanitize_thread. NVPTX has no sanitizer runtime at
// all; AMD GPUs have the address sanitizer's device library but no thread
// sanitizer.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/LLVMPipeline.h"
#include "ZADO/codegen/pipeline/Sanitizers.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/Support/DynamicLibrary.h"
#include "llvm/Transforms/Instrumentation/AddressSanitizer.h"
#include "llvm/Transforms/Instrumentation/ThreadSanitizer.h"

using namespace llvm;
using namespace V;

void V::ZADO::addSanitizerPasses(ModulePassManager &modulePasses,
                                 const CompilationOptions &options) {
  if (options.isNVPTX())
    return;
  if (options.sanitizers & SanitizeAddress) {
    AddressSanitizerOptions sanitizerOptions;
    sanitizerOptions.CompileKernel = false;
    sanitizerOptions.Recover = false;
    sanitizerOptions.UseAfterScope = false;
    sanitizerOptions.UseAfterReturn = AsanDetectStackUseAfterReturnMode::Runtime;
    sanitizerOptions.InstrumentationWithCallsThreshold = 7000;
    sanitizerOptions.MaxInlinePoisoningSize = 64;
    sanitizerOptions.InsertVersionCheck = true;
    // Registered globals are kept alive (no section garbage collection of
    // their metadata) and no ODR indicators are emitted: programs are linked
    // with runtimes that were not built with them.
    modulePasses.addPass(AddressSanitizerPass(
        sanitizerOptions, /*UseGlobalGC=*/false, /*UseOdrIndicator=*/false,
        AsanDtorKind::Global, AsanCtorKind::Global));
  }
  if (!options.isGPU() && (options.sanitizers & SanitizeThread)) {
    modulePasses.addPass(ModuleThreadSanitizerPass());
    modulePasses.addPass(createModuleToFunctionPassAdaptor(
        ThreadSanitizerPass(), /*EagerlyInvalidate=*/false));
  }
}

namespace {
struct SanitizerRuntime {
  SanitizerBits bit;
  const char *initializer;
  const char *option;
  const char *name;
};
constexpr SanitizerRuntime kRuntimes[] = {
    {SanitizeAddress, "__asan_init", "address", "address sanitizer"},
    {SanitizeThread, "__tsan_init", "thread", "thread sanitizer"},
};
} // namespace

ErrorOrSuccess V::ZADO::checkSanitizerRuntimeInProcess(
    uint32_t sanitizers, function_ref<bool(StringRef)> isDefined) {
  for (const SanitizerRuntime &runtime : kRuntimes) {
    if (!(sanitizers & runtime.bit) || isDefined(runtime.initializer))
      continue;
    return ErrorOrSuccess(
        Twine("cannot run a program compiled with --sanitize=") +
        runtime.option + " in this process: the " + runtime.name +
        " runtime must be loaded when the process starts; build an "
        "executable with `zelk build --sanitize=" + runtime.option +
        "` and run it instead");
  }
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::ZADO::checkSanitizerRuntimeInProcess(uint32_t sanitizers) {
  return checkSanitizerRuntimeInProcess(sanitizers, [](StringRef symbol) {
    // The process's own image and every library loaded into it.
    return sys::DynamicLibrary::getPermanentLibrary(nullptr).getAddressOfSymbol(
               symbol.str().c_str()) != nullptr;
  });
}
