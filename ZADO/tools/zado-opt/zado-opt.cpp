//===- zado-opt.cpp - The opt-style driver over the compiler's IR ---------===//
//
// Loads every dialect and registers every pass of the compiler, so that IR
// tests can parse, verify, transform and print it; the test dialect, the
// test-only dialect models and passes join them here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/lowering/Passes.h"
#include "test/lib/Dialect/Test/TestDialect.h"
#include "test/lib/Interpreter/TestInterpreters.h"
#include "test/lib/Lowering/TestLowering.h"
#include "test/lib/ZADO/TestZADOPasses.h"

#include "mlir/Conversion/Passes.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"

int main(int argc, char **argv) {
  mlir::registerTransformsPasses();
  mlir::registerReconcileUnrealizedCastsPass();
  V::DebugInfo::registerDebugInfoPasses();
  V::ZADO::registerLoweringPasses();
  V::test::registerTestInterpreterPass();
  V::test::registerTestZADOPasses();
  V::test::registerTestCABICallsPass();
  V::test::registerTestLowerConstantsPass();
  mlir::DialectRegistry registry;
  V::registerCompilerDialects(registry);
  V::test::registerTestInterpreterModels(registry);
  registry.insert<zelk::test::TestDialect>();
  return mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, "zelk IR optimizer driver\n", registry));
}
