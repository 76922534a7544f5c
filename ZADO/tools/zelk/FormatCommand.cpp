//===- FormatCommand.cpp - `zelk format` ----------------------------------===//
//
// Formats Zelk sources by running the installation's external formatter,
// zelkfmt, in the foreground; its exit status is the command's.
//
//===----------------------------------------------------------------------===//

#include "CommandManual.h"
#include "Commands.h"
#include "ProcessContext.h"

#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/InstallConfig.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Program.h"

#include <filesystem>

using namespace V;

#define ZELK_OPTIONS_INC "FormatOptions.inc"
// Both macros must be defined before OptTable.inc is included, because that file reads them. The
// class named here is the table runFormatCommand parses with.
#define ZELK_OPT_TABLE_CLASS FormatOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

// Printed verbatim for --help, so the spacing and line breaks inside the literal are part of the
// output.
constexpr llvm::StringLiteral kShortManual = R"(NAME
        zelk-format — Formats Zelk source files.

SYNOPSIS
        zelk format [options] <sources...>

DESCRIPTION
        Formats the given set of Zelk sources using a Zelk-specific lint tool.

OPTIONS
    Format options
        --line-length <INTEGER>, -l <INTEGER>
            Sets the raz character line length. Default is 80.

    Diagnostic options
        --quiet, -q
            Disables non-error messages.

    Common options
        --help, -h
            Displays help information.

        --help-hidden
            Displays help for hidden options.

)";

// Printed for --help-hidden. It repeats the short manual and adds --print-cache-dir and the
// `--line-length=` spelling, so a change to a shared option has to be made in both texts.
constexpr llvm::StringLiteral kLongManual = R"(NAME
        zelk-format — Formats Zelk source files.

SYNOPSIS
        zelk format [options] <sources...>

DESCRIPTION
        Formats the given set of Zelk sources using a Zelk-specific lint tool.

OPTIONS
    Format options
        --line-length <INTEGER>, --line-length=, -l <INTEGER>
            Sets the raz character line length. Default is 80.

    Diagnostic options
        --quiet, -q
            Disables non-error messages.

        --print-cache-dir
            Print the cache directory path and exit.

    Common options
        --help, -h
            Displays help information.

        --help-hidden
            Displays help for hidden options.

)";
} // namespace

/// The configured formatter, when it is an executable regular file; PATH is
/// deliberately not searched.
static int findFormatter(const CommandInvocation &invocation,
                         std::string &path) {
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return reportCommandError(invocation, "failed to parse 'vantrel.cfg': " +
                                              config.getMessage());
  std::string candidate = config->getFormatterPath();
  // An empty or stale configured path fails this test as well. `path` is written only on success,
  // so callers must check for a nonzero status before using it.
  if (llvm::sys::fs::is_regular_file(candidate) &&
      llvm::sys::fs::can_execute(candidate)) {
    path = std::move(candidate);
    return 0;
  }
  return reportCommandError(
      invocation,
      "unable to resolve Zelk formatter in PATH, try installing `zelk`.");
}

// The first argument is both the program to start and its argv[0], so `arguments` must not be
// empty.
static int runFormatter(const CommandInvocation &invocation,
                        llvm::ArrayRef<llvm::StringRef> arguments) {
  // LLVM's convention: -1 when the program could not be started, -2 when it
  // ended abnormally. Either way the formatter said nothing itself.
  std::string reason;
  // The child inherits this process's environment and standard streams, which is how an input of
  // '-' reaches the formatter's standard input. A wait of 0 seconds means no time limit.
  int status = llvm::sys::ExecuteAndWait(
      arguments.front(), arguments, /*Env=*/std::nullopt, /*Redirects=*/{},
      /*SecondsToWait=*/0, /*MemoryLimit=*/0, &reason);
  if (status == -1)
    reportCommandError(invocation, "the Zelk formatter '" + arguments.front() +
                                       "' could not be started: " + reason);
  else if (status == -2)
    reportCommandError(invocation, "the Zelk formatter '" + arguments.front() +
                                       "' ended abnormally: " + reason);
  return status;
}

