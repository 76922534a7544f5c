//===- PrecompileCommand.cpp - `zelk precompile` --------------------------===//
//
// Compiles a package directory far enough to check it and writes it, as
// front-end IR that is not elaborated yet, into one precompiled file that
// other programs import instead of the sources. The package is copied into a
// fresh module before the checks run, because the checks rewrite the module
// they check.
//
//===----------------------------------------------------------------------===//

#include "CommandManual.h"
#include "Commands.h"
#include "CompileDiagnosticPrinter.h"
#include "SharedOptions.h"
#include "SourceModuleLoader.h"

#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/packages/PackageFiles.h"
#include "ZADO/support/packages/PrecompiledFile.h"
#include "ZADO/support/ir/TargetDescription.h"
#include "ZADO/support/diagnostics/WarningPolicy.h"
#include "ZADO/support/host/OutputFiles.h"
#include "ZADO/support/host/Process.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/xxhash.h"

#include <filesystem>
#include <variant>
#include <vector>

using namespace V;
namespace LIT = V::ZADO::LIT;

#define ZELK_OPTIONS_INC "PrecompileOptions.inc"
#define ZELK_OPT_TABLE_CLASS PrecompileOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

constexpr llvm::StringLiteral kName =
    "zelk-precompile — Precompiles a Zelk package.";
constexpr llvm::StringLiteral kSynopsis =
    "zelk precompile [options] <path>";

constexpr llvm::StringLiteral kDescription[] = {
    "Compiles a directory of Zelk source files into a binary package that "
    "can be shared and imported like the sources, and that makes building "
    "the programs that import it faster. A package is tied to the compiler "
    "version that produced it: loading it with another version is an error. "
    "It is nevertheless portable across systems, because it holds only code "
    "that is not elaborated yet; the code becomes specific to an "
    "architecture when a program that imports it is compiled with `zelk "
    "build`.",
    "To make a package, add an `__init__.zelk` file to the directory, pass "
    "the directory to this command and name the output with `-o`.",
    "Read more about modules and packages in the Zelk manual's section on "
    "modules and packages.",
};

constexpr llvm::StringLiteral kGroupOrder[] = {
    "Output options",
    "Compilation options",
    "Compilation diagnostic options",
    "Common options",
};

/// What the body fills and hands to the parse callback and to the copy.
struct PrecompileSettings {
  std::string packageName;
  std::string inputPath;
  std::string outputPath;
  CompilationOptions options;
};

/// The last component of the package path as written. Trailing separators
/// do not count: "lib/mypkg/" names the package "mypkg" as "lib/mypkg" does.
std::string getPackageDirectoryName(llvm::StringRef input) {
  llvm::StringRef trimmed = input;
  while (trimmed.size() > 1 && llvm::sys::path::is_separator(trimmed.back()))
    trimmed = trimmed.drop_back();
  std::string name = llvm::sys::path::filename(trimmed).str();
  if (name == ".") {
    llvm::SmallString<256> cwd;
    if (!llvm::sys::fs::current_path(cwd))
      name = llvm::sys::path::filename(cwd).str();
  }
  return name;
}

/// Fills the output path and the package name from `-o` and the input; an
/// error message when the output cannot be used.
ErrorOrSuccess chooseOutput(PrecompileSettings &settings,
                            const llvm::opt::ArgList &args) {
  std::string directoryName = getPackageDirectoryName(settings.inputPath);
  if (!args.hasArg(OPT_o)) {
    settings.outputPath = directoryName + ".zelkc";
    settings.packageName = directoryName;
    return ErrorOrSuccess::success();
  }
  std::string path = args.getLastArgValue(OPT_o).str();
  if (path == "-") {
    settings.outputPath = path;
    settings.packageName = directoryName;
    return ErrorOrSuccess::success();
  }

  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  if (ec)
    return ErrorOrSuccess("could not determine if output path '" + path +
                          "' exists: " + ec.message());
  settings.outputPath = path;
  if (exists) {
    bool isDirectory = std::filesystem::is_directory(path, ec);
    if (ec)
      return ErrorOrSuccess("could not determine if output path '" + path +
                            "' is a directory: " + ec.message());
    if (isDirectory) {
      llvm::SmallString<256> joined(path);
      llvm::sys::path::append(joined, directoryName + ".zelkc");
      settings.outputPath = std::string(joined);
    }
  }
  llvm::StringRef extension = llvm::sys::path::extension(settings.outputPath);
  if (extension == ".zelkpkg")
    llvm::errs() << "warning: creating '.zelkpkg' file extensions is "
                    "deprecated; switch to '.zelkc'\n";
  else if (extension != ".zelkc")
    return ErrorOrSuccess("output path must have a '.zelkc' extension");
  settings.packageName = llvm::sys::path::stem(settings.outputPath).str();
  return ErrorOrSuccess::success();
}

