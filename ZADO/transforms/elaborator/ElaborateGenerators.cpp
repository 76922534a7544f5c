//===- ElaborateGenerators.cpp - The elaborate-generators pass ------------===//
//
// The pass prepares the module for the elaborator (its target, its
// compile-time environment), chooses the root generators and hands them to
// one elaborator for the run. All elaboration state lives in that
// elaborator and dies with the run.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/elaborator/ParametricElaborator.h"

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/TargetDescription.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/Analysis/SymbolTableAnalysis.h"

namespace V::ZADO {
#define GEN_PASS_DEF_ELABORATEGENERATORS
#define GEN_PASS_REGISTRATION_ELABORATEGENERATORS
#include "ZADO/transforms/elaborator/ElaboratorPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// The host's target description, for a module that names none.
ErrorOr<TargetInfoAttr> buildHostTargetInfo(MLIRContext *context) {
  // Detection can fail. The error goes back to the caller, which reports it on the module and
  // fails the pass.
  ErrorOr<CPUTargetInfo> host = getHostTargetInfo();
  if (host.isError())
    return host.takeError();
  return createTargetInfo(context, host->triple.str(), host->cpu,
                          formatFeatureString(*host), "", "",
                          llvm::Reloc::PIC_);
}

/// The exported parameterless generators, or every parameterless generator
/// when none is exported, in module order.
SmallVector<GeneratorOp> collectRoots(ModuleOp module) {
  // A root must take no input parameters, because the driver instantiates each root with an empty
  // parameter list. An exported generator that takes parameters is skipped and does not count as
  // an export here: with an exported `f` of one parameter and an unexported, parameterless `main`,
  // the first loop finds nothing and the second picks `main`.
  SmallVector<GeneratorOp> roots;
  for (auto generator : module.getOps<GeneratorOp>())
    if (generator.getExportKind() == ExportKind::exported &&
        generator.getInputParams().getValue().empty())
      roots.push_back(generator);
  if (roots.empty())
    for (auto generator : module.getOps<GeneratorOp>())
      if (generator.getInputParams().getValue().empty())
        roots.push_back(generator);
  return roots;
}

struct ElaborateGeneratorsPass
    : V::ZADO::impl::ElaborateGeneratorsBase<ElaborateGeneratorsPass> {
  using ElaborateGeneratorsBase::ElaborateGeneratorsBase;

  ElaborateGeneratorsPass(const ElaborateGeneratorsOptions &passOptions,
                          TargetInfoAttr targetInfo,
                          const CompilationOptions &compilationOptions,
                          OffloadCallbacks callbacks)
      : ElaborateGeneratorsBase(passOptions), targetInfo(targetInfo),
        compilationOptions(compilationOptions), callbacks(callbacks) {}
  // The pass manager clones passes to run them on several threads. These three fields are not
  // declared pass options, so a clone has them only because they are copied here; a new field of
  // this kind must be added too.
  ElaborateGeneratorsPass(const ElaborateGeneratorsPass &other)
      : ElaborateGeneratorsBase(other), targetInfo(other.targetInfo),
        compilationOptions(other.compilationOptions),
        callbacks(other.callbacks) {}

  void runOnOperation() override;

  // Gathers the pass's option members into the plain struct the elaborator takes. An option left
  // out here would reach the elaborator with the struct's default, whatever the pipeline asked
  // for.
  ElaborateGeneratorsOptions getOptionValues() const {
    ElaborateGeneratorsOptions values;
    values.razDepth = razDepth;
    values.elaborateDebugInfo = elaborateDebugInfo;
    values.optimizeInterpret = optimizeInterpret;
    values.useParametricInterpret = useParametricInterpret;
    values.errorIncludePrelude = errorIncludePrelude;
    values.errorVerbose = errorVerbose;
    values.loopUnrollingWarnThreshold = loopUnrollingWarnThreshold;
    return values;
  }

  TargetInfoAttr targetInfo;
  /// A pass made from a textual pipeline starts from the host's defaults.
  CompilationOptions compilationOptions = CompilationOptions::getHostDefaults("");
  OffloadCallbacks callbacks;
};
} // namespace

