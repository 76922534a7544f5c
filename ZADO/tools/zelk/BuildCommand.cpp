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

#include "CommandManual.h"
#include "Commands.h"
#include "LinkStep.h"
#include "SharedOptions.h"
#include "SourceModuleLoader.h"
#include "TargetListing.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/diagnostics/WarningPolicy.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ToolOutputFile.h"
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

/// The output of an `llvm`, `llvm-bitcode` or `asm` build ("-" is standard
/// output); it is removed again unless it is kept. Null after reporting why
/// it could not be opened.
std::unique_ptr<llvm::ToolOutputFile>
openEmitOutputFile(const CommandInvocation &invocation,
                   const llvm::opt::ArgList &args, llvm::StringRef extension,
                   llvm::sys::fs::OpenFlags flags) {
  if (!args.hasArg(OPT_INPUT)) {
    reportCommandError(invocation, "no input file provided");
    return nullptr;
  }
  std::error_code ec;
  auto file = std::make_unique<llvm::ToolOutputFile>(
      getEmitOutputPath(args, extension), ec, flags);
  if (ec) {
    reportCommandError(invocation, "could not open output file: " + ec.message());
    return nullptr;
  }
  return file;
}

/// Lowers \p module to LLVM IR and writes it as text or bitcode; the status.
int writeLLVMOutput(const CommandInvocation &invocation,
                    const llvm::opt::ArgList &args, ZADO::ObjectCompiler &compiler,
                    mlir::ModuleOp module, bool bitcode,
                    const WarningPolicyHandler &warningPolicy) {
  llvm::LLVMContext llvmContext;
  ErrorOr<std::unique_ptr<llvm::Module>> lowered =
      ZADO::runLowerToLLVMPipeline(compiler, llvmContext, module);
  if (lowered.isError())
    return reportCommandError(invocation, "could not lower funcs to LLVM: " +
                                              lowered.getMessage());
  // A warning that --Werror made an error stops the build before it writes.
  if (warningPolicy.promotedError)
    return 1;
  std::unique_ptr<llvm::ToolOutputFile> output = openEmitOutputFile(
      invocation, args, bitcode ? ".bc" : ".ll",
      bitcode ? llvm::sys::fs::OF_None : llvm::sys::fs::OF_Text);
  if (!output)
    return reportCommandError(invocation, "could not open .ll output file");
  if (bitcode)
    (void)ZADO::writeModuleBitcode(**lowered, output->os());
  else
    (*lowered)->print(output->os(), nullptr);
  output->keep();
  return 0;
}

/// Writes the target assembly of \p module; the status.
int writeAssemblyOutput(const CommandInvocation &invocation,
                        const llvm::opt::ArgList &args,
                        ZADO::ObjectCompiler &compiler,
                        mlir::OwningOpRef<mlir::ModuleOp> module,
                        const WarningPolicyHandler &warningPolicy) {
  if (warningPolicy.promotedError)
    return 1;
  std::unique_ptr<llvm::ToolOutputFile> output =
      openEmitOutputFile(invocation, args, ".s", llvm::sys::fs::OF_Text);
  if (!output)
    return reportCommandError(invocation, "could not open .s output file");
  ErrorOrSuccess emitted =
      ZADO::emitModuleAssembly(compiler, std::move(module), output->os());
  if (emitted.isError())
    return reportCommandError(invocation, "could not emit assembly");
  // Warnings of code generation count as well; the file then goes.
  if (warningPolicy.promotedError)
    return 1;
  output->keep();
  return 0;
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

  mlir::SourceMgrDiagnosticHandler printer(sourceMgr, &context,
                                           llvm::errs());
  WarningPolicyHandler warningPolicy;
  installWarningPolicy(warningPolicy, &context, options.suppressWarnings,
                       options.warningsAsErrors);

  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> module = loadSourceModule(
      parsed->args, options, context, ZELK_SOURCE_LOADER_OPTION_IDS,
      makeParseSourceCallback(*processContext, sourceMgr));
  if (module.isError())
    return reportCommandError(command, module.getMessage());
  if (!*module)
    return 0;

  // Offload kernels of `asm` and `llvm` builds write their sidecar files
  // beside the output.
  CompilationOptions compileOptions = options;
  if (*emitKind == EmitKind::Asm || *emitKind == EmitKind::LLVM) {
    std::string stem =
        getEmitOutputPath(parsed->args, *emitKind == EmitKind::LLVM ? ".ll" : ".s");
    compileOptions.sidecarStem =
        stem.substr(0, stem.size() - llvm::sys::path::extension(stem).size());
    compileOptions.sidecarIsLLVM = *emitKind == EmitKind::LLVM;
  }
  ZADO::OffloadCompileCallbacks callbacks(&context, std::move(compileOptions),
                                          ZADO::PassManagerConfig());
  ErrorOr<std::unique_ptr<ZADO::ObjectCompiler>> compiler =
      ZADO::ObjectCompiler::create(".zelk_cache", options, /*isJIT=*/false,
                                   &context, ZADO::PassManagerConfig());
  if (compiler.isError())
    return reportCommandError(command, compiler.getMessage());
  ErrorOrSuccess compiled =
      ZADO::setUpParallelCompilation(callbacks, **module, parsed->targetInfo);
  if (compiled.isError())
    return reportCommandError(command, compiled.getMessage());
  (*compiler)->setBitcodeLibrariesFromModule(**module);

  bool hasMain = mlir::SymbolTable::lookupSymbolIn(**module, "main");
  switch (*emitKind) {
  case EmitKind::Exe:
    if (!hasMain)
      return reportCommandError(command,
                                "module does not contain a 'main' function");
    break;
  case EmitKind::SharedLib:
    if (hasMain)
      return reportCommandError(
          command, "shared library should not contain a 'main' function");
    break;
  case EmitKind::Object:
    break;
  case EmitKind::LLVM:
  case EmitKind::LLVMBitcode:
    return writeLLVMOutput(command, parsed->args, **compiler, **module,
                           *emitKind == EmitKind::LLVMBitcode, warningPolicy);
  case EmitKind::Asm:
    return writeAssemblyOutput(command, parsed->args, **compiler,
                               std::move(*module), warningPolicy);
  }

  ErrorOr<RCRef<Buffer>> archive =
      ZADO::emitArchive(**compiler, *module, /*emitAssembly=*/false);
  if (archive.isError())
    return reportCommandError(command,
                              "failed to produce an archive for the module: " +
                                  archive.getMessage());
  compiler->reset();
  *module = nullptr;
  if (warningPolicy.promotedError)
    return 1;
  LinkOptionIds linkIds{OPT_INPUT, OPT_o, OPT_Xlinker};
  return linkOutput(*emitKind, command, parsed->args, linkIds, options,
                    (*archive)->getBytes());
}

void V::registerBuildCommand(CommandRegistry &registry) {
  registry.add("build", runBuildCommand);
}