//===----------------------------------------------------------------------===//
// The copy of the package
//===----------------------------------------------------------------------===//

/// An operation to copy, or the insertion point to return to once the body
/// of an entered operation has been copied.
using CopyEntry = std::variant<mlir::Operation *, mlir::OpBuilder::InsertPoint>;

/// Copies the root package's declaration tree (without the imports that the
/// front end placed in packages) and the module's top-level functions and
/// closure traits into \p target.
void copyPackage(mlir::ModuleOp source, LIT::PackageOp root,
                 mlir::ModuleOp target) {
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(target.getBody());
  mlir::IRMapping mapping;
  llvm::SmallVector<CopyEntry> stack;

  auto pushBody = [&](mlir::Operation *op) {
    mlir::Block &body = op->getRegion(0).front();
    for (mlir::Operation &nested : llvm::reverse(body))
      stack.push_back(&nested);
  };
  auto enter = [&](mlir::Operation *op) {
    stack.push_back(builder.saveInsertionPoint());
    mlir::Operation *clone = builder.insert(op->cloneWithoutRegions(mapping));
    builder.setInsertionPointToEnd(&clone->getRegion(0).emplaceBlock());
    pushBody(op);
  };

  for (auto fn : source.getBody()->getOps<LIT::FnOp>())
    stack.push_back(fn);
  for (auto trait : source.getBody()->getOps<LIT::TraitDeclOp>())
    if (trait.getClosureSignatureAttr())
      stack.push_back(trait);
  enter(root);

  while (!stack.empty()) {
    CopyEntry entry = stack.pop_back_val();
    if (auto *point = std::get_if<mlir::OpBuilder::InsertPoint>(&entry)) {
      builder.restoreInsertionPoint(*point);
      continue;
    }
    mlir::Operation *op = std::get<mlir::Operation *>(entry);
    if (llvm::isa<LIT::PackageOp, LIT::FileModuleOp, LIT::StructDeclOp>(op)) {
      enter(op);
      continue;
    }
    if (llvm::isa<LIT::ImportOp, LIT::UnresolvedImportOp>(op) &&
        llvm::isa_and_nonnull<LIT::PackageOp>(op->getParentOp()))
      continue;
    builder.clone(*op, mapping);
  }
}

/// A dense resource holding a copy of \p bytes, named after their digest.
mlir::DenseResourceElementsAttr makeBitcodeResource(mlir::MLIRContext *context,
                                                    llvm::StringRef bytes) {
  auto type = mlir::RankedTensorType::get(
      {static_cast<int64_t>(bytes.size())}, mlir::IntegerType::get(context, 8));
  std::string name =
      "llvm_bitcode_" +
      llvm::utohexstr(llvm::xxh3_64bits(bytes), /*LowerCase=*/true, 16);
  mlir::AsmResourceBlob blob = mlir::HeapAsmResourceBlob::allocateAndCopyWithAlign(
      llvm::ArrayRef<char>(bytes.data(), bytes.size()), /*align=*/8);
  return mlir::DenseResourceElementsAttr::get(type, name, std::move(blob));
}

} // namespace

