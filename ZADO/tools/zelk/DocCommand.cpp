//===- DocCommand.cpp - `zelk doc` ----------------------------------------===//
//
// Validates the options and the input and hands them to the documentation
// generator. The document is produced in memory; the output file is opened
// only once it exists, so a failed run neither truncates nor leaves a file,
// and an output path that names the input is refused before anything runs.
//
//===----------------------------------------------------------------------===//

#include "CommandManual.h"
#include "Commands.h"
#include "ProcessContext.h"

#include "ZADO/docgen/DocGen.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/cli/SourceFile.h"
#include "ZADO/support/host/OutputFiles.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/Support/raw_ostream.h"

#include <filesystem>
#include <optional>

using namespace V;

#define ZELK_OPTIONS_INC "DocOptions.inc"
#define ZELK_OPT_TABLE_CLASS DocOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

constexpr llvm::StringLiteral kName =
    "zelk-doc — Compiles docstrings from a Zelk file.";
constexpr llvm::StringLiteral kSynopsis = "zelk doc [options] <path>";

constexpr llvm::StringLiteral kDescription[] = {
    "This is an early version of a documentation tool that generates an API "
    "reference from Zelk code comments. It writes one structured JSON output "
    "of all the doc strings it finds; it does not generate HTML, and the "
    "format of the output may change.",
    "The input may be a single Zelk file or a directory. For a directory, "
    "the tool writes one JSON output for all the modules it finds under it, "
    "recursively.",
};

constexpr llvm::StringLiteral kGroupOrder[] = {
    "Output options",
    "Compilation options",
    "Validation options",
    "Compilation diagnostic options",
    "Common options",
};

/// The manual lists the warning switches before the deprecated one, and
/// the help switches after the format.
constexpr llvm::StringLiteral kOptionOrder[] = {
    "--raz-notes-per-diagnostic", "-strip-file-prefix", "--Werror",
    "--Wno-error", "--validate-doc-strings", "--diagnostic-format",
    "--help", "--help-hidden",
};

/// The notes limit: a decimal number that fits in 32 bits, else 10.
int32_t readNotesLimit(const llvm::opt::ArgList &args) {
  int32_t value;
  if (args.hasArg(OPT_raz_notes_per_diagnostic) &&
      !args.getLastArgValue(OPT_raz_notes_per_diagnostic)
           .getAsInteger(10, value))
    return value;
  return 10;
}

/// Whether \p output names the file or directory \p input.
bool namesInput(llvm::StringRef output, const std::filesystem::path &input) {
  std::error_code error;
  std::filesystem::path path(output.str());
  if (std::filesystem::equivalent(path, input, error))
    return true;
  return std::filesystem::absolute(path, error).lexically_normal() ==
         input.lexically_normal();
}

/// A relative source file that is not in the working directory but under
/// an include directory (the first that has it), as an absolute path; none
/// otherwise. Resolving it here lets the output check see the file that
/// will be read.
std::optional<std::filesystem::path>
findUnderIncludePaths(llvm::StringRef name, const std::filesystem::path &resolved,
                      llvm::ArrayRef<std::string> includePaths) {
  std::filesystem::path given(name.str());
  std::error_code error;
  if (given.is_absolute() || given.extension() != ".zelk" ||
      std::filesystem::exists(resolved, error))
    return std::nullopt;
  for (const std::string &dir : includePaths) {
    std::filesystem::path candidate = std::filesystem::path(dir) / given;
    if (std::filesystem::is_regular_file(candidate, error))
      return std::filesystem::absolute(candidate, error).lexically_normal();
  }
  return std::nullopt;
}

} // namespace

static int32_t runDocCommand(CommandInvocation &invocation) {
  DocOptTable table;
  CommandInvocation command = invocation;
  std::optional<llvm::opt::InputArgList> parsedArgs =
      parseArgumentsOrReport(table, command);
  if (!parsedArgs)
    return 1;
  llvm::opt::InputArgList &args = *parsedArgs;
  if (args.hasArg(OPT_help) || args.hasArg(OPT_help_hidden))
    return printCommandManual(command, table, kName, kSynopsis, kDescription,
                              kGroupOrder,
                              /*includeHidden=*/!args.hasArg(OPT_help),
                              kOptionOrder);

  if (int status = parseDiagnosticOptions(command, args, OPT_diagnostic_format,
                                          /*disableWarningsId=*/0, OPT_Werror,
                                          OPT_Wno_error))
    return status;
  if (args.hasArg(OPT_validate_doc_strings) && !args.hasArg(OPT_Werror) &&
      !args.hasArg(OPT_Wno_error)) {
    reportCommandWarning(
        command, "--validate-doc-strings is deprecated, use -Werror instead");
    command.warningsAsErrors = true;
  }
  if (reportUnrecognizedArguments(command, args, OPT_UNKNOWN))
    return 1;

  std::vector<std::string> inputs = args.getAllArgValues(OPT_INPUT);
  if (inputs.empty())
    return reportCommandError(command, "no input file provided");
  if (inputs.size() > 1)
    return reportCommandError(command, "too many input files, cannot process "
                                      "both '" +
                                          inputs[0] + "' and '" + inputs[1] +
                                          "'");

  ErrorOr<ContextRef> context =
      Init::createContext("zelk", Init::Options(), "doc");
  if (context.isError())
    return reportCommandError(command, context.getMessage());

  ErrorOr<std::filesystem::path> input = resolveSourcePath(inputs.front());
  if (input.isError())
    return reportCommandError(command, input.getMessage());
  std::vector<std::string> includePaths = args.getAllArgValues(OPT_I);
  if (std::optional<std::filesystem::path> included =
          findUnderIncludePaths(inputs.front(), *input, includePaths))
    *input = std::move(*included);

  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  mlir::MLIRContext mlirContext(registry,
                                mlir::MLIRContext::Threading::DISABLED);
  // Messages about the sources, never the operations they were made on.
  mlirContext.printOpOnDiagnostic(false);

  std::string outputPath = args.getLastArgValue(OPT_o, "-").str();
  if (outputPath != "-" && namesInput(outputPath, *input))
    return reportCommandError(command, "cannot open output file '" +
                                           outputPath +
                                           "': it is the input");

  ZADO::docgen::DocOptions options;
  options.diagnoseMissingDocStrings =
      args.hasArg(OPT_diagnose_missing_doc_strings);
  options.warningsAsErrors = command.warningsAsErrors;
  options.razNotesPerDiagnostic = readNotesLimit(args);
  options.stripFilePrefix = args.getLastArgValue(OPT_strip_file_prefix).str();
  options.docsBasePath = args.getLastArgValue(OPT_docs_base_path).str();
  options.includePaths = std::move(includePaths);
  options.diagnosticFormat = command.diagnosticFormat;

  std::string document;
  llvm::raw_string_ostream stream(document);
  // The input and every file read for it (the sources of a package, the
  // packages it imports): the document never replaces one of them.
  std::vector<std::string> filesRead{input->string()};
  if (!ZADO::docgen::emitDocJSON(*input, mlirContext, options, stream,
                                 &filesRead))
    return reportCommandError(command, "could not generate documentation");

  std::optional<OutputError> error =
      writeOutputFile(outputPath, document, filesRead);
  if (!error)
    return 0;
  if (error->kind == OutputError::Open)
    return reportCommandError(command, "cannot open output file '" +
                                           outputPath + "': " + error->message);
  return reportCommandError(command, error->message);
}

void V::registerDocCommand(CommandRegistry &registry) {
  registry.add("doc", runDocCommand);
}
