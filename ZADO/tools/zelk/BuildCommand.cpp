//===- BuildCommand.cpp - `zelk build` ------------------------------------===//
//
// Compiles one Zelk source file into an executable, a shared library, an
// object, LLVM IR or assembly. The body wires the shared pieces together in a
// fixed order: options and listings, the shared option reader, the process
// context, the source module through the front end, the compile step on the
// CPU device, then the object compiler and, for executables and shared
// libraries, the link step.
//
//===----------------------------------------------------------------------===//

#include "CPUDeviceSettings.h"
#include "CommandManual.h"
#include "Commands.h"
#include "CompileDiagnosticPrinter.h"
#include "LinkStep.h"
#include "SharedOptions.h"
#include "SourceModuleLoader.h"
#include "TargetListing.h"
#include "WarmBuild.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/diagnostics/WarningPolicy.h"
#include "ZADO/support/host/OutputFiles.h"
#include "ZADO/support/host/Process.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;

#define ZELK_OPTIONS_INC "BuildOptions.inc"
#define ZELK_OPT_TABLE_CLASS BuildOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

constexpr llvm::StringLiteral kName =
    "zelk-build — Builds an executable from a Zelk file.";
constexpr llvm::StringLiteral kSynopsis =
    "zelk build [options] <path>";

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

/// The value of the last `-o`, else the input path without its extension
/// followed by \p extension.
std::string getEmitOutputPath(const llvm::opt::ArgList &args,
                              llvm::StringRef extension) {
  if (const llvm::opt::Arg *output = args.getLastArg(OPT_o))
    return output->getValue();
  llvm::StringRef input = args.getLastArgValue(OPT_INPUT);
  if (input.contains('.'))
    input = input.rsplit('.').first;
  return (input + extension).str();
}

/// The files the build read: the input and every file the front end loaded
/// (sources and package files). No output may replace one of them.
std::vector<std::string> getInputPaths(const llvm::opt::ArgList &args,
                                       llvm::ArrayRef<std::string> filesRead) {
  std::vector<std::string> inputs;
  if (const llvm::opt::Arg *input = args.getLastArg(OPT_INPUT))
    inputs.push_back(input->getValue());
  inputs.insert(inputs.end(), filesRead.begin(), filesRead.end());
  return inputs;
}

/// Writes the \p bytes of an `llvm`, `llvm-bitcode` or `asm` build ("-" is
/// standard output); the status. A file that cannot be opened is reported
/// with \p kindMessage after the opener's reason.
int writeEmitOutput(const CommandInvocation &invocation,
                    const llvm::opt::ArgList &args,
                    llvm::ArrayRef<std::string> filesRead,
                    llvm::StringRef extension, llvm::StringRef bytes,
                    llvm::StringRef kindMessage) {
  if (!args.hasArg(OPT_INPUT))
    return reportCommandError(invocation, "no input file provided");
  std::optional<OutputError> error =
      writeOutputFile(getEmitOutputPath(args, extension), bytes,
                      getInputPaths(args, filesRead));
  if (!error)
    return 0;
  if (error->kind != OutputError::Open)
    return reportCommandError(invocation, error->message);
  reportCommandError(invocation, "could not open output file: " + error->message);
  return reportCommandError(invocation, kindMessage);
}

/// \p module lowered to LLVM IR, as text or bitcode.
ErrorOr<std::string> lowerToLLVMOutput(ZADO::ObjectCompiler &compiler,
                                       mlir::ModuleOp module, bool bitcode) {
  llvm::LLVMContext llvmContext;
  ErrorOr<std::unique_ptr<llvm::Module>> lowered =
      ZADO::runLowerToLLVMPipeline(compiler, llvmContext, module);
  if (lowered.isError())
    return ErrorOrSuccess("could not lower funcs to LLVM: " +
                          lowered.getMessage().str());
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  if (bitcode)
    (void)ZADO::writeModuleBitcode(**lowered, os);
  else
    (*lowered)->print(os, nullptr);
  return bytes;
}

/// The target assembly of \p module.
ErrorOr<std::string> emitAssemblyOutput(ZADO::ObjectCompiler &compiler,
                                        mlir::OwningOpRef<mlir::ModuleOp> module) {
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  if (ZADO::emitModuleAssembly(compiler, std::move(module), os).isError())
    return ErrorOrSuccess::staticError("could not emit assembly");
  return bytes;
}