/// The package as the precompiled file holds it: its link dependencies and
/// bitcode libraries attached, documentation locations dropped, the name
/// imports of the modules an importer may leave unread listed, and the
/// front-end checks passed on the parsed module.
static ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
buildPrecompiledModule(const PrecompileSettings &settings, mlir::ModuleOp parsed,
                       LIT::PackageOp root) {
  mlir::MLIRContext *context = parsed.getContext();
  llvm::SmallVector<mlir::FlatSymbolRefAttr> dependencies;
  for (auto package : parsed.getBody()->getOps<LIT::PackageOp>())
    if (package != root)
      dependencies.push_back(
          mlir::FlatSymbolRefAttr::get(package.getSymNameAttr()));
  if (!dependencies.empty())
    root.setDependenciesAttr(
        ZADO::LinkDependencyArrayAttr::get(context, dependencies));

  mlir::OwningOpRef<mlir::ModuleOp> copy = mlir::ModuleOp::create(root.getLoc());
  copyPackage(parsed, root, *copy);
  auto copiedRoot = llvm::cast<LIT::PackageOp>(copy->getBody()->front());

  copiedRoot->walk([&](LIT::ASTDeclInterface decl) {
    LIT::DocStringAttr doc = decl.getDocStringAttr();
    if (doc && doc.getLocation())
      decl.setDocStringAttr(
          LIT::DocStringAttr::get(context, doc.getString(), {}));
  });
  ZADO::noteUnreadNameImports(copiedRoot);

  if (!settings.options.bitcodeLibs.empty()) {
    llvm::SmallVector<mlir::DenseResourceElementsAttr> resources;
    for (const std::string &path : settings.options.bitcodeLibs) {
      llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
          llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                      /*RequiresNullTerminator=*/false);
      if (!file)
        return ErrorOrSuccess("failed to load bitcode library: " + path);
      resources.push_back(makeBitcodeResource(context, (*file)->getBuffer()));
    }
    copiedRoot.setExternLLVMBitcodeModulesAttr(
        LIT::DenseResourceElementsArrayAttr::get(context, resources));
  }

  ZADO::OffloadCompileCallbacks callbacks(context, CompilationOptions(settings.options),
                                         ZADO::PassManagerConfig());
  if (!ZADO::ZADOCompiler::runCheckLITPipeline(callbacks, parsed))
    return ErrorOrSuccess::staticError("errors occurred during compilation");
  return std::move(copy);
}

