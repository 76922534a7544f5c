//===- GeneratorScopeSummariesTest.cpp - Walks kept for the elaboration ---===//
//
// outline-closures and reorder-param-ops hand the passes after them, up to
// the elaboration, the scope walks of the generators they left as they
// were; a generator that lift-and-fold-apply lifted in or the reordering
// moved is walked again. Either way the elaboration must give what it gives
// when every pass walks every generator itself.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;

namespace {

// `reordered` has its definitions after their use, which the reordering
// moves; lift-and-fold-apply lifts the application in `lifted`; `addone`
// and `plain` keep their walks to the elaboration.
constexpr const char *kModule = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @addone(%a: index) -> index {
    %one = index.constant 1
    %r = index.add %a, %one
    zado.return %r : index
  }
  zado.generator @plain<N>() -> index {
    zado.param.assert <true>, "holds"
    %n = zado.param.constant = <add(N, 1)>
    zado.return %n : index
  }
  zado.generator export @reordered() -> index {
    %c = zado.param.constant = <add(M, R)>
    %p = zado.call @plain<2>() : () -> index
    zado.param.declare M: index = <add(R, -1)>
    zado.param.apply R = [(index) -> index: @addone](4)
    %l = zado.call @lifted() : () -> index
    %s = index.add %c, %p
    %t = index.add %s, %l
    zado.return %t : index
  }
  zado.generator @lifted() -> index {
    %a = zado.param.constant = <add(apply(:(index) -> index @addone, 6), 1)>
    zado.return %a : index
  }
}
)mlir";

class GeneratorScopeSummariesTest : public ::testing::TestWithParam<bool> {
protected:
  GeneratorScopeSummariesTest() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    if (!GetParam())
      context.disableMultithreading();
  }

  /// The module after the passes from outline-closures to the elaboration,
  /// run as one pipeline (the walks are handed on) or each on its own (each
  /// walks every generator); empty when one failed.
  std::string elaborate(bool onePipeline) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kModule, &context);
    if (!module)
      return "";
    CompilationOptions options = CompilationOptions::getHostDefaults("");
    SmallVector<std::unique_ptr<Pass>> passes;
    passes.push_back(ZADO::createOutlineClosuresPass(/*debugBuild=*/false));
    passes.push_back(ZADO::createLiftAndFoldApplyPass());
    passes.push_back(
        ZADO::createReorderParamOpsPass(/*preserveAllAnalyses=*/true));
    passes.push_back(ZADO::createElaborateGeneratorsPass(
        ZADO::getElaborateGeneratorsOptions(options), TargetInfoAttr(),
        options, {}));
    PassManager pm(&context);
    for (std::unique_ptr<Pass> &pass : passes) {
      pm.addPass(std::move(pass));
      if (!onePipeline) {
        if (failed(pm.run(*module)))
          return "";
        pm.clear();
      }
    }
    if (onePipeline && failed(pm.run(*module)))
      return "";
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    return text;
  }

  MLIRContext context;
};

TEST_P(GeneratorScopeSummariesTest, ElaborationIsTheSameWithHandedOnWalks) {
  std::string walkedAgain = elaborate(/*onePipeline=*/false);
  ASSERT_FALSE(walkedAgain.empty());
  // M + R = 4 + 5, plain<2> gives 3 and lifted addone(6) + 1.
  for (const char *value : {"= <9>", "= <3>", "= <8>"})
    EXPECT_NE(walkedAgain.find(value), std::string::npos)
        << value << " in " << walkedAgain;
  EXPECT_EQ(elaborate(/*onePipeline=*/true), walkedAgain);
}

INSTANTIATE_TEST_SUITE_P(Threading, GeneratorScopeSummariesTest,
                         ::testing::Bool());

} // namespace
