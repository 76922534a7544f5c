//===- PipelinePasses.h - Passes configured alike in every pipeline -------===//
//
// InstCombine and LICM appear in both the module and the function pipelines
// with one fixed configuration each; it lives here once.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_PIPELINEPASSES_H
#define ZADO_CODEGEN_PIPELINE_PIPELINEPASSES_H

#include "llvm/Transforms/InstCombine/InstCombine.h"
#include "llvm/Transforms/Scalar/LICM.h"

namespace V::ZADO {

/// One InstCombine iteration, without checking that a fixed point was
/// reached.
inline llvm::InstCombinePass createInstCombine() {
  return llvm::InstCombinePass(
      llvm::InstCombineOptions().setMaxIterations(1).setVerifyFixpoint(false));
}

/// LICM with MemorySSA caps fixed here instead of following LLVM's switches.
inline llvm::LICMPass createLICM(bool allowSpeculation) {
  return llvm::LICMPass(/*MssaOptCap=*/100, /*MssaNoAccForPromotionCap=*/250,
                        allowSpeculation);
}

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_PIPELINEPASSES_H
