//===- TargetOptions.cpp - The target options of the compiling commands ---===//

#include "TargetOptions.h"

#include "SharedOptions.h"

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/support/async/AcceleratorDriver.h"
#include "ZADO/support/host/HostCPU.h"
#include "ZADO/support/ir/LLVMBackends.h"
#include "ZADO/support/ir/TargetDescription.h"

#include <mutex>

using namespace V;

// Turns the target options of a command into one target attribute and keeps the compilation
// options in agreement with it. Options are first checked for repeats and for mixed styles, then
// stored, and only then is the attribute made. With --march or --mcpu, the function below resolves
// triple, CPU and features together, and the results are copied back into the options. Otherwise
// the options are settled first and the attribute is created straight from them. Errors are
// returned to the caller, and options stored before the error stay changed.
ErrorOr<TargetInfoAttr>
V::buildTargetInfo(mlir::MLIRContext &context, llvm::StringRef triple,
                   llvm::StringRef arch, llvm::StringRef cpu,
                   llvm::StringRef tuneCPU, llvm::StringRef accelerator,
                   int32_t relocModel) {
  ErrorOr<CPUTargetInfo> resolved =
      resolveTargetInfo(triple, arch, cpu, tuneCPU);
  if (resolved.isError())
    return resolved.takeError();
  return createTargetInfo(&context, resolved->triple.str(), resolved->cpu,
                          formatFeatureString(*resolved), tuneCPU, accelerator,
                          static_cast<llvm::Reloc::Model>(relocModel));
}

namespace {
/// The last value of an option that may be given once.
struct SingleValue {
  // Empty both when the option is absent and when it was given an empty value; the readers below
  // treat the two alike.
  std::string value;
  // Recorded rather than reported, so that the caller can word the error for the option concerned.
  bool repeated = false;
};

SingleValue getSingle(const llvm::opt::ArgList &args, unsigned id) {
  SingleValue result;
  // Identifier 0 stands for no option: the result is empty and not repeated, and the caller goes
  // on as if it had not been given.
  if (!id)
    return result;
  result.repeated = hasMultipleArgs(args, id);
  result.value = args.getLastArgValue(id).str();
  return result;
}
} // namespace

/// The features of the chosen CPU when none are given: the host's own when
/// the CPU is the host's, LLVM's list for the CPU otherwise.
static ErrorOrSuccess setDefaultFeatures(CompilationOptions &options) {
  // A placeholder, since the result must start as something; both branches replace it or return
  // before it is tested.
  ErrorOr<CPUTargetInfo> description = ErrorOrSuccess::staticError("");
  if (options.targetCPU != V::getHostCPUName()) {
    ErrorOr<std::vector<std::string>> enabled =
        getCPUFeatureList(options.targetTriple, options.targetCPU);
    if (enabled.isError())
      return enabled.takeError();
    // The feature list is wrapped in a description so that both branches end in the same formatter
    // and yield feature strings of the same form.
    CPUTargetInfo info;
    info.triple = llvm::Triple(options.targetTriple);
    info.cpu = options.targetCPU;
    info.supportedFeatures = std::move(*enabled);
    description = std::move(info);
  } else {
    description = getHostTargetInfo();
  }
  if (description.isError())
    return description.takeError();
  options.targetFeatures = formatFeatureString(*description);
  return ErrorOrSuccess::success();
}

/// The code model, the large-data threshold and the relocation model.
static ErrorOrSuccess
readCodeModelOptions(const llvm::opt::ArgList &args, const SharedOptionIds &ids,
                     const std::string &mcmodel,
                     const std::string &largeDataThreshold,
                     CompilationOptions &options) {
  // An absent option leaves the stored code model as it was. Names must match exactly, so "Small"
  // is rejected. The stored numbers are not consecutive: medium is 3 and large is 4.
  if (!mcmodel.empty()) {
    if (mcmodel == "small")
      options.codeModel = 1;
    else if (mcmodel == "medium")
      options.codeModel = 3;
    else if (mcmodel == "large")
      options.codeModel = 4;
    else
      return "invalid mcmodel'" + mcmodel +
             "', expected one of: `small`, `medium` or `large`";
  }

  if (!largeDataThreshold.empty()) {
    // Has no value until parsing succeeds, so it is copied into the options only after the check.
    uint64_t threshold;
    if (!parseRadixInteger(largeDataThreshold, threshold))
      return "invalid large-data-threshold'" + largeDataThreshold +
             "', expected a positive integer number";
    options.largeDataThreshold = threshold;
  }

  // Unlike the two values passed in, this option is read here, so its repeat check is here too.
  // Without a value the relocation model already in the options stays and goes into the attribute.
  if (unsigned id = ids.relocationModel) {
    if (hasMultipleArgs(args, id))
      return "too many specified relocation models, expected exactly one";
    std::string value = args.getLastArgValue(id).str();
    if (!value.empty()) {
      ErrorOr<llvm::Reloc::Model> model = parseRelocationModel(value);
      if (model.isError())
        return model.takeError();
      options.relocModel = static_cast<int32_t>(*model);
    }
  }
  return ErrorOrSuccess::success();
}

