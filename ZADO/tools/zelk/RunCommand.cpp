//===- RunCommand.cpp - `zelk run` ----------------------------------------===//
//
// Compiles one Zelk source file and executes its `main` at once in the JIT,
// inside the compiler's own process. It shares its options and its road to
// the object code with `build`; instead of linking it loads the object into
// the JIT with the shared libraries named through -Xlinker. Options come
// before the source path: everything from the source path on is the
// program's own argument list.
//
//===----------------------------------------------------------------------===//

#include "CommandManual.h"
#include "Commands.h"
#include "CompileDiagnosticPrinter.h"
#include "RunSharedLibraries.h"
#include "SharedOptions.h"
#include "SourceModuleLoader.h"
#include "WarmBuild.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/JIT.h"
#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/profiling/Profiler.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/diagnostics/WarningPolicy.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;

#define ZELK_OPTIONS_INC "RunOptions.inc"
#define ZELK_OPT_TABLE_CLASS RunOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

constexpr llvm::StringLiteral kName =
    "zelk-run — Builds and executes a Zelk file.";
constexpr llvm::StringLiteral kSynopsis =
    "zelk run [options] <path> [path-arguments...]";

constexpr llvm::StringLiteral kDescription[] = {
    "Compiles the given Zelk file and executes it immediately. Passing a file "
    "to `zelk` alone does the same, for example `zelk hello.zelk`.",
    "Options must appear before the input path; every argument after it is "
    "passed to the Zelk program.",
};

constexpr llvm::StringLiteral kGroupOrder[] = {
    "Compilation options",
    "Target options",
    "Compilation diagnostic options",
    "Linker options",
    "Experimental compilation options",
    "Common options",
};

} // namespace

/// A profiled run says how many recorded names had to be copied before the
/// program's code, which may own some of them, goes away with the JIT.
static void reportProfilerStatsIfEnabled(mlir::MLIRContext &context) {
  VLRT::CPUDevice *device = getDialectCPUDevice(&context);
  if (device && device->isProfiling())
    internProfileStrings();
}