/// Runs the --print-* listing the arguments ask for; the status when they ask
/// for one that ends the command. --print-effective-target needs the
/// compilation options and is printed later.
std::optional<int> runListingOptions(const CommandInvocation &command,
                                     const llvm::opt::ArgList &args) {
  unsigned listings = args.hasArg(OPT_print_effective_target) +
                      args.hasArg(OPT_print_supported_targets) +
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
  return std::nullopt;
}

/// The options the offload kernels are compiled with: those of `asm` and
/// `llvm` builds write their sidecar files beside the output.
CompilationOptions getOffloadCompileOptions(const CompilationOptions &options,
                                            const llvm::opt::ArgList &args,
                                            EmitKind emitKind) {
  CompilationOptions compileOptions = options;
  if (emitKind == EmitKind::Asm || emitKind == EmitKind::LLVM) {
    std::string stem =
        getEmitOutputPath(args, emitKind == EmitKind::LLVM ? ".ll" : ".s");
    compileOptions.sidecarStem =
        stem.substr(0, stem.size() - llvm::sys::path::extension(stem).size());
    compileOptions.sidecarIsLLVM = emitKind == EmitKind::LLVM;
  }
  return compileOptions;
}

/// An executable needs a `main` and a shared library must not have one.
ErrorOrSuccess checkEntryPoint(mlir::ModuleOp module, EmitKind emitKind) {
  bool hasMain = mlir::SymbolTable::lookupSymbolIn(module, "main");
  if (emitKind == EmitKind::Exe && !hasMain)
    return ErrorOrSuccess::staticError(
        "module does not contain a 'main' function");
  if (emitKind == EmitKind::SharedLib && hasMain)
    return ErrorOrSuccess::staticError(
        "shared library should not contain a 'main' function");
  return ErrorOrSuccess::success();
}

/// What a build makes of the compiled module: the text or bitcode of an
/// `llvm`, `llvm-bitcode` or `asm` build, the archive of the others.
struct BuildProducts {
  std::string emitted;
  RCRef<Buffer> archive;
  /// Set to receive the archive's cache insertion, which then runs while
  /// the build goes on to the link (finishArchiveStore); every way out of
  /// the build waits for it.
  bool deferStore = false;
  AsyncValueRef pendingStore;
  ~BuildProducts() { ZADO::finishArchiveStore(pendingStore); }
};

/// Compiles \p module, whose bytecode \p moduleBytecode is when given,
/// into what \p emitKind asks for.
ErrorOrSuccess compileForEmitKind(ZADO::ObjectCompiler &compiler,
                                  mlir::OwningOpRef<mlir::ModuleOp> &module,
                                  EmitKind emitKind, BuildProducts &products,
                                  StoredModuleBytecode moduleBytecode) {
  compiler.setBitcodeLibrariesFromModule(*module);
  switch (emitKind) {
  case EmitKind::Exe:
  case EmitKind::SharedLib:
  case EmitKind::Object:
    break;
  case EmitKind::LLVM:
  case EmitKind::LLVMBitcode: {
    ErrorOr<std::string> lowered =
        lowerToLLVMOutput(compiler, *module, emitKind == EmitKind::LLVMBitcode);
    if (lowered.isError())
      return lowered.takeError();
    products.emitted = std::move(*lowered);
    return ErrorOrSuccess::success();
  }
  case EmitKind::Asm: {
    ErrorOr<std::string> assembly =
        emitAssemblyOutput(compiler, std::move(module));
    if (assembly.isError())
      return assembly.takeError();
    products.emitted = std::move(*assembly);
    return ErrorOrSuccess::success();
  }
  }
  ErrorOr<RCRef<Buffer>> built = ZADO::emitArchive(
      compiler, module, /*emitAssembly=*/false, /*cacheKey=*/nullptr,
      moduleBytecode, products.deferStore ? &products.pendingStore : nullptr);
  if (built.isError())
    return ErrorOrSuccess("failed to produce an archive for the module: " +
                          built.getMessage().str());
  products.archive = std::move(*built);
  return ErrorOrSuccess::success();
}

