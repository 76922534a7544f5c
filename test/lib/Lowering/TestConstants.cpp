//===- TestConstants.cpp - Compile-time constants lowered in place -------===//
//
// Replaces every zado.param.constant inside an llvm.func by the lowering of
// its value, one memory state per constant and one global table for the
// module, as the operation lowerings of the pipeline do; errors are
// reported at the constant.
//
//===----------------------------------------------------------------------===//

#include "TestLowering.h"

#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/lowering/Constants.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

struct TestLowerConstantsPass
    : public PassWrapper<TestLowerConstantsPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestLowerConstantsPass)

  StringRef getArgument() const final { return "test-lower-constants"; }
  StringRef getDescription() const final {
    return "Lower the values of zado.param.constant in llvm.func bodies";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    TargetInfoAttr target = findLoweringTarget(module);
    if (!target)
      return signalPassFailure();
    ZADOToLLVMTypeConverter converter(target);
    SymbolTable symbols(module);
    MemoryGlobalTable globals(symbols);
    IRRewriter rewriter(&getContext());

    SmallVector<ParamConstantOp> constants;
    module.walk([&](ParamConstantOp op) {
      if (op->getParentOfType<LLVM::LLVMFuncOp>())
        constants.push_back(op);
    });
    for (ParamConstantOp op : constants) {
      rewriter.setInsertionPoint(op);
      MemoryState state(globals);
      ErrorOr<Value> lowered = lowerConstantAttr(rewriter, converter, &globals,
                                                 &state, op.getValue(),
                                                 op.getLoc());
      if (lowered.isError()) {
        op.emitError(lowered.getMessage());
        return signalPassFailure();
      }
      Value result = *lowered;
      if (result.getType() != op.getType())
        result = UnrealizedConversionCastOp::create(rewriter, op.getLoc(),
                                                    op.getType(), result)
                     .getResult(0);
      rewriter.replaceOp(op, result);
    }
  }
};

} // namespace

void V::test::registerTestLowerConstantsPass() {
  PassRegistration<TestLowerConstantsPass>();
}
