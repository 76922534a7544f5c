//===- MetalRewriteDebugInfo.cpp - AIR modules carry no debug info -------===//

#include "ZADO/codegen/metal/MetalPasses.h"

#include "llvm/IR/DebugInfo.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace V::ZADO {

PreservedAnalyses MetalRewriteDebugInfoPass::run(Module &M,
                                                 ModuleAnalysisManager &) {
  return StripDebugInfo(M) ? PreservedAnalyses::none()
                           : PreservedAnalyses::all();
}

} // namespace V::ZADO
