//===- TargetMachineInfo.cpp - Target descriptions from LLVM targets ------===//
//
// The data layout and the effective relocation model of a target are LLVM's
// to decide, so a target machine is created just to ask it; the feature
// string is completed with the defaults Clang gives the CPU.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/support/ir/LLVMBackends.h"
#include "ZADO/support/ir/TargetDescription.h"

#include "llvm/ADT/StringSet.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include <memory>
#include <mutex>

using namespace V;

/// The given features first, then each CPU default the text does not mention.
static std::string completeFeatures(llvm::StringRef triple, llvm::StringRef cpu,
                                    llvm::StringRef features) {
  auto defaults = getCPUFeatureList(triple, cpu);
  auto selection = parseFeatureString(features);
  // Completion is best effort: when the CPU's defaults cannot be listed or the text does not
  // parse, the caller's text is returned unchanged and no error is raised.
  if (defaults.isError() || selection.isError())
    return features.str();
  // Disabled names count as mentioned too. Otherwise a default would switch back on what the
  // caller turned off: with "-avx" given and avx among the defaults, avx stays disabled only.
  llvm::StringSet<> mentioned;
  for (const std::string &name : selection->enabled)
    mentioned.insert(name);
  for (const std::string &name : selection->disabled)
    mentioned.insert(name);
  CPUTargetInfo info;
  info.triple = llvm::Triple(triple);
  info.cpu = cpu.str();
  info.supportedFeatures = selection->enabled;
  for (const std::string &name : *defaults)
    if (!mentioned.contains(name))
      info.supportedFeatures.push_back(name);
  info.unsupportedFeatures = selection->disabled;
  return formatFeatureString(info);
}

ErrorOr<TargetInfoAttr>
V::createTargetInfo(mlir::MLIRContext *context, llvm::StringRef tripleText,
                    llvm::StringRef cpu, llvm::StringRef features,
                    llvm::StringRef tuneCPU, llvm::StringRef acceleratorArch,
                    llvm::Reloc::Model relocationModel) {
  static std::once_flag targetsInitialized;
  // LLVM's target registration is process-wide state, so it runs once even when several threads
  // build target descriptions together. It has to come before the registry lookup below.
  std::call_once(targetsInitialized, [] {
    llvm::InitializeAllTargetInfos();
    llvm::InitializeAllTargetMCs();
  });

  llvm::Triple triple(tripleText);
  initializeTargetMachines(triple);
  std::string lookupError;
  const llvm::Target *target =
      llvm::TargetRegistry::lookupTarget(triple, lookupError);
  if (!target)
    return ErrorOrSuccess("could not construct host target info: " + lookupError);

  // The machine serves only as a source of answers and is destroyed on return. It is given the
  // caller's feature text, not the completed one.
  std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
      triple, cpu, features, llvm::TargetOptions(), relocationModel));
  if (!machine)
    return ErrorOrSuccess::staticError(
        "failed to create target machine for data layout lookup");

  // The LLVM layout is a temporary that lives until the end of this statement. That is long
  // enough, because parse copies the text into its result.
  auto layout = DataLayout::parse(machine->createDataLayout().getStringRepresentation());
  if (layout.isError())
    return layout.takeError();

  std::string featureText = features.str();
  // Without a CPU there are no defaults to add, so the feature text stays as given.
  if (!cpu.empty())
    featureText = completeFeatures(tripleText, cpu, featureText);
  // Read from the completed text, so that vector features which come only from the CPU's defaults
  // count towards the width.
  int64_t simdWidth = getSIMDBitWidthFromFeatureString(featureText);
  // Must be read before the layout is moved into the attribute below.
  int64_t indexWidth = layout->pointerSpecs[0].sizeInBits;
  // The relocation model is taken from the machine and not from the argument, since a target may
  // settle on a different one than was requested.
  return TargetInfoAttr::get(context, triple, cpu, featureText, std::move(*layout),
                             machine->getRelocationModel(), simdWidth, indexWidth,
                             tuneCPU, acceleratorArch);
}
