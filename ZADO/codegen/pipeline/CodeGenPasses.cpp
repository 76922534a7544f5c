//===- CodeGenPasses.cpp - Set-up of LLVM's code-generation passes --------===//

#include "ZADO/codegen/pipeline/CodeGenPasses.h"

#include "ZADO/codegen/pipeline/DemoteMaskResults.h"
#include "ZADO/codegen/pipeline/SplitAggregateAccesses.h"
#include "ZADO/codegen/pipeline/SplitLongBlocks.h"
#include "ZADO/codegen/pipeline/SymbolSharing.h"

#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/CodeGen/TargetPassConfig.h"
#include "llvm/CodeGen/TargetSubtargetInfo.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Target/TargetMachine.h"

using namespace llvm;
using namespace V;
using namespace V::ZADO;

namespace {
/// Numbers the machine functions of one split unit upwards from the unit's
/// first number. LLVM 22 has no way to set a machine-module record's next
/// number, so the machine functions are created here, with their numbers,
/// before any pass asks for them; the passes then find them made. The order
/// is the one in which code generation would have created them: the module's
/// definitions, without available_externally ones, which get no machine code.
class FunctionNumberingPass : public ImmutablePass {
public:
  static char ID;

  FunctionNumberingPass(MachineModuleInfo &machineModuleInfo,
                        uint32_t firstFunctionNumber)
      : ImmutablePass(ID), machineModuleInfo(machineModuleInfo),
        firstFunctionNumber(firstFunctionNumber) {}

  bool doInitialization(Module &module) override {
    const TargetMachine &targetMachine = machineModuleInfo.getTarget();
    unsigned number = firstFunctionNumber;
    for (Function &function : module) {
      if (function.isDeclaration() || function.hasAvailableExternallyLinkage() ||
          machineModuleInfo.getMachineFunction(function))
        continue;
      const TargetSubtargetInfo &subtarget =
          *targetMachine.getSubtargetImpl(function);
      auto machineFunction = std::make_unique<MachineFunction>(
          function, targetMachine, subtarget, machineModuleInfo.getContext(),
          number++);
      machineFunction->initTargetMachineFunctionInfo(subtarget);
      targetMachine.registerMachineRegisterInfoCallback(*machineFunction);
      machineModuleInfo.insertFunction(function, std::move(machineFunction));
    }
    return false;
  }

private:
  MachineModuleInfo &machineModuleInfo;
  uint32_t firstFunctionNumber;
};
char FunctionNumberingPass::ID = 0;

/// The target's pass configuration and the machine-module record, added to
/// \p passManager in that order; nothing is added when the target has no
/// configuration.
TargetPassConfig *addPassConfig(TargetMachine &targetMachine,
                                legacy::PassManagerBase &passManager,
                                bool disableVerify,
                                MachineModuleInfoWrapperPass *machineModule) {
  TargetPassConfig *config = targetMachine.createPassConfig(passManager);
  if (!config)
    return nullptr;
  config->setDisableVerify(disableVerify);
  passManager.add(config);
  passManager.add(machineModule);
  return config;
}

/// At -O0 the fast instruction selector runs, which takes no aggregate load
/// or store: those are split first. Before that, mask results of calls that
/// x86's selection at -O0 cannot carry across blocks go to the stack (their
/// stores of aggregates are split in turn).
void addSplitAggregateAccesses(TargetMachine &targetMachine,
                               legacy::PassManagerBase &passManager) {
  if (targetMachine.getOptLevel() != CodeGenOptLevel::None)
    return;
  passManager.add(createDemoteMaskResultsPass(targetMachine));
  passManager.add(createSplitAggregateAccessesPass());
}
} // namespace

bool V::ZADO::addEmitPasses(TargetMachine &targetMachine,
                            legacy::PassManagerBase &passManager,
                            raw_pwrite_stream &output,
                            raw_pwrite_stream *splitDwarfOutput,
                            CodeGenFileType fileType, bool disableVerify,
                            MachineModuleInfoWrapperPass *machineModule) {
  addSplitAggregateAccesses(targetMachine, passManager);
  // The pieces of a cut block give the same object from x86's fast
  // selector and allocator; assembly text would number its blocks
  // differently, and other targets select at -O0 in other ways.
  if (targetMachine.getOptLevel() == CodeGenOptLevel::None &&
      fileType == CodeGenFileType::ObjectFile &&
      targetMachine.getTargetTriple().isX86())
    passManager.add(createSplitLongBlocksPass());
  return targetMachine.addPassesToEmitFile(passManager, output,
                                           splitDwarfOutput, fileType,
                                           disableVerify, machineModule);
}

bool V::ZADO::addMachineCodePasses(TargetMachine &targetMachine,
                                   legacy::PassManagerBase &passManager,
                                   bool disableVerify,
                                   MachineModuleInfoWrapperPass *machineModule,
                                   uint32_t firstFunctionNumber) {
  TargetPassConfig *config =
      addPassConfig(targetMachine, passManager, disableVerify, machineModule);
  if (!config)
    return true;
  passManager.add(
      new FunctionNumberingPass(machineModule->getMMI(), firstFunctionNumber));
  addSplitAggregateAccesses(targetMachine, passManager);
  if (config->addISelPasses())
    return true;
  config->addMachinePasses();
  config->setInitialized();
  return false;
}

bool V::ZADO::sharesSplitUnitSymbols(StringRef triple) {
  return triple.size() >= 3 && triple.contains("x86");
}

bool V::ZADO::addMachineCodePrintPasses(
    const CompilationOptions &options, TargetMachine &targetMachine,
    legacy::PassManagerBase &passManager, raw_pwrite_stream &output,
    CodeGenFileType fileType, bool disableVerify,
    MachineModuleInfoWrapperPass *machineModule,
    std::shared_ptr<SplitUnitList> units) {
  bool sharing = sharesSplitUnitSymbols(options.targetTriple);
  // Sharing writes into the other units' contexts, which must not be
  // generating code any more.
  if (sharing && (!units || !units->allUnitsGenerated()))
    return true;
  TargetPassConfig *config =
      addPassConfig(targetMachine, passManager, disableVerify, machineModule);
  if (!config)
    return true;
  config->setInitialized();
  // The printer writes into the context the machine functions were made in:
  // the external one when the record has it.
  bool failed = targetMachine.addAsmPrinter(
      passManager, output, /*DwoOut=*/nullptr, fileType,
      machineModule->getMMI().getContext());
  if (sharing)
    passManager.add(new SymbolSharingPass(std::move(units)));
  return failed;
}
