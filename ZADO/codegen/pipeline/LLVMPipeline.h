//===- LLVMPipeline.h - The LLVM-IR pass pipelines of the compiler --------===//
//
// Every LLVM module the object compiler emits runs once through the module
// pipeline built here, before code generation. The pipelines are assembled
// pass by pass with fixed options rather than taken from LLVM's default
// pipelines, so that LLVM's pipeline-shaping switches cannot change what the
// compiler does; only the pass builder's extension-point callbacks (those a
// target machine registers, say) add passes, at fixed places.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_LLVMPIPELINE_H
#define ZADO_CODEGEN_PIPELINE_LLVMPIPELINE_H

#include "llvm/IR/PassManager.h"

namespace llvm {
class PassBuilder;
class PassInstrumentationCallbacks;
} // namespace llvm

namespace V {
struct CompilationOptions;
} // namespace V

namespace V::ZADO {

/// The pipeline to run over one module compiled with \p options: the Apple
/// GPU pass group for Apple GPU targets, the unoptimised pipeline at level 0,
/// the optimising pipeline otherwise. Built afresh on every call; the
/// extension-point callbacks of \p passBuilder run while it is built.
llvm::ModulePassManager
buildLLVMOptimizationPipeline(llvm::PassBuilder &passBuilder,
                              const CompilationOptions &options);

/// The pipeline of optimisation levels 1 to 3, identical for all three.
llvm::ModulePassManager
buildLLVMModuleOptimizationPipeline(llvm::PassBuilder &passBuilder,
                                    const CompilationOptions &options);

/// The per-function simplification that runs inside the inliner's walk.
llvm::FunctionPassManager
buildLLVMFunctionSimplificationPipeline(llvm::PassBuilder &passBuilder,
                                        const CompilationOptions &options);

/// Appends the sanitizers that \p options ask for: the address sanitizer
/// before the thread sanitizer, nothing on NVPTX and never the thread
/// sanitizer on a GPU.
void addSanitizerPasses(llvm::ModulePassManager &modulePasses,
                        const CompilationOptions &options);

/// Enters the compiler's own LLVM-IR passes (the function-attribute pass
/// and the Apple GPU passes) in \p callbacks' class-name map, which printed
/// pipelines and the standard instrumentation read, and lets a textual
/// pipeline of \p passBuilder name them.
void registerZelkLLVMPasses(llvm::PassBuilder &passBuilder,
                            llvm::PassInstrumentationCallbacks &callbacks);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_LLVMPIPELINE_H