void ElaborateGeneratorsPass::runOnOperation() {
  ModuleOp module = getOperation();
  // The target is looked for in the module itself, then from its parent module outwards, and last
  // on the host.
  targetInfo = getModuleTargetInfo(module);
  if (!targetInfo)
    if (auto parent = module->getParentOfType<ModuleOp>())
      targetInfo = getEnclosingTargetInfo(parent);
  if (!targetInfo) {
    ErrorOr<TargetInfoAttr> host = buildHostTargetInfo(module.getContext());
    if (host.isError()) {
      module.emitError(host.getMessage());
      return signalPassFailure();
    }
    targetInfo = *host;
  }

  auto &symbolTables = getAnalysis<SymbolTableAnalysis>();
  SymbolTable &symbolTable = symbolTables.getTopLevelSymbolTable();
  SmallVector<GeneratorOp> roots = collectRoots(module);

  // A target that was inherited or detected is written onto the module, so that code reading the
  // module's own attribute sees the one the elaborator uses.
  if (TargetInfoAttr own = getModuleTargetInfo(module))
    targetInfo = own;
  else
    setModuleTargetInfo(module, targetInfo);
  // An existing environment is kept; a missing attribute, or one of another kind, is replaced by
  // an empty environment.
  if (!isa_and_nonnull<EnvAttr>(module->getAttr("zado.env")))
    module->setAttr("zado.env",
                    EnvAttr::get(&getContext(), DictionaryAttr::get(&getContext())));

  // The pass options overrule these three compilation options, and must do so before the
  // elaborator is constructed with them.
  ElaborateGeneratorsOptions values = getOptionValues();
  compilationOptions.elaborationErrorIncludePrelude = values.errorIncludePrelude;
  compilationOptions.elaborationErrorVerbose = int32_t(values.errorVerbose);
  compilationOptions.elaborationRazDepth = values.razDepth;

  std::unique_ptr<Elaborator> elaborator;
  if (values.useParametricInterpret)
    elaborator = std::make_unique<ParametricElaborator>(
        module, symbolTable, targetInfo, compilationOptions, values, callbacks);
  else
    elaborator = std::make_unique<Elaborator>(module, symbolTable, targetInfo,
                                              compilationOptions, values, callbacks);
  // This has to come before `elaborateModule`, which reads the collector when it computes
  // generator scopes. The elaborator keeps only a pointer; the analysis owns the cache.
  elaborator->setParameterCollector(
      getAnalysis<ParameterCollectorAnalysis>().cache);
  // Summaries are used only if an earlier step already computed them; nothing is computed here.
  // They are moved out of the cached analysis, and the elaborator walks any generator they do not
  // cover.
  if (auto prepared = getCachedAnalysis<GeneratorScopeSummariesAnalysis>())
    elaborator->adoptGeneratorScopes(std::move(prepared->get().summaries));
  // The result is held back so that the symbol tables are brought up to date after a failed run as
  // well.
  bool succeeded = elaborator->elaborateModule(roots);
  // The elaboration added and removed symbols: every cached table is stale.
  // Asking an operation for a trait searches its kind's traits one by one,
  // and the module holds a few kinds over and over.
  KindSlots<bool, 8> symbolTableKinds;
  for (Operation &op : *module.getBody())
    if (symbolTableKinds.get(op.getName(),
                             [&] { return op.hasTrait<OpTrait::SymbolTable>(); }))
      symbolTables.getSymbolTables().invalidateSymbolTable(&op);
  // Assigning through the reference rebuilds the top-level table in place, inside the analysis
  // that owns it.
  symbolTable = SymbolTable(module);
  if (!succeeded)
    return signalPassFailure();
}

std::unique_ptr<Pass> V::ZADO::createElaborateGeneratorsPass(
    const ElaborateGeneratorsOptions &options, TargetInfoAttr targetInfo,
    const CompilationOptions &compilationOptions, OffloadCallbacks callbacks) {
  return std::make_unique<ElaborateGeneratorsPass>(options, targetInfo,
                                                   compilationOptions, callbacks);
}

// Makes the pass available to textual pipelines. A pass created that way has default callbacks and
// the host's default compilation options.
void V::ZADO::registerElaboratorPasses() { registerElaborateGenerators(); }
