//===- TestCompilerPlugin.cpp - A compiler plug-in for the lowering tests -===//
//
// Exports the plug-in entry points so that tests can watch each hook work:
// the function-level and module-level pattern hooks replace the marker
// operations "test.plugin_pop" and "test.plugin_global" by i32 constants 1
// and 2, and the late-pass hook adds a pass that marks the module (or
// fails, when the module asks it to). Built twice: once serving targets
// whose triple names the vendor "zelktest", once serving none.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/async/ErrorOr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

using namespace mlir;

namespace V::ZADO {
class ZADOToLLVMTypeConverter;
} // namespace V::ZADO

namespace {

struct ReplaceMarker : RewritePattern {
  ReplaceMarker(MLIRContext *context, StringRef name, int32_t value)
      : RewritePattern(name, /*benefit=*/1, context), value(value) {}

  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<LLVM::ConstantOp>(
        op, rewriter.getI32Type(), rewriter.getI32IntegerAttr(value));
    return success();
  }

  int32_t value;
};

struct MarkModule : PassWrapper<MarkModule, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(MarkModule)

  StringRef getArgument() const override { return "zelk-test-plugin-mark"; }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    if (module->hasAttr("zelk.test_plugin.fail")) {
      module.emitError("the test plug-in's late pass failed");
      return signalPassFailure();
    }
    module->setAttr(ZELK_TEST_PLUGIN_MARK, UnitAttr::get(&getContext()));
  }
};

} // namespace

// The entry points have exactly the types the compiler calls them through;
// the target description is only passed along, so the plug-in needs the
// class's declaration and none of its code.
extern "C" {

void V_ZADO_isPluginForTarget(V::ErrorOrValue<bool> *result, const char *triple,
                              size_t length) {
  *result = V::ErrorOrValue<bool>(
      ZELK_TEST_PLUGIN_SERVES &&
      StringRef(triple, length).contains("-zelktest-"));
}

V::ErrorOrSuccess
V_ZADO_populateLowerPOPToLLVMPatterns(RewritePatternSet &patterns,
                                      V::ZADO::ZADOToLLVMTypeConverter &,
                                      V::TargetInfoAttr) {
  patterns.add<ReplaceMarker>(patterns.getContext(), "test.plugin_pop", 1);
  return V::ErrorOrSuccess();
}

V::ErrorOrSuccess V_ZADO_populateLowerGlobalPOPToLLVMPatterns(
    RewritePatternSet &patterns, V::ZADO::ZADOToLLVMTypeConverter &,
    SymbolTable &, V::TargetInfoAttr) {
  patterns.add<ReplaceMarker>(patterns.getContext(), "test.plugin_global", 2);
  return V::ErrorOrSuccess();
}

V::ErrorOrSuccess V_ZADO_addPostLowerToLLVMPasses(PassManager &passes) {
  passes.addPass(std::make_unique<MarkModule>());
  return V::ErrorOrSuccess();
}

} // extern "C"
