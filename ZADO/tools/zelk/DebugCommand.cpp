//===- DebugCommand.cpp - `zelk debug` ------------------------------------===//
//
// Starts a debug session in one of four modes: build and debug a Zelk file
// (through `zelk run`), debug a program, attach to a process, or start the
// bare debugger. The session runs in LLDB or cuda-gdb in this terminal, or
// in an editor window reached over its RPC channel. The command checks the
// options, builds the debuggee's command line and hands over to a launcher.
//
//===----------------------------------------------------------------------===//

#include "CommandManual.h"
#include "Commands.h"
#include "DebugLaunch.h"
#include "DebugRPC.h"
#include "ProcessContext.h"

#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/InstallConfig.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"

#include <filesystem>

using namespace V;

#define ZELK_OPTIONS_INC "DebugOptions.inc"
#define ZELK_OPT_TABLE_CLASS DebugOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

constexpr llvm::StringRef kDescription[] = {
    "Launches a debug session in one of four modes:",
    "1. Build and debug a Zelk file:\n"
    "        zelk debug [options] <file.zelk> [runtime args]\n"
    "    The file is built with `-O0` and `--debug-level=full` by default; "
    "the compilation options given here override them.",
    "2. Debug a program:\n"
    "        zelk debug [options] <program> [runtime args]",
    "3. Attach to a running process:\n"
    "        zelk debug [options] [--pid <pid> | --process-name "
    "<process-name>]",
    "4. Start the debugger without a debuggee:\n"
    "        zelk debug [options]",
    "The session runs in the debugger's command-line interface in this "
    "terminal, or, with --vscode, in a VS Code window through the Zelk "
    "extension's debug server.",
    "Two debuggers are available: LLDB (the default), which supports "
    "debugging CPU code only, and cuda-gdb (--cuda-gdb), which can also step "
    "into GPU code.",
};

constexpr llvm::StringRef kGroupOrder[] = {
    "Attach options",
    "cuda-gdb options",
    "Compilation options",
    "Target options",
    "Compilation diagnostic options",
    "Debugger options",
    "Debug server options",
    "Linker options",
    "Experimental compilation options",
    "Common options",
};

int printDebugManual(const CommandInvocation &invocation,
                     const DebugOptTable &table, bool includeHidden) {
  ManualText text{"zelk-debug — Launches the Zelk debugger using the "
                  "command-line\ninterface or an external editor.",
                  "zelk debug [debug-options]", kDescription, kGroupOrder};
  std::string manual = renderCommandManual(table, text, includeHidden);
  return printManual(invocation, manual.size(), manual.data());
}

/// The groups whose options only `run` understands.
bool isCompilationOption(const llvm::opt::Option &option) {
  llvm::opt::Option group = option.getGroup();
  if (!group.isValid())
    return false;
  unsigned id = group.getID();
  return id == OPT_grp_compilation || id == OPT_grp_diagnostics ||
         id == OPT_grp_experimental || id == OPT_grp_linker;
}

/// A decimal port in 1-65535 (a leading "-" parses, and is then out of
/// range): larger numbers would silently reach another port.
std::optional<int32_t> parsePort(llvm::StringRef text) {
  llvm::StringRef digits = text;
  digits.consume_front("-");
  int32_t port;
  if (digits.empty() || !llvm::all_of(digits, llvm::isDigit) ||
      text.getAsInteger(10, port) || port < 1 || port > 65535)
    return std::nullopt;
  return port;
}

} // namespace

/// The path given to the debugger for a program or process name. Only a
/// bare name is looked up on PATH, and only executable files match there;
/// a name with a slash, or a source file (\p searchPath false), is taken
/// relative to the working directory.
static std::string resolveProgramPath(llvm::StringRef text, bool searchPath) {
  std::string result = text.str();
  if (searchPath && !text.contains('/')) {
    std::optional<std::string> path = llvm::sys::Process::GetEnv("PATH");
    llvm::SmallVector<llvm::StringRef> directories;
    if (path)
      llvm::StringRef(*path).split(directories, ':', -1, /*KeepEmpty=*/false);
    for (llvm::StringRef directory : directories) {
      std::string candidate = (directory + "/" + text).str();
      if (llvm::sys::fs::is_regular_file(candidate) &&
          llvm::sys::fs::can_execute(candidate)) {
        result = std::move(candidate);
        break;
      }
    }
  }
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(result, ec);
  if (ec)
    return result;
  return canonical.string();
}

