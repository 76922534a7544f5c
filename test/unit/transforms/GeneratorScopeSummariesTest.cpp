//===- GeneratorScopeSummariesTest.cpp - Walks kept for the elaboration ---===//
//
// reorder-param-ops hands the elaboration that follows it the scope walks
// of the generators it left as they were; a generator it reordered is
// walked again. Either way the elaboration must give what it gives when it
// walks every generator itself.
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
// moves; `addone` and `plain` have nothing to move.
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
    %s = index.add %c, %p
    zado.return %s : index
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

  /// The module after reorder-param-ops, keeping its walks or not, and the
  /// elaboration; empty when either failed.
  std::string elaborate(bool keepWalks) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kModule, &context);
    if (!module)
      return "";
    CompilationOptions options = CompilationOptions::getHostDefaults("");
    PassManager pm(&context);
    pm.addPass(ZADO::createReorderParamOpsPass(keepWalks));
    pm.addPass(ZADO::createElaborateGeneratorsPass(
        ZADO::getElaborateGeneratorsOptions(options), TargetInfoAttr(),
        options, {}));
    if (failed(pm.run(*module)))
      return "";
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    return text;
  }

  MLIRContext context;
};

TEST_P(GeneratorScopeSummariesTest, ElaborationIsTheSameWithKeptWalks) {
  std::string walkedAgain = elaborate(/*keepWalks=*/false);
  ASSERT_FALSE(walkedAgain.empty());
  // M + R = 4 + 5 and plain<2> gives 3.
  EXPECT_NE(walkedAgain.find("zado.param.constant = <9>"), std::string::npos)
      << walkedAgain;
  EXPECT_NE(walkedAgain.find("zado.param.constant = <3>"), std::string::npos)
      << walkedAgain;
  EXPECT_EQ(elaborate(/*keepWalks=*/true), walkedAgain);
}

INSTANTIATE_TEST_SUITE_P(Threading, GeneratorScopeSummariesTest,
                         ::testing::Bool());

} // namespace
