//===- MetalPassGroup.cpp - The Apple GPU pass group ---------------------===//
//
// For Apple GPU targets the LLVM pipeline is this group and nothing else, at
// every optimisation level: the module is verified as it arrives, rewritten
// into AIR form and verified again.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/Passes/PassBuilder.h"

using namespace llvm;

namespace V::ZADO {

// The order matters. The first verification stops unsupported types before any rewrite touches
// them, and the second checks what the rewrites produced. Code that the module rewrite creates,
// such as stack copies and log buffers, still passes through the instruction rewrite.
// PointerRewriter follows MetalAIRPass so that its casts cover the pointer uses in the converted
// kernels.
void addAppleGPUPassGroup(ModulePassManager &MPM) {
  MPM.addPass(MetalVerifierPass());
  MPM.addPass(MetalModuleRewritePass());
  FunctionPassManager FPM;
  FPM.addPass(InstructionRewritePass());
  MPM.addPass(createModuleToFunctionPassAdaptor(std::move(FPM),
                                                /*EagerlyInvalidate=*/false));
  MPM.addPass(MetalAIRPass());
  MPM.addPass(PointerRewriter());
  MPM.addPass(MetalRewriteDebugInfoPass());
  MPM.addPass(MetalVerifierPass());
}

// The class-name keys come from each pass's own name(), so a pass whose name() changes stays
// mapped. The group has no class and therefore no printed name: it prints as its member passes,
// with the instruction rewrite shown inside function(...).
void registerMetalPassNames(PassBuilder &PB, PassInstrumentationCallbacks &PIC) {
  PIC.addClassToPassName(MetalVerifierPass::name(), "metal-verifier");
  PIC.addClassToPassName(MetalModuleRewritePass::name(), "metal-module-rewrite");
  PIC.addClassToPassName(InstructionRewritePass::name(),
                         "metal-instruction-rewrite");
  PIC.addClassToPassName(MetalAIRPass::name(), "metal-air");
  PIC.addClassToPassName(PointerRewriter::name(), "metal-pointer-rewriter");
  PIC.addClassToPassName(MetalRewriteDebugInfoPass::name(),
                         "metal-rewrite-debug-info");
  PB.registerPipelineParsingCallback(
      [](StringRef Name, ModulePassManager &MPM,
         ArrayRef<PassBuilder::PipelineElement>) {
        if (Name == "metal-verifier")
          MPM.addPass(MetalVerifierPass());
        else if (Name == "metal-module-rewrite")
          MPM.addPass(MetalModuleRewritePass());
        else if (Name == "metal-air")
          MPM.addPass(MetalAIRPass());
        else if (Name == "metal-pointer-rewriter")
          MPM.addPass(PointerRewriter());
        else if (Name == "metal-rewrite-debug-info")
          MPM.addPass(MetalRewriteDebugInfoPass());
        else if (Name == "metal-apple-gpu-group")
          addAppleGPUPassGroup(MPM);
        else
          return false;
        // True claims the name; the false above leaves it to the other registered callbacks.
        return true;
      });
  // The FunctionPassManager parameter selects the function-level overload, which is why this one
  // pass is missing from the module callback.
  PB.registerPipelineParsingCallback(
      [](StringRef Name, FunctionPassManager &FPM,
         ArrayRef<PassBuilder::PipelineElement>) {
        if (Name != "metal-instruction-rewrite")
          return false;
        FPM.addPass(InstructionRewritePass());
        return true;
      });
}

} // namespace V::ZADO
