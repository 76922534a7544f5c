//===- CodeGeneration.cpp - Optimising and emitting LLVM modules ----------===//
//
// The LLVM side of the object compiler: the one set-up of LLVM's pass
// builder and analyses around the optimisation pipeline, the optimisation
// step with its intermediate files, and the emission of one module's machine
// code into a buffer.
//
// LLVM 22 keeps private what joining machine functions of separately
// generated parts would need, so a module's code is generated whole, by the
// target machine's own file emission.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/codegen/pipeline/CodeGenPasses.h"
#include "ZADO/codegen/pipeline/LLVMPipeline.h"

#include "llvm/Analysis/AliasAnalysis.h"
#include "llvm/Analysis/TargetLibraryInfo.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"
#include "llvm/Support/VirtualFileSystem.h"
#include "llvm/Target/TargetMachine.h"

using namespace V;
using namespace V::ZADO;

// Returns false only when the alias analysis pipeline cannot be parsed; the passes themselves
// report no result here.
bool V::ZADO::runLLVMOptimizationPipeline(llvm::Module &module,
                                          llvm::TargetMachine &targetMachine,
                                          const CompilationOptions &options) {
  // The managers refer to one another once the proxies are registered. Declared from loop to
  // module, they are destroyed from module to loop, which those references require.
  llvm::LoopAnalysisManager loopAnalyses;
  llvm::FunctionAnalysisManager functionAnalyses;
  llvm::CGSCCAnalysisManager cgsccAnalyses;
  llvm::ModuleAnalysisManager moduleAnalyses;
  llvm::PassInstrumentationCallbacks callbacks;
  llvm::StandardInstrumentations instrumentations(module.getContext(),
                                                  /*DebugLogging=*/false,
                                                  /*VerifyEach=*/false);
  instrumentations.registerCallbacks(callbacks, &moduleAnalyses);
  llvm::TargetLibraryInfoImpl libraryInfo(module.getTargetTriple());
  llvm::PassBuilder builder(&targetMachine, llvm::PipelineTuningOptions(),
                            std::nullopt, &callbacks,
                            llvm::vfs::getRealFileSystem());
  // Has to precede building the pipeline, so that the builder already knows the added passes.
  registerZelkLLVMPasses(builder, callbacks);

  llvm::AAManager aliasAnalyses;
  if (llvm::Error error = builder.parseAAPipeline(aliasAnalyses, "default")) {
    llvm::errs() << llvm::toString(std::move(error)) << "\n";
    return false;
  }
  // The first registration of an analysis wins. The alias analyses and the library info are
  // therefore registered before the builder's defaults, which would otherwise take their place.
  functionAnalyses.registerPass([&] { return std::move(aliasAnalyses); });
  functionAnalyses.registerPass(
      [&] { return llvm::TargetLibraryAnalysis(libraryInfo); });
  builder.registerModuleAnalyses(moduleAnalyses);
  builder.registerCGSCCAnalyses(cgsccAnalyses);
  builder.registerFunctionAnalyses(functionAnalyses);
  builder.registerLoopAnalyses(loopAnalyses);
  // Links the four levels, so that a pass at one level can reach the analyses of another and
  // invalidation carries across.
  builder.crossRegisterProxies(loopAnalyses, functionAnalyses, cgsccAnalyses,
                               moduleAnalyses);

  llvm::ModulePassManager modulePasses =
      buildLLVMOptimizationPipeline(builder, options);
  modulePasses.run(module, moduleAnalyses);
  return true;
}

bool V::ZADO::optimizeLLVMModule(llvm::Module &module,
                                 llvm::TargetMachine &targetMachine,
                                 const CompilationOptions &options,
                                 unsigned partitionIndex, bool isPartition) {
  // A layout from the options wins over the target machine's. It is set before the first file is
  // written and before any pass runs, since passes take type sizes and alignments from it.
  if (!options.dataLayout.empty())
    module.setDataLayout(options.dataLayout);
  else
    module.setDataLayout(targetMachine.createDataLayout());
  // With the prefix "out", partition 2 gets the stem "out.2", so partitions do not overwrite each
  // other's files. An empty prefix stays empty instead of turning into ".2".
  std::string stem = options.intermediateOutputPrefix;
  if (isPartition && !stem.empty())
    stem += "." + std::to_string(partitionIndex);
  if (!writeLLVMTemp(stem, ".pre-opt", module, ".ll"))
    return false;
  if (!runLLVMOptimizationPipeline(module, targetMachine, options))
    return false;
  // False can also mean that the module was optimised but its file could not be written.
  return writeLLVMTemp(stem, ".post-opt", module, ".ll");
}

ErrorOr<RCRef<Buffer>> V::ZADO::compileModuleToBuffer(
    ObjectCompiler &compiler, LLVMModuleAndContext unit,
    llvm::TargetMachine &targetMachine, bool emitAssembly) {
  llvm::Module &module = *unit.module;
  if (!optimizeLLVMModule(module, targetMachine, compiler.getOptions(), 0,
                          /*isPartition=*/false))
    return ErrorOrSuccess::staticError("failed to optimize LLVM IR.");

  // Functions that an earlier module of this compiler already defined.
  {
    // The set is shared by the modules of this compiler, hence the lock. `insert` reports whether
    // the name was new: if one module has recorded `f` and another also defines it, the second
    // puts `f` into its `definedElsewhere`. Running after optimisation, this sees only the
    // functions that survived it.
    std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
    for (llvm::Function &function : module)
      if (!function.isDeclaration() &&
          !compiler.definedSymbols.insert(function.getName()).second)
        unit.definedElsewhere.insert(function.getName());
  }

  RCRef<BufferOutputStream> output = BufferOutputStream::create();
  {
    // The emission passes write to `*output`; the inner scope destroys them with their manager
    // before the buffer is handed out.
    llvm::legacy::PassManager passManager;
    // Added ahead of the emission passes, so that they find library information for the module's
    // own triple.
    passManager.add(new llvm::TargetLibraryInfoWrapperPass(
        llvm::TargetLibraryInfoImpl(module.getTargetTriple())));
    // True means failure here: the target machine cannot emit the requested kind of file.
    if (addEmitPasses(targetMachine, passManager, *output, nullptr,
                      emitAssembly ? llvm::CodeGenFileType::AssemblyFile
                                   : llvm::CodeGenFileType::ObjectFile,
                      /*disableVerify=*/true))
      return ErrorOrSuccess::staticError(kPrintPassSetUpFailure);
    passManager.run(module);
  }
  // Hands over the stream's reference as a plain buffer, without copying the emitted bytes.
  return RCRef<Buffer>(std::move(output));
}