/// The warm road of a build of \p emitKind: an executable, a library or an
/// object of an unchanged build is the one stored. The kinds that print IR
/// or assembly take the whole road. A build of a file (not of standard
/// input) is one that the `zelk` executable can take again itself.
std::unique_ptr<WarmBuild> openWarmBuild(const CommandInvocation &command,
                                         const ParsedCompileArgs &parsed,
                                         EmitKind emitKind,
                                         const LinkOptionIds &linkIds,
                                         const llvm::SourceMgr &sourceMgr) {
  if (emitKind != EmitKind::Exe && emitKind != EmitKind::SharedLib &&
      emitKind != EmitKind::Object)
    return nullptr;
  std::unique_ptr<WarmBuild> warm = WarmBuild::open(
      command, "build", parsed, ZELK_SHARED_OPTION_IDS, sourceMgr);
  llvm::StringRef input = parsed.args.getLastArgValue(OPT_INPUT);
  if (warm && !input.empty() && input != "-") {
    WarmLaunch launch;
    launch.kind = emitKind == EmitKind::Exe         ? WarmLaunch::Executable
                  : emitKind == EmitKind::SharedLib ? WarmLaunch::SharedLibrary
                                                    : WarmLaunch::Object;
    launch.mainInput = input.str();
    launch.output = getLinkOutputPath(emitKind, parsed.args, linkIds);
    warm->setLaunch(std::move(launch));
  }
  return warm;
}

/// Links \p archive into the output and, with \p warm, stores the output
/// with what the build read. \p pendingStore, the archive's cache
/// insertion, is finished once the link has begun, unless the linker's
/// messages reach standard error as it runs (a link without \p warm, or one
/// that cannot be traced): then before it starts.
int linkAndStore(EmitKind emitKind, const CommandInvocation &command,
                 const ParsedCompileArgs &parsed, const LinkOptionIds &linkIds,
                 llvm::StringRef archive, llvm::ArrayRef<std::string> inputs,
                 WarmBuild *warm, AsyncValueRef &pendingStore) {
  std::optional<LinkRecord> record;
  if (warm) {
    for (const std::string &file : inputs)
      warm->addDependency(WarmDependency::File, file, /*isInput=*/true);
    record.emplace();
    record->whileLinking = [warm] { warm->recordDependenciesSoFar(); };
    record->beforeLinkerMessages = [&pendingStore] {
      ZADO::finishArchiveStore(pendingStore);
    };
  } else {
    ZADO::finishArchiveStore(pendingStore);
  }
  int status = linkOutput(emitKind, command, parsed.args, linkIds,
                          parsed.options, archive, inputs,
                          record ? &*record : nullptr);
  // A link that did not begin (an object output takes none).
  ZADO::finishArchiveStore(pendingStore);
  if (status != 0 || !warm)
    return status;
  if (record->incomplete)
    warm->giveUp("the link did not say what it read");
  for (const std::string &file : record->filesRead)
    warm->addDependency(WarmDependency::File, file);
  for (const std::string &path : record->pathsProbed)
    warm->addDependency(WarmDependency::Probe, path);
  warm->store(record->output);
  return status;
}

} // namespace

