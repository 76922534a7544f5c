//===- PluginSpecificLLVMLowering.cpp - Late passes of compiler plug-ins --===//
//
// The last fixed step of the lowering to the LLVM dialect: when a plug-in
// serves the target, every loaded plug-in may add passes, which then run on
// the module. Only the pattern hooks are limited to the selected plug-in.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/PluginHooks.h"
#include "ZADO/support/config/CompilerPlugins.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"

namespace V::ZADO {
#define GEN_PASS_DEF_PLUGINSPECIFICLLVMLOWERING
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// `V_ZADO_addPostLowerToLLVMPasses`: lets a plug-in add passes that run on
/// the module once it is in the LLVM dialect.
using AddPostLowerToLLVMPassesFn = ErrorOrSuccess (*)(PassManager &);

void V::ZADO::addPluginPostLowerToLLVMPasses(const PluginManager &manager,
                                             PassManager &passes) {
  for (const auto &plugin : manager.getPlugins()) {
    ErrorOr<void *> entry = resolvePluginSymbol(
        plugin->getHandle(), "V_ZADO_addPostLowerToLLVMPasses");
    if (entry.isError())
      continue;
    // The plug-in's answer does not matter: only the passes it added do.
    (void)reinterpret_cast<AddPostLowerToLLVMPassesFn>(*entry)(passes);
  }
}

namespace {

struct PluginSpecificLLVMLowering
    : public V::ZADO::impl::PluginSpecificLLVMLoweringBase<
          PluginSpecificLLVMLowering> {
  explicit PluginSpecificLLVMLowering(PluginManager *manager)
      : plugins(manager) {}

  void runOnOperation() override {
    ModuleOp module = getOperation();
    TargetInfoAttr target = getEnclosingTargetInfo(module);
    if (!target)
      return;
    std::string triple = target.getTriple().str();
    if (!plugins.servesTarget(triple))
      return;
    PassManager passes(module.getContext(), ModuleOp::getOperationName(),
                       OpPassManager::Nesting::Explicit);
    addPluginPostLowerToLLVMPasses(plugins.getManager(), passes);
    // Run as a dynamic pipeline of this pass, so that the outer pass
    // manager's instrumentation and failure handling cover it.
    if (failed(runPipeline(passes, module)))
      signalPassFailure();
  }

private:
  PluginManagerHandle plugins;
};

} // namespace

std::unique_ptr<Pass>
V::ZADO::createPluginSpecificLLVMLoweringPass(PluginManager *manager) {
  return std::make_unique<PluginSpecificLLVMLowering>(manager);
}
