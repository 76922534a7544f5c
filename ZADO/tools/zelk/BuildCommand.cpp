//===- BuildCommand.cpp - `zelk build` ------------------------------------===//
//
// Compiles one Zelk source file into an executable, a shared library, an
// object, LLVM IR or assembly. The body wires the shared pieces together in a
// fixed order: options and listings, the shared option reader, the process
// context, the source module through the front end. The compilation
// pipeline and the object compiler are not part of this build yet: after the
// front end the command says so and stops.
//
//===----------------------------------------------------------------------===//

#include "CPUDeviceSettings.h"
#include "CommandManual.h"
#include "Commands.h"
#include "LinkStep.h"
#include "ProcessContext.h"
#include "SharedOptions.h"
#include "SourceModuleLoader.h"
#include "TargetListing.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/frontend/ParseEntry.h"
#include "ZADO/support/CommandOptions.h"
#include "ZADO/support/DiagnosticOutput.h"
#include "ZADO/support/WarningPolicy.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;

#define ZELK_OPTIONS_INC "BuildOptions.inc"
#define ZELK_OPT_TABLE_CLASS BuildOptTable
#include "ZADO/support/OptTable.inc"

namespace {

constexpr llvm::StringLiteral kDescription[] = {
    "Compiles the given Zelk file into an executable, or into the kind of "
    "output that --emit selects.",
    "By default the executable is written to the current directory, with the "
    "name of the input file without its extension.",
    "Python libraries that the program uses are not included in the "
    "executable: the environment that runs it must provide them.",
};

constexpr llvm::StringLiteral kGroupOrder[] = {
    "Output options",
    "Compilation options",
    "Target options",
    "Compilation diagnostic options",
    "Linker options",
    "Experimental compilation options",
    "Common options",
};

int printBuildManual(const CommandInvocation &invocation,
                     const BuildOptTable &table, bool includeHidden) {
  llvm::SmallVector<llvm::StringRef> description(std::begin(kDescription),
                                                 std::end(kDescription));
  llvm::SmallVector<llvm::StringRef> groups(std::begin(kGroupOrder),
                                            std::end(kGroupOrder));
  ManualText text{"zelk-build — Builds an executable from a Zelk file.",
                  "zelk build [options] <path>", description, groups};
  std::string manual = renderCommandManual(table, text, includeHidden);
  return printManual(invocation, manual.size(), manual.data());
}

std::optional<EmitKind> parseEmitKind(llvm::StringRef value) {
  return llvm::StringSwitch<std::optional<EmitKind>>(value)
      .Case("exe", EmitKind::Exe)
      .Case("shared-lib", EmitKind::SharedLib)
      .Case("object", EmitKind::Object)
      .Case("llvm", EmitKind::LLVM)
      .Case("llvm-bitcode", EmitKind::LLVMBitcode)
      .Case("asm", EmitKind::Asm)
      .Default(std::nullopt);
}

} // namespace

static int32_t runBuildCommand(CommandInvocation &invocation) {
  // The table, a source manager and a context whose own thread pool stays
  // off: compilation runs on the CPU device's workers. The shared reader
  // starts the compilation options from the host's defaults.
  BuildOptTable table;
  CommandInvocation command = invocation;
  llvm::SourceMgr sourceMgr;
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);

  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      parseCommandArguments(table, command, missingIndex, missingCount);
  if (missingCount)
    return reportCommandError(command,
                              getMissingValueMessage(args, missingIndex));
  onArgumentsParsed(command, args);

  if (args.hasArg(OPT_help))
    return printBuildManual(command, table, /*includeHidden=*/false);
  if (args.hasArg(OPT_help_hidden))
    return printBuildManual(command, table, /*includeHidden=*/true);

  bool printEffective = args.hasArg(OPT_print_effective_target);
  unsigned listings = printEffective + args.hasArg(OPT_print_supported_targets) +
                      args.hasArg(OPT_print_supported_cpus) +
                      args.hasArg(OPT_print_supported_accelerators);
  if (listings > 1)
    return reportCommandError(
        command, "only one --print-* option can be specified at a time");
  if (args.hasArg(OPT_print_supported_targets))
    return printRegisteredTargets();
  if (args.hasArg(OPT_print_supported_accelerators))
    return printSupportedAccelerators();
  if (args.hasArg(OPT_print_supported_cpus))
    return printSupportedCPUs(args.getLastArgValue(OPT_target_triple));

  SharedReadMode mode;
  mode.parseAllArguments = true;
  mode.inputRequired = !printEffective;
  ErrorOr<ParsedCompileArgs> parsed = readSharedCompileOptions(
      command, sourceMgr, context, table, ZELK_SHARED_OPTION_IDS, mode);
  if (parsed.isError())
    return reportCommandError(command, parsed.getMessage());
  if (parsed->earlyExitStatus)
    return *parsed->earlyExitStatus;
  if (printEffective) {
    printEffectiveTarget(parsed->targetInfo);
    return 0;
  }
  CompilationOptions &options = parsed->options;

  VLRT::CPUDeviceOptions deviceOptions = getDefaultCPUDeviceOptions();
  updateRuntimeThreadCount(deviceOptions, options);
  Init::Options initOptions;
  initOptions.suppressCrashReporting = false;
  initOptions.runtimeOptions = deviceOptions;
  ErrorOr<ContextRef> processContext =
      Init::createContext("zelk", initOptions, "build");
  if (processContext.isError())
    return reportCommandError(command, processContext.getMessage());
  attachRuntimeContext(&context, processContext->get(), /*installPool=*/true);

  llvm::StringRef emitValue = args.getLastArgValue(OPT_emit, "exe");
  std::optional<EmitKind> emitKind = parseEmitKind(emitValue);
  if (!emitKind)
    return reportCommandError(
        command,
        ("Unrecognized value for `--emit`. Missing case for: " + emitValue)
            .str());

  mlir::SourceMgrDiagnosticHandler printer(sourceMgr, &context,
                                           llvm::errs());
  WarningPolicyHandler warningPolicy;
  installWarningPolicy(warningPolicy, &context, options.suppressWarnings,
                       options.warningsAsErrors);

  SourceLoaderOptionIds loaderIds;
  loaderIds.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;
  loaderIds.razNotesPerDiagnostic = OPT_raz_notes_per_diagnostic;
  loaderIds.define = OPT_D;
  loaderIds.stripFilePrefix = OPT_strip_file_prefix;
  loaderIds.disableBuiltins = OPT_disable_builtins;
  loaderIds.searchPaths = OPT_zelk_search_paths;
  loaderIds.experimentalFixit = OPT_experimental_fixit;
  loaderIds.experimentalExportFixit = OPT_experimental_export_fixit;
  ContextRef parseContext = *processContext;
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> module = loadSourceModule(
      parsed->args, options, context, loaderIds,
      [&](const ZADO::ParseRequest &request, mlir::TimingScope &) {
        ContextRef reference = parseContext;
        return ZADO::parseSourceModule(*reference, sourceMgr, request);
      });
  if (module.isError())
    return reportCommandError(command, module.getMessage());
  if (!*module)
    return 0;

  // The compilation pipeline and the object compiler are not part of this
  // build yet.
  return reportCommandError(
      command, "code generation is not available in this build of zelk: the "
               "source was parsed, but no output was written");
}

void V::registerBuildCommand(CommandRegistry &registry) {
  registry.add("build", runBuildCommand);
}