static int32_t runPrecompileCommand(CommandInvocation &invocation) {
  PrecompileOptTable table;
  CommandInvocation command = invocation;
  std::optional<llvm::opt::InputArgList> parsedArgs =
      parseArgumentsOrReport(table, command);
  if (!parsedArgs)
    return 1;
  llvm::opt::InputArgList &args = *parsedArgs;
  if (args.hasArg(OPT_help) || args.hasArg(OPT_help_hidden))
    return printCommandManual(command, table, kName, kSynopsis, kDescription,
                              kGroupOrder,
                              /*includeHidden=*/!args.hasArg(OPT_help));

  if (int status = parseDiagnosticOptions(command, args, OPT_diagnostic_format,
                                          OPT_disable_warnings, OPT_Werror,
                                          OPT_Wno_error))
    return status;
  if (reportUnrecognizedArguments(command, args, OPT_UNKNOWN))
    return 1;
  llvm::SourceMgr sourceMgr;
  installDiagnosticHandler(sourceMgr, command.diagnosticFormat);

  PrecompileSettings settings{
      {}, {}, {}, CompilationOptions::getHostDefaults(getHostCPUFeatureString())};
  // Threading stays off until the process context installs the CPU
  // device's pool: the context is used from its workers.
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);

  std::vector<std::string> inputs = args.getAllArgValues(OPT_INPUT);
  if (inputs.empty())
    return reportCommandError(command, "no input directory provided");
  if (inputs.size() > 1)
    return reportCommandError(command, "too many inputs, expected exactly one");
  settings.inputPath = inputs.front();
  if (!isPackageDirectory(settings.inputPath))
    return reportCommandError(command, "'" + settings.inputPath +
                                           "' does not correspond to a Zelk "
                                           "package");
  ErrorOrSuccess output = chooseOutput(settings, args);
  if (output.isError())
    return reportCommandError(command, output.getMessage());

  SharedOptionIds ids;
  ids.include = OPT_I;
  ids.ignoreIncompatiblePrecompiledFileErrors =
      OPT_ignore_incompatible_precompiled_file_errors;
  ErrorOrSuccess read = readCompileOptions(command, args, settings.options,
                                           sourceMgr, context, ids);
  if (read.isError())
    return reportCommandError(command, read.getMessage());
  // Packages are checked, never optimised, and keep everything a debugger
  // of an importing program may want.
  settings.options.optimizationLevel = 0;
  settings.options.debugLevel = DebugLevel::Full;

  // Before the context starts the workers that the compilation runs on.
  shareAllocatorHeaps();
  ErrorOr<ContextRef> processContext =
      createCompileContext("precompile", settings.options, context);
  if (processContext.isError())
    return reportCommandError(command, processContext.getMessage());

  CompileDiagnosticPrinter printer(sourceMgr, &context,
                                   command.diagnosticFormat == 1);
  if (args.hasArg(OPT_bitcode_libs)) {
    settings.options.bitcodeLibs.clear();
    for (const std::string &library : args.getAllArgValues(OPT_bitcode_libs))
      settings.options.bitcodeLibs.push_back(library);
  }
  WarningPolicyHandler warningPolicy;
  installWarningPolicy(warningPolicy, &context,
                       settings.options.suppressWarnings,
                       settings.options.warningsAsErrors);

  SourceLoaderOptionIds loaderIds;
  loaderIds.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;
  loaderIds.razNotesPerDiagnostic = OPT_raz_notes_per_diagnostic;
  loaderIds.stripFilePrefix = OPT_strip_file_prefix;
  loaderIds.disableBuiltins = OPT_disable_builtins;
  loaderIds.searchPaths = OPT_zelk_search_paths;
  loaderIds.experimentalFixit = OPT_experimental_fixit;
  loaderIds.experimentalExportFixit = OPT_experimental_export_fixit;
  ContextRef parseContext = *processContext;
  mlir::Operation *rootPackage = nullptr;
  // The package's sources and the packages it imports: the output never
  // replaces one of them.
  OpenedSourceModule opened = openSourceModule(
      command, args, settings.options, context, loaderIds,
      [&](const ZADO::ParseRequest &request, mlir::TimingScope &)
          -> mlir::OwningOpRef<mlir::ModuleOp> {
        ContextRef reference = parseContext;
        auto parsed = ZADO::parseSourcePackage(*reference, settings.inputPath,
                                               settings.packageName, sourceMgr,
                                               request);
        rootPackage = parsed.second;
        return std::move(parsed.first);
      });
  if (!opened.module)
    return opened.exitStatus;

  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> precompiled =
      buildPrecompiledModule(settings, *opened.module,
                             llvm::cast<LIT::PackageOp>(rootPackage));
  if (precompiled.isError())
    return reportCommandError(command, precompiled.getMessage());
  // Only IR that verifies is written: an importer of the installation's own
  // standard library, which this command writes, does not verify it again.
  // The verifier reports why through the printer.
  if (mlir::failed(mlir::verify(**precompiled)))
    return reportCommandError(command,
                              "the precompiled package does not verify");
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  if (mlir::failed(writePrecompiledPackage(**precompiled, os)))
    return reportCommandError(command,
                              "failed to write package bytecode to a file");
  if (std::optional<OutputError> error =
          writeOutputFile(settings.outputPath, bytes, opened.filesRead)) {
    if (error->kind == OutputError::Open)
      return reportCommandError(command, "cannot open output file '" +
                                             settings.outputPath +
                                             "': " + error->message);
    return reportCommandError(command, error->message);
  }
  onArgumentsParsed(command, args);
  return warningPolicy.promotedError ? 1 : 0;
}

void V::registerPrecompileCommand(CommandRegistry &registry) {
  registry.add("precompile", runPrecompileCommand);
  registry.add("package", runPrecompileCommand, "precompile",
               /*deprecated=*/true);
}
