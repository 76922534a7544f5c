//===- TestCABICalls.cpp - C-convention calls in LLVM-dialect modules -----===//
//
// Rewrites marked calls with the call-site lowering and its sret and byval
// markings, as the call lowerings of the pipeline do, so that tests can link
// the result against C code and run it.
//
//===----------------------------------------------------------------------===//

#include "TestLowering.h"

#include "ZADO/lowering/CABI.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Pass/Pass.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr StringLiteral kMarker = "test.c_abi";

struct TestCABICallsPass
    : public PassWrapper<TestCABICallsPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestCABICallsPass)

  StringRef getArgument() const final { return "test-c-abi-calls"; }
  StringRef getDescription() const final {
    return "Lower calls marked test.c_abi with the C calling convention";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    TargetInfoAttr target = findLoweringTarget(module);
    if (!target)
      return signalPassFailure();
    ZADOToLLVMTypeConverter converter(target);
    IRRewriter rewriter(&getContext());
    SymbolTable symbols(module);

    SmallVector<LLVM::CallOp> calls;
    module.walk([&](LLVM::CallOp call) {
      if (call->hasAttr(kMarker) && call.getCallee())
        calls.push_back(call);
    });
    llvm::StringMap<LLVM::LLVMFunctionType> lowered;
    for (LLVM::CallOp call : calls) {
      auto callee = symbols.lookup<LLVM::LLVMFuncOp>(*call.getCallee());
      LLVM::LLVMFunctionType calleeType = callee.getFunctionType();
      Type resultType = call.getNumResults() ? call.getResult().getType() : Type();
      rewriter.setInsertionPoint(call);
      CABILoweringContext context{converter, call};
      CABICallLowering plan = computeCABICall(
          context, call.getArgOperands().getTypes(), call.getArgOperands(),
          resultType, call.getLoc(), rewriter, calleeType.getNumParams(),
          calleeType.isVarArg());
      auto newCall = LLVM::CallOp::create(rewriter, call.getLoc(),
                                          plan.functionType, callee.getSymName(),
                                          plan.loweredArgs);
      addSRetAttribute(newCall, resultType, plan.resultViaSRet, rewriter);
      addByValAttributes(newCall, plan.argInfos,
                         call.getArgOperands().getTypes(),
                         plan.resultViaSRet ? 1 : 0, rewriter);
      lowered[callee.getSymName()] = plan.functionType;
      if (resultType) {
        Value result = unpackCABIResult(
            context, plan.resultInfo,
            plan.resultViaSRet ? Value() : newCall.getResult(), plan.sretSlot,
            resultType, call.getLoc(), rewriter);
        rewriter.replaceOp(call, result);
      } else {
        rewriter.eraseOp(call);
      }
    }
    for (auto &[name, type] : lowered)
      symbols.lookup<LLVM::LLVMFuncOp>(name).setFunctionType(type);
  }
};

} // namespace

void V::test::registerTestCABICallsPass() {
  PassRegistration<TestCABICallsPass>();
}