static ErrorOr<std::string> getDriverPath() {
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return ErrorOrSuccess("failed to parse 'vantrel.cfg': " +
                          config.getMessage());
  std::string driver = config->getDriverPath();
  if (!llvm::sys::fs::exists(driver))
    return ErrorOrSuccess::staticError(
        "unable to resolve the zelk program path");
  return driver;
}

/// LLDB, or cuda-gdb with --cuda-gdb, in this terminal.
static int32_t startDebugger(const CommandInvocation &invocation,
                             const llvm::opt::ArgList &args,
                             llvm::ArrayRef<std::string> debuggerArguments,
                             llvm::ArrayRef<std::string> debuggee,
                             const std::optional<std::string> &cudaGdbPath,
                             bool breakOnLaunch, bool dryRun) {
  if (args.hasArg(OPT_cuda_gdb))
    return runCudaGdb(invocation, debuggerArguments, debuggee, cudaGdbPath,
                      breakOnLaunch, dryRun);
  return launchLLDB(invocation, debuggerArguments, debuggee, dryRun);
}

static int32_t runDebugCommand(CommandInvocation &invocation) {
  DebugOptTable table;
  unsigned missingIndex = 0, missingCount = 0;
  // An option without its value at the end of the line is dropped.
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);
  onArgumentsParsed(invocation, args);

  ErrorOr<ContextRef> context =
      Init::createContext("zelk", Init::Options(), "debug");
  if (context.isError())
    return reportCommandError(invocation, context.getMessage());

  // Everything after the program belongs to it, options included, so the
  // options are read again from the arguments before it.
  std::optional<std::string> program;
  std::vector<std::string> runtimeArguments;
  if (args.hasArg(OPT_INPUT)) {
    const llvm::opt::Arg *first = *args.filtered(OPT_INPUT).begin();
    unsigned index = first->getIndex();
    program = first->getValue();
    for (uint64_t i = index + 1; i < invocation.argCount; ++i)
      runtimeArguments.push_back(invocation.args[i]);
    CommandInvocation before = invocation;
    before.argCount = index;
    args = parseCommandArguments(table, before, missingIndex, missingCount);
  }

  if (args.hasArg(OPT_help))
    return printDebugManual(invocation, table, /*includeHidden=*/false);
  if (args.hasArg(OPT_help_hidden))
    return printDebugManual(invocation, table, /*includeHidden=*/true);
  if (reportUnrecognizedArguments(invocation, args, OPT_UNKNOWN))
    return 1;

  bool rpcMode = args.hasArg(OPT_vscode) || args.hasArg(OPT_rpc);
  std::vector<int32_t> ports;
  if (const llvm::opt::Arg *port = args.getLastArg(OPT_port)) {
    std::optional<int32_t> value = parsePort(port->getValue());
    if (!value)
      return reportCommandError(invocation, "invalid RPC port '" +
                                                llvm::Twine(port->getValue()) +
                                                "'");
    ports.push_back(*value);
  } else {
    for (int32_t port = 12355; port <= 12364; ++port)
      ports.push_back(port);
  }

  bool dryRun = args.hasArg(OPT_dry_run);
  bool cudaGdb = args.hasArg(OPT_cuda_gdb);
  bool breakOnLaunch = args.hasArg(OPT_break_on_launch);
  bool stopOnEntry = args.hasArg(OPT_stop_on_entry);
  std::vector<std::string> initCommands = args.getAllArgValues(OPT_init_command);
  if (breakOnLaunch && !cudaGdb)
    return reportCommandError(invocation,
                              "--break-on-launch requires --cuda-gdb");
  std::optional<std::string> cudaGdbPath;
  if (llvm::StringRef path = args.getLastArgValue(OPT_cuda_gdb_path);
      !path.empty())
    cudaGdbPath = path.str();
  if (cudaGdbPath && !cudaGdb)
    return reportCommandError(invocation,
                              "--cuda-gdb-path requires --cuda-gdb");
  std::string terminal = args.getLastArgValue(OPT_terminal, "console").str();
  std::vector<std::string> debuggerArguments = args.getAllArgValues(OPT_X);

  bool buildAndDebug = program && llvm::StringRef(*program).ends_with(".zelk");
  if (!buildAndDebug)
    for (const llvm::opt::Arg *arg : args)
      if (isCompilationOption(arg->getOption()))
        return reportCommandError(invocation,
                                  "unexpected compilation option '" +
                                      llvm::Twine(arg->getSpelling()) + "'");

  if (program) {
    // A source file is never looked up on PATH: it names a file here.
    std::string resolved = resolveProgramPath(*program, !buildAndDebug);
    if (buildAndDebug) {
      ErrorOr<std::string> driver = getDriverPath();
      if (driver.isError())
        return reportCommandError(invocation, driver.getMessage());
      // The user's options follow the two defaults, so `run` lets them win.
      std::vector<std::string> runArguments{"run", "-O0",
                                            "--debug-level=full"};
      for (const llvm::opt::Arg *arg : args) {
        if (!isCompilationOption(arg->getOption()))
          continue;
        runArguments.push_back(arg->getSpelling().str());
        for (const char *value : arg->getValues())
          runArguments.push_back(value);
      }
      runArguments.push_back(resolved);
      runtimeArguments.insert(runtimeArguments.begin(), runArguments.begin(),
                              runArguments.end());
      resolved = std::move(*driver);
    }
    if (rpcMode) {
      ErrorOrSuccess launched =
          launchViaRPC(dryRun, cudaGdb, breakOnLaunch, ports, resolved,
                       runtimeArguments, terminal, stopOnEntry, initCommands);
      if (launched.isError())
        return reportCommandError(invocation, launched.getMessage());
      return 0;
    }
    std::vector<std::string> debuggee{resolved};
    debuggee.insert(debuggee.end(), runtimeArguments.begin(),
                    runtimeArguments.end());
    return startDebugger(invocation, args, debuggerArguments, debuggee,
                         cudaGdbPath, breakOnLaunch, dryRun);
  }

  std::optional<std::string> pid, processName;
  if (const llvm::opt::Arg *arg = args.getLastArg(OPT_pid))
    pid = arg->getValue();
  if (const llvm::opt::Arg *arg = args.getLastArg(OPT_process_name))
    processName = arg->getValue();
  if (pid || processName) {
    if (rpcMode) {
      ErrorOrSuccess attached = attachViaRPC(dryRun, cudaGdb, breakOnLaunch,
                                             ports, pid, processName,
                                             initCommands);
      if (attached.isError())
        return reportCommandError(invocation, attached.getMessage());
      return 0;
    }
    if (pid)
      debuggerArguments.insert(debuggerArguments.end(), {"-p", *pid});
    if (processName)
      debuggerArguments.insert(
          debuggerArguments.end(),
          {"-n", resolveProgramPath(*processName, /*searchPath=*/true)});
    return startDebugger(invocation, args, debuggerArguments, {}, cudaGdbPath,
                         breakOnLaunch, dryRun);
  }

  for (const llvm::opt::Arg *arg : args)
    if (arg->getOption().getGroup().isValid() &&
        arg->getOption().getGroup().getID() == OPT_grp_debug_server)
      return reportCommandError(invocation, "unexpected option '" +
                                                llvm::Twine(arg->getSpelling()) +
                                                "'");
  return startDebugger(invocation, args, debuggerArguments, {}, cudaGdbPath,
                       breakOnLaunch, dryRun);
}

void V::registerDebugCommand(CommandRegistry &registry) {
  registry.add("debug", runDebugCommand);
}
