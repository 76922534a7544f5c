//===- ReplCommand.cpp - `zelk repl` --------------------------------------===//
//
// The read-evaluate-print loop lives in the installation's LLDB-based
// debugger, with the Zelk plug-in loaded; the command starts the debugger in
// its REPL mode and hands it every argument unchanged.
//
//===----------------------------------------------------------------------===//

#include "Commands.h"
#include "DebugLaunch.h"
#include "ProcessContext.h"

#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"

using namespace V;

#define ZELK_OPTIONS_INC "ReplOptions.inc"
#define ZELK_OPT_TABLE_CLASS ReplOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {
constexpr llvm::StringLiteral kManual = R"(NAME
        zelk-repl — Launches the Zelk REPL.

SYNOPSIS
        zelk repl [lldb-options]

DESCRIPTION
        Launches an interactive read-evaluate-print loop (REPL) in the
        terminal. Running `zelk` without arguments does the same.

        Any options and arguments are forwarded to the underlying lldb tool.

OPTIONS
    Common options
        --help, -h
            Displays help information.

        --help-hidden
            Displays help for hidden options.

)";

/// Put before the user's arguments: quiet progress, then the REPL in Zelk.
constexpr llvm::StringLiteral kReplArguments[] = {
    "--one-line-before-file", "settings set show-progress false",
    "--repl-language", "zelk", "--repl"};
} // namespace

static int32_t runReplCommand(CommandInvocation &invocation) {
  ReplOptTable table;
  unsigned missingIndex = 0, missingCount = 0;
  // Unknown options are the debugger's, so they are not reported.
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);
  onArgumentsParsed(invocation, args);

  ErrorOr<ContextRef> context =
      Init::createContext("zelk", Init::Options(), "repl");
  if (context.isError())
    return reportCommandError(invocation, context.getMessage());

  if (args.hasArg(OPT_help) || args.hasArg(OPT_help_hidden))
    return printManual(invocation, kManual.size(), kManual.data());

  std::vector<std::string> debuggerArguments(std::begin(kReplArguments),
                                             std::end(kReplArguments));
  for (uint64_t i = 0; i < invocation.argCount; ++i)
    debuggerArguments.push_back(invocation.args[i]);
  return launchLLDB(invocation, debuggerArguments, {}, /*dryRun=*/false);
}

void V::registerReplCommand(CommandRegistry &registry) {
  registry.add("repl", runReplCommand);
}
