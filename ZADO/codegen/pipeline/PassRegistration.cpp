//===- PassRegistration.cpp - The compiler's LLVM-IR passes by name -------===//
//
// LLVM knows the compiler's own passes only by class name. Printed pipelines
// and textual pipelines use the pipeline names entered here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/pipeline/LLVMPipeline.h"
#include "ZADO/codegen/pipeline/SetFunctionAttributes.h"

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/Passes/PassBuilder.h"

using namespace llvm;

static constexpr StringLiteral kSetFunctionAttributesName =
    "zado-set-function-attributes";

void V::ZADO::registerZelkLLVMPasses(PassBuilder &passBuilder,
                                    PassInstrumentationCallbacks &callbacks) {
  callbacks.addClassToPassName(SetFunctionAttributes::name(),
                               kSetFunctionAttributesName);
  passBuilder.registerPipelineParsingCallback(
      [](StringRef name, ModulePassManager &modulePasses,
         ArrayRef<PassBuilder::PipelineElement>) {
        if (name != kSetFunctionAttributesName)
          return false;
        modulePasses.addPass(SetFunctionAttributes());
        return true;
      });
  registerMetalPassNames(passBuilder, callbacks);
}
