//===- MetalPasses.h - LLVM-IR passes that turn GPU code into AIR --------===//
//
// GPU modules for Apple GPUs reach Metal as AIR. These new-pass-manager
// passes check a module for what Metal cannot hold, rewrite logging, heap
// calls and intrinsics, give kernels Metal's conventions and prepare every
// pointer use for typed-pointer output. The LLVM pipeline runs them as one
// group (addAppleGPUPassGroup) for every Apple GPU module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_METAL_METALPASSES_H
#define ZADO_CODEGEN_METAL_METALPASSES_H

#include "llvm/IR/PassManager.h"

namespace llvm {
class PassBuilder;
class PassInstrumentationCallbacks;
} // namespace llvm

namespace V::ZADO {

/// Rejects values whose types the GPU cannot hold (floating point wider than
/// 32 bits); ends the compilation with a fatal error when a function fails.
struct MetalVerifierPass : llvm::PassInfoMixin<MetalVerifierPass> {
  llvm::PreservedAnalyses run(llvm::Module &M, llvm::ModuleAnalysisManager &);
  static llvm::StringRef name() { return "V::ZADO::MetalVerifierPass"; }
};

/// Copies static strings to the stack, lowers the logging hook to
/// `air.os_log` and forces internal non-kernel functions inline.
struct MetalModuleRewritePass : llvm::PassInfoMixin<MetalModuleRewritePass> {
  llvm::PreservedAnalyses run(llvm::Module &M, llvm::ModuleAnalysisManager &);
  static llvm::StringRef name() { return "MetalModuleRewritePass"; }
};

/// Removes heap calls and expands the intrinsics that AIR lacks.
struct InstructionRewritePass : llvm::PassInfoMixin<InstructionRewritePass> {
  llvm::PreservedAnalyses run(llvm::Function &F,
                              llvm::FunctionAnalysisManager &);
  static llvm::StringRef name() { return "V::ZADO::InstructionRewritePass"; }
};

/// Gives the module Metal's shape: versions, AIR metadata, kernel signatures
/// in Metal address spaces, thread-position parameters.
struct MetalAIRPass : llvm::PassInfoMixin<MetalAIRPass> {
  llvm::PreservedAnalyses run(llvm::Module &M, llvm::ModuleAnalysisManager &AM);
  static llvm::StringRef name() { return "V::ZADO::MetalAIRPass"; }
};

/// Gives every pointer use and pointer result its own no-op cast, so that the
/// AIR writer can give each its own element type.
struct PointerRewriter : llvm::PassInfoMixin<PointerRewriter> {
  llvm::PreservedAnalyses run(llvm::Module &M, llvm::ModuleAnalysisManager &);
  static llvm::StringRef name() { return "PointerRewriter"; }
};

/// Strips all debug information: AIR modules leave the back end without it.
struct MetalRewriteDebugInfoPass
    : llvm::PassInfoMixin<MetalRewriteDebugInfoPass> {
  llvm::PreservedAnalyses run(llvm::Module &M, llvm::ModuleAnalysisManager &);
  static llvm::StringRef name() { return "V::ZADO::MetalRewriteDebugInfoPass"; }
};

/// Appends the Apple GPU pass group to \p MPM: verify, module rewrite,
/// instruction rewrite, AIR conversion, pointer rewriting, debug-info
/// stripping and a second verification. The LLVM pipeline uses it in place of
/// every other pass for Apple GPU targets, at every optimisation level.
void addAppleGPUPassGroup(llvm::ModulePassManager &MPM);

/// Registers the group's passes under their pipeline names ("metal-verifier",
/// "metal-module-rewrite", "metal-instruction-rewrite", "metal-air",
/// "metal-pointer-rewriter", "metal-rewrite-debug-info") with a pass builder,
/// and the names with which a printed pipeline shows them.
void registerMetalPassNames(llvm::PassBuilder &PB,
                            llvm::PassInstrumentationCallbacks &PIC);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_METAL_METALPASSES_H