// The target attribute is assigned only on success. The order matters: triple and CPU must be
// settled before default features are derived, and the relocation model must be read before the
// attribute is built.
ErrorOrSuccess V::readTargetOptions(const llvm::opt::ArgList &args,
                                    CompilationOptions &options,
                                    mlir::MLIRContext &context,
                                    const SharedOptionIds &ids,
                                    TargetInfoAttr &targetInfo) {
  SingleValue triple = getSingle(args, ids.targetTriple);
  SingleValue cpu = getSingle(args, ids.targetCPU);
  SingleValue features = getSingle(args, ids.targetFeatures);
  SingleValue march = getSingle(args, ids.march);
  SingleValue mcpu = getSingle(args, ids.mcpu);
  SingleValue mtune = getSingle(args, ids.mtune);
  // Only the last value of each option was kept, so repeats are refused before any value is used;
  // otherwise the earlier ones would be dropped silently.
  if (triple.repeated)
    return "too many specified target triples, expected exactly one";
  if (cpu.repeated)
    return "too many specified target CPUs, expected exactly one";
  if (features.repeated)
    return "too many specified target features, expected exactly one";
  if (march.repeated)
    return "too many specified target architectures, expected exactly one";
  if (mcpu.repeated)
    return "too many specified target cpus, expected exactly one";
  if (mtune.repeated)
    return "too many specified tune cpus, expected exactly one";

  // This choice decides two later steps: whether default features are derived here, and which
  // function makes the attribute.
  bool architectureSyntax = !march.value.empty() || !mcpu.value.empty();
  if (architectureSyntax && !cpu.value.empty())
    return "--target-cpu cannot be used with --march or --mcpu; use either "
           "--target-cpu/--target-features or --march/--mcpu/--mtune";
  if (architectureSyntax && !features.value.empty())
    return "--target-features cannot be used with --march or --mcpu; use "
           "--target-cpu with --target-features, or use --march/--mcpu with "
           "extension syntax (e.g., --march=skylake-avx512)";

  SingleValue accelerator = getSingle(args, ids.targetAccelerator);
  SingleValue mcmodel = getSingle(args, ids.mcmodel);
  SingleValue largeDataThreshold = getSingle(args, ids.largeDataThreshold);
  if (accelerator.repeated)
    return "too many specified target accelerators, expected exactly one";
  if (mcmodel.repeated)
    return "too many specified CodeModel, expected exactly one";
  if (largeDataThreshold.repeated)
    return "too many specified large data threshold, expected exactly one";

  if (!triple.value.empty())
    options.targetTriple = triple.value;

  // An explicit --target-cpu wins. For --mcpu only the part before the first '+' is the CPU name:
  // "cortex-a72+crypto" stores "cortex-a72", while the full text still goes to the resolver below.
  // With --march alone the default CPU is stored for now and replaced at the end.
  if (!cpu.value.empty())
    options.targetCPU = cpu.value;
  else if (!mcpu.value.empty())
    options.targetCPU = llvm::StringRef(mcpu.value).split('+').first.str();
  else
    options.setDefaultCPU();

  // Given features are taken as written. With --march or --mcpu none are derived here, because
  // they come from the resolved target and are copied back below.
  if (!features.value.empty()) {
    options.targetFeatures = features.value;
  } else if (!architectureSyntax) {
    ErrorOrSuccess defaulted = setDefaultFeatures(options);
    if (defaulted.isError())
      return defaulted;
  }

  if (!accelerator.value.empty()) {
    options.targetAccelerator = accelerator.value;
    // Set only when the user named the accelerator, so a detected one can be told apart from a
    // requested one.
    options.targetAcceleratorExplicit = true;
  } else {
    options.targetAccelerator = Driver::Device::getAcceleratorArchOrEmpty();
  }

  // Has to come before the attribute is made, since both ways of making it take the relocation
  // model from the options.
  ErrorOrSuccess codeModel = readCodeModelOptions(
      args, ids, mcmodel.value, largeDataThreshold.value, options);
  if (codeModel.isError())
    return codeModel;

  initializeCompilerTargets();

  // The resolver receives the raw --march and --mcpu text, including any extensions; the other
  // branch uses the triple, CPU and features already stored in the options and passes no tuning
  // CPU.
  ErrorOr<TargetInfoAttr> built =
      architectureSyntax
          ? buildTargetInfo(context, options.targetTriple, march.value,
                            mcpu.value, mtune.value, options.targetAccelerator,
                            options.relocModel)
          : createTargetInfo(
                &context, options.targetTriple, options.targetCPU,
                options.targetFeatures, "", options.targetAccelerator,
                static_cast<llvm::Reloc::Model>(options.relocModel));
  if (built.isError())
    return built.takeError();
  targetInfo = *built;
  // The architecture may name another target than the triple option (an
  // AArch64 CPU on an x86-64 host): the object compiler makes its machine
  // from the options, which must describe the same target as the pipeline.
  if (architectureSyntax) {
    options.targetTriple = llvm::Triple::normalize(targetInfo.getTriple().str());
    options.targetCPU = targetInfo.getArch().str();
    options.targetFeatures = targetInfo.getFeatures().str();
  }
  return ErrorOrSuccess::success();
}
