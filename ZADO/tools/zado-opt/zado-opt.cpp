//===- zado-opt.cpp - The opt-style driver over the compiler's IR ---------===//
//
// Loads every dialect and registers every pass of the compiler, so that IR
// tests can parse, verify, transform and print it; the test dialect, the
// test-only dialect models and passes join them here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/host/CrashHandler.h"
#include "ZADO/support/ir/MLIRText.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/elaborator/Pipelines.h"
#include "test/lib/Dialect/Test/TestDialect.h"
#include "test/lib/Interpreter/TestInterpreters.h"
#include "test/lib/Lowering/TestLowering.h"
#include "test/lib/ZADO/TestZADOPasses.h"

#include "mlir/Conversion/Passes.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

/// MLIR's own transforms, one by one: its `sroa` and `sccp` would clash by
/// argument with the compiler's passes of the same names.
static void registerMLIRTransforms() {
  mlir::registerBubbleDownMemorySpaceCastsPass();
  mlir::registerCSEPass();
  mlir::registerCanonicalizerPass();
  mlir::registerCompositeFixedPointPass();
  mlir::registerControlFlowSinkPass();
  mlir::registerGenerateRuntimeVerificationPass();
  mlir::registerInlinerPass();
  mlir::registerLocationSnapshotPass();
  mlir::registerLoopInvariantCodeMotionPass();
  mlir::registerLoopInvariantSubsetHoistingPass();
  mlir::registerMem2RegPass();
  mlir::registerPrintIRPass();
  mlir::registerPrintOpStatsPass();
  mlir::registerRemoveDeadValuesPass();
  mlir::registerStripDebugInfoPass();
  mlir::registerSymbolDCEPass();
  mlir::registerSymbolPrivatizePass();
  mlir::registerTopologicalSortPass();
  mlir::registerViewOpGraphPass();
}

int main(int argc, char **argv) {
  registerMLIRTransforms();
  mlir::registerReconcileUnrealizedCastsPass();
  V::ZADO::registerZADOTransformsPasses();
  V::ZADO::registerZADOInterproceduralPasses();
  V::ZADO::registerElaboratorPasses();
  V::ZADO::registerZADOPostElaborationPasses();
  V::DebugInfo::registerDebugInfoPasses();
  V::ZADO::registerLoweringPasses();
  V::test::registerTestInterpreterPass();
  V::test::registerTestZADOPasses();
  V::test::registerTestCABICallsPass();
  V::test::registerTestLowerConstantsPass();
  mlir::DialectRegistry registry;
  V::registerCompilerDialects(registry);
  // A test may name an accelerator's operation or attribute where no parse
  // loads its dialect (a metadata key, an operation held by name): zado
  // brings them, as a compilation for an accelerator loads them.
  registry.addExtension(+[](mlir::MLIRContext *context, V::ZADO::ZADODialect *) {
    V::loadAcceleratorDialects(*context);
  });
  V::test::registerTestInterpreterModels(registry);
  registry.insert<zelk::test::TestDialect>();
  // A process context with a CPU device, as the compiler has, so that the
  // passes that run tasks on its workers (the elaborator) run here as well.
  auto *processContext = new V::Context();
  V::VLRT::installCPUDevice(*processContext, V::VLRT::CPUDeviceOptions());
  V::registerRuntimeContext(registry, processContext, /*installPool=*/false);
  // The options are parsed (and LLVM's process set up) first, so that the
  // crash handler replaces LLVM's: a crashing test ends, never hangs.
  auto [input, output] = mlir::registerAndParseCLIOptions(
      argc, argv, "zelk IR optimizer driver\n", registry);
  V::installCrashHandler();
  // MLIR's parser does not survive every text (a dense array of `index`
  // elements, nesting deeper than its recursion can take); a file is checked
  // as the compiler checks MLIR text from outside, and refused with the
  // reason. Standard input goes to the parser as it is.
  if (input != "-")
    if (llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
            llvm::MemoryBuffer::getFile(input, /*IsText=*/true))
      if (std::optional<std::string> refused =
              V::checkMLIRTextForParser((*file)->getBuffer())) {
        llvm::errs() << input << ": error: " << *refused << "\n";
        processContext->release();
        return 1;
      }
  int result = mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, input, output, registry));
  processContext->release();
  return result;
}