static int32_t runBuildCommand(CommandInvocation &invocation) {
  // The table, a source manager and a context whose own thread pool stays
  // off: compilation runs on the CPU device's workers. The shared reader
  // starts the compilation options from the host's defaults. The build is
  // the process's last work: on every way out, after everything that uses
  // the context is gone, the context is retired rather than destroyed.
  BuildOptTable table;
  CommandInvocation command = invocation;
  llvm::SourceMgr sourceMgr;
  auto contextOwner = std::make_unique<mlir::MLIRContext>(
      mlir::MLIRContext::Threading::DISABLED);
  llvm::scope_exit retire(
      [&] { retireCompileContext(std::move(contextOwner)); });
  mlir::MLIRContext &context = *contextOwner;

  std::optional<llvm::opt::InputArgList> parsedArgs =
      parseArgumentsOrReport(table, command);
  if (!parsedArgs)
    return 1;
  llvm::opt::InputArgList &args = *parsedArgs;
  onArgumentsParsed(command, args);
  if (args.hasArg(OPT_help) || args.hasArg(OPT_help_hidden))
    return printCommandManual(command, table, kName, kSynopsis, kDescription,
                              kGroupOrder,
                              /*includeHidden=*/!args.hasArg(OPT_help));

  if (std::optional<int> status = runListingOptions(command, args))
    return *status;
  bool printEffective = args.hasArg(OPT_print_effective_target);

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
  // An empty `-o` names no file; no kind of output stands in a default
  // path for it.
  if (const llvm::opt::Arg *output = args.getLastArg(OPT_o);
      output && llvm::StringRef(output->getValue()).empty())
    return reportCommandError(
        command, "unable to write file: the path given with `-o` is empty");

  // Before the context starts the workers that the compilation runs on.
  shareAllocatorHeaps();
  ErrorOr<ContextRef> processContext =
      createCompileContext("build", options, context);
  if (processContext.isError())
    return reportCommandError(command, processContext.getMessage());

  llvm::StringRef emitValue = args.getLastArgValue(OPT_emit, "exe");
  std::optional<EmitKind> emitKind = parseEmitKind(emitValue);
  if (!emitKind)
    return reportCommandError(
        command,
        ("Unrecognized value for `--emit`. Missing case for: " + emitValue)
            .str());
  // A shared library's machine code is generated whole: a piece refers to
  // what another defines through a preemptible declaration, so calls
  // between its exported functions would go through the PLT and be
  // interposable in the library (not in the whole module's object, which
  // binds them directly), and how the library binds them would depend on
  // the number of workers.
  if (*emitKind == EmitKind::SharedLib)
    options.parallelCodegen = false;

  CompileDiagnosticPrinter printer(sourceMgr, &context,
                                   command.diagnosticFormat == 1);
  WarningPolicyHandler warningPolicy;
  installWarningPolicy(warningPolicy, &context, options.suppressWarnings,
                       options.warningsAsErrors);

  LinkOptionIds linkIds{OPT_INPUT, OPT_o, OPT_Xlinker};
  std::unique_ptr<WarmBuild> warm =
      openWarmBuild(command, *parsed, *emitKind, linkIds, sourceMgr);
  if (warm) {
    std::vector<std::string> inputs;
    if (std::optional<RCRef<Buffer>> stored = warm->find(context, inputs))
      return warningPolicy.promotedError
                 ? 1
                 : writeLinkedOutput(*emitKind, command, parsed->args, linkIds,
                                     (*stored)->getBytes(),
                                     getInputPaths(parsed->args, inputs));
    warm->record(context);
  }

  // The main pipeline runs on a worker: the thread starts while the front
  // end runs instead of after it.
  startCompileWorkers(**processContext, 1);
  OpenedSourceModule opened = openSourceModule(
      command, parsed->args, options, context, ZELK_SOURCE_LOADER_OPTION_IDS,
      makeParseSourceCallback(*processContext, sourceMgr));
  if (!opened.module)
    return opened.exitStatus;
  fitThreadCountToProgram(**processContext, *opened.module, options);
  // Those the pipeline's parallel work will use start while its key is made.
  startCompileWorkers(**processContext);

  ZADO::OffloadCompileCallbacks callbacks(
      &context, getOffloadCompileOptions(options, parsed->args, *emitKind),
      ZADO::PassManagerConfig());
  ErrorOr<std::unique_ptr<ZADO::ObjectCompiler>> compiler =
      ZADO::ObjectCompiler::create(".zelk_cache", options, /*isJIT=*/false,
                                   &context, ZADO::PassManagerConfig());
  if (compiler.isError())
    return reportCommandError(command, compiler.getMessage());
  // What the kind makes of the compiled module, redone from the input when
  // the module came from a damaged cache entry (compileThroughCache).
  BuildProducts products;
  // A build of one job runs everything in turn.
  products.deferStore = options.numThreads != 1;
  auto check = [&]() { return checkEntryPoint(*opened.module, *emitKind); };
  auto compile = [&](StoredModuleBytecode moduleBytecode) -> ErrorOrSuccess {
    return compileForEmitKind(**compiler, opened.module, *emitKind, products,
                              moduleBytecode);
  };
  ErrorOrSuccess compiled = ZADO::compileThroughCache(
      callbacks, opened.module, parsed->targetInfo, check, compile);
  if (compiled.isError())
    return reportCommandError(command, compiled.getMessage());
  // A warning that --Werror made an error stops the build before it writes.
  if (warningPolicy.promotedError)
    return 1;

  switch (*emitKind) {
  case EmitKind::LLVM:
  case EmitKind::LLVMBitcode:
    return writeEmitOutput(command, parsed->args, opened.filesRead,
                           *emitKind == EmitKind::LLVMBitcode ? ".bc" : ".ll",
                           products.emitted, "could not open .ll output file");
  case EmitKind::Asm:
    return writeEmitOutput(command, parsed->args, opened.filesRead, ".s",
                           products.emitted, "could not open .s output file");
  default:
    break;
  }
  if (warm)
    warm->addBitcodeLibraries((*compiler)->bitcodeLibraries);
  // The modules still being freed on workers are waited for after the
  // link, which does not need them gone.
  std::vector<AsyncValueRef> freeing = (*compiler)->takeDestruction();
  compiler->reset();
  opened.module = nullptr;
  int status = linkAndStore(
      *emitKind, command, *parsed, linkIds, products.archive->getBytes(),
      getInputPaths(parsed->args, opened.filesRead), warm.get(),
      products.pendingStore);
  awaitAsyncValues(freeing);
  return status;
}

void V::registerBuildCommand(CommandRegistry &registry) {
  registry.add("build", runBuildCommand);
}