/// A decimal integer, optionally negative, that fits in 32 bits.
static bool isInt32Text(llvm::StringRef text) {
  int32_t value;
  // The empty check guards back() and front(). getAsInteger returns true on failure, and parsing
  // into an int32_t supplies the range check: "-80" passes, while "-", "8x" and "2147483648" do
  // not.
  return !text.empty() && (llvm::isDigit(text.back())) &&
         !text.getAsInteger(10, value) &&
         llvm::all_of(text.drop_front(text.front() == '-' ? 1 : 0),
                      llvm::isDigit);
}

static int32_t runFormatCommand(CommandInvocation &invocation) {
  FormatOptTable table;
  std::optional<llvm::opt::InputArgList> parsedArgs =
      parseArgumentsOrReport(table, invocation);
  if (!parsedArgs)
    return 1;
  llvm::opt::InputArgList &args = *parsedArgs;
  onArgumentsParsed(invocation, args);

  // Help is handled before unrecognized arguments are reported and before any input or
  // configuration is needed. --help wins when both help options are given.
  if (args.hasArg(OPT_help))
    return printManual(invocation, kShortManual.size(), kShortManual.data());
  if (args.hasArg(OPT_help_hidden))
    return printManual(invocation, kLongManual.size(), kLongManual.data());
  if (reportUnrecognizedArguments(invocation, args, OPT_UNKNOWN))
    return 1;

  std::string formatter;
  // Handled ahead of the input checks, so it works without sources; any that are given are
  // ignored.
  if (args.hasArg(OPT_print_cache_dir)) {
    if (int status = findFormatter(invocation, formatter))
      return status;
    return runFormatter(invocation, {formatter, "--print-cache-dir"});
  }

  std::vector<std::string> inputs = args.getAllArgValues(OPT_INPUT);
  if (inputs.empty())
    return reportCommandError(invocation, "no inputs provided");

  ErrorOr<ContextRef> context =
      Init::createContext("zelk", Init::Options(), "format");
  if (context.isError())
    return reportCommandError(invocation, context.getMessage());

  // Every input is checked before the formatter starts, so one bad path ends the command with
  // nothing formatted.
  for (const std::string &input : inputs) {
    if (input == "-") {
      // With `a.zelk -` the first input passes, then '-' is refused because there are two inputs.
      if (inputs.size() > 1)
        return reportCommandError(invocation,
                                  "cannot mix '-' with other inputs");
      break;
    }
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(input, error);
    // Tested before the general error check, since a missing path can also set `error` and would
    // then get only the system's message.
    if (status.type() == std::filesystem::file_type::not_found)
      return reportCommandError(invocation,
                                "input '" + input + "' does not exist");
    // A directory is accepted whatever its name and handed to the formatter as it is.
    if (status.type() == std::filesystem::file_type::directory)
      continue;
    if (error)
      return reportCommandError(invocation, error.message());
    // The comparison is case-sensitive and uses the last extension: "a.zelk.bak" is rejected, and
    // so is a file named just ".zelk", whose extension is empty.
    if (std::filesystem::path(input).extension() != ".zelk")
      return reportCommandError(invocation,
                                "invalid input '" + input +
                                    "', expected a source .zelk file, or a "
                                    "directory");
  }

  // The last occurrence wins. Empty text counts as the option not being given.
  std::string lineLength = args.getLastArgValue(OPT_line_length).str();
  if (!lineLength.empty() && !isInt32Text(lineLength))
    return reportCommandError(invocation,
                              "expected integer value for --line-length, but "
                              "got '" + lineLength + "'");
  bool quiet = args.hasArg(OPT_quiet);

  if (int status = findFormatter(invocation, formatter))
    return status;

  // The command holds references into `formatter`, `lineLength` and `inputs`, so none of them may
  // change before runFormatter returns. For `-q -l 100 a.zelk` the arguments after the program are
  // --fast --preview --line-length 100 -t zelk -q a.zelk.
  std::vector<llvm::StringRef> command{formatter, "--fast", "--preview"};
  // Without the option no length is passed, which leaves the default to the formatter.
  if (!lineLength.empty())
    command.insert(command.end(), {"--line-length", lineLength});
  command.insert(command.end(), {"-t", "zelk"});
  if (quiet)
    command.push_back("-q");
  command.insert(command.end(), inputs.begin(), inputs.end());
  return runFormatter(invocation, command);
}

void V::registerFormatCommand(CommandRegistry &registry) {
  registry.add("format", runFormatCommand);
}