static int32_t runRunCommand(CommandInvocation &invocation) {
  RunOptTable table;
  CommandInvocation command = invocation;

  // Help is looked for only before the source path: after it, `--help` is
  // the program's.
  {
    unsigned missingIndex = 0, missingCount = 0;
    llvm::opt::InputArgList all =
        parseCommandArguments(table, command, missingIndex, missingCount);
    CommandInvocation head = command;
    for (const llvm::opt::Arg *input : all.filtered(OPT_INPUT)) {
      head.argCount = input->getIndex() + 1;
      break;
    }
    llvm::opt::InputArgList options =
        parseCommandArguments(table, head, missingIndex, missingCount);
    if (options.hasArg(OPT_help) || options.hasArg(OPT_help_hidden))
      return printCommandManual(command, table, kName, kSynopsis, kDescription,
                                kGroupOrder,
                                /*includeHidden=*/!options.hasArg(OPT_help));
  }

  llvm::SourceMgr sourceMgr;
  // Threading stays off until the process context installs the CPU
  // device's pool: the context is used from its workers.
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);
  SharedReadMode mode;
  mode.parseAllArguments = false;
  mode.inputRequired = true;
  ErrorOr<ParsedCompileArgs> parsed = readSharedCompileOptions(
      command, sourceMgr, context, table, ZELK_SHARED_OPTION_IDS, mode);
  if (parsed.isError())
    return reportCommandError(command, parsed.getMessage());
  if (parsed->earlyExitStatus)
    return *parsed->earlyExitStatus;
  CompilationOptions &options = parsed->options;
  // The program runs inside this process: code for another architecture or
  // system can be built, but never executed here.
  llvm::Triple target(options.targetTriple);
  llvm::Triple host(llvm::sys::getProcessTriple());
  if (target.getArch() != host.getArch() || target.getOS() != host.getOS())
    return reportCommandError(
        command, "cannot run code compiled for '" + options.targetTriple +
                     "' on this host ('" + host.str() +
                     "'); use `zelk build` and run the program on a machine "
                     "of that target");

  ErrorOr<ContextRef> processContext =
      createCompileContext("run", options, context);
  if (processContext.isError())
    return reportCommandError(command, processContext.getMessage());

  CompileDiagnosticPrinter printer(sourceMgr, &context,
                                   command.diagnosticFormat == 1);
  WarningPolicyHandler warningPolicy;
  installWarningPolicy(warningPolicy, &context, options.suppressWarnings,
                       options.warningsAsErrors);

  // The object code of an unchanged program is the one stored.
  RCRef<Buffer> archive;
  std::unique_ptr<WarmBuild> warm =
      WarmBuild::open(command, "run", *parsed, ZELK_SHARED_OPTION_IDS, sourceMgr);
  std::vector<std::string> storedInputs;
  if (warm) {
    if (std::optional<RCRef<Buffer>> stored = warm->find(context, storedInputs))
      // The JIT reads the archive's members in place, which wants them
      // aligned as a fresh buffer is; in the entry they are wherever the
      // manifest puts them.
      archive = Buffer::createCopy((*stored)->getBytes());
    else
      warm->record(context);
  }

  std::optional<std::vector<std::string>> sharedLibraries;
  if (!archive) {
    OpenedSourceModule opened = openSourceModule(
        command, parsed->args, options, context, ZELK_SOURCE_LOADER_OPTION_IDS,
        makeParseSourceCallback(*processContext, sourceMgr));
    if (!opened.module)
      return opened.exitStatus;
    sharedLibraries = resolveRunSharedLibraries(
        command, parsed->args.getAllArgValues(OPT_Xlinker));

    ZADO::OffloadCompileCallbacks callbacks(&context, CompilationOptions(options),
                                            ZADO::PassManagerConfig());
    ErrorOr<std::unique_ptr<ZADO::ObjectCompiler>> compiler =
        ZADO::ObjectCompiler::create(".zelk_cache", options, /*isJIT=*/true,
                                     &context, ZADO::PassManagerConfig());
    if (compiler.isError())
      return reportCommandError(command, compiler.getMessage());
    // The object code of the compiled module, redone from the input when the
    // module came from a damaged cache entry (compileThroughCache).
    auto check = [&]() -> ErrorOrSuccess {
      if (!mlir::SymbolTable::lookupSymbolIn(*opened.module, "main"))
        return ErrorOrSuccess::staticError(
            "module does not define a `main` function");
      return ErrorOrSuccess::success();
    };
    auto compile = [&](StoredModuleBytecode moduleBytecode) -> ErrorOrSuccess {
      (*compiler)->setBitcodeLibrariesFromModule(*opened.module);
      ErrorOr<RCRef<Buffer>> built = ZADO::emitArchive(
          **compiler, opened.module, /*emitAssembly=*/false,
          /*cacheKey=*/nullptr, moduleBytecode);
      if (built.isError())
        return built.takeError();
      archive = std::move(*built);
      return ErrorOrSuccess::success();
    };
    ErrorOrSuccess compiled = ZADO::compileThroughCache(
        callbacks, opened.module, parsed->targetInfo, check, compile);
    if (compiled.isError())
      return reportCommandError(command, compiled.getMessage());
    if (warm) {
      for (const std::string &file : opened.filesRead)
        warm->addDependency(WarmDependency::File, file, /*isInput=*/true);
      warm->addBitcodeLibraries((*compiler)->bitcodeLibraries);
      warm->store(archive->getBytes());
    }
  }
  if (!sharedLibraries)
    sharedLibraries = resolveRunSharedLibraries(
        command, parsed->args.getAllArgValues(OPT_Xlinker));

  // The program sees its source path as given, then everything after it.
  const llvm::opt::Arg *input = parsed->args.getLastArg(OPT_INPUT);
  llvm::SmallVector<std::string> programArguments(
      command.args + input->getIndex(), command.args + command.argCount);

  ZADO::JITOptions jitOptions;
  jitOptions.enableDebuggerSupport = options.debugLevel != DebugLevel::None;
  jitOptions.sharedLibraries.assign(sharedLibraries->begin(),
                                    sharedLibraries->end());
  std::optional<ProfileRegion> region;
  region.emplace("JIT session");
  ErrorOr<std::unique_ptr<ZADO::ZADOJIT>> jit = ZADO::createJITSessionForRun(
      options, std::move(jitOptions), /*isJIT=*/true);
  if (jit.isError())
    return reportCommandError(command, jit.getMessage());
  region.emplace("Run main");
  ErrorOrSuccess ran =
      ZADO::runMainInJIT(**jit, std::move(archive), programArguments);
  region.reset();
  if (!ran.isError())
    reportProfilerStatsIfEnabled(context);
  (*jit)->shutDownJITPlatform();
  if (ran.isError())
    return reportCommandError(command, ran.getMessage());
  return warningPolicy.promotedError ? 1 : 0;
}

void V::registerRunCommand(CommandRegistry &registry) {
  registry.add("run", runRunCommand);
}
