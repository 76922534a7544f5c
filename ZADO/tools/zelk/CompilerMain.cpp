//===- CompilerMain.cpp - The compiler library's command-line entry -------===//
//
// Prepares the process, registers the subcommands and dispatches on the first
// argument only: a command name, a .zelk file (run), one of the top-level
// options, or anything else that begins with "-" (run, with its options).
// The `zelk` executable loads this library and calls zelkCompilerMain for
// every command line it does not answer itself.
//
//===----------------------------------------------------------------------===//

#include "CompilerMain.h"
#include "Commands.h"
#include "TopLevelManual.h"

#include "ZADO/support/cli/CommandRegistry.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/Folders.h"
#include "ZADO/support/config/Version.h"
#include "ZADO/support/host/CrashHandler.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/CodeGen/CommandFlags.h"
#include "llvm/Option/Arg.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/InitLLVM.h"

#include <csignal>
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

using namespace V;

/// Takes the address of every MLIR C API function (generated at build time),
/// so that the executable keeps and exports all of them.
extern "C" void zelkKeepMLIRCAPILinked(void);

#define ZELK_OPTIONS_INC "TopLevelOptions.inc"
#define ZELK_OPT_TABLE_CLASS TopLevelOptTable
#include "ZADO/support/cli/OptTable.inc"

/// Called by LLVM when an allocation fails anywhere in the process.
static void handleOutOfMemory(void *, const char *, bool) {
  std::string text =
      std::string("error: the Zelk compiler ran out of memory.\n"
                  "If your program has excessive compile-time computations "
                  "or comptime recursion, try simplifying it.\n"
                  "If that does not help, this may be a Zelk compiler bug; "
                  "please file a report at ") +
      getIssueTrackerAddress() + "\n";
  // Write directly: the allocator may be unusable.
  (void)!::write(2, text.data(), text.size());
  std::_Exit(1);
}

/// Registers LLVM's code-generation flags once, then removes the ones whose
/// job the commands' own target options do.
static void initCodeGenFlags() {
  static llvm::codegen::RegisterCodeGenFlags codeGenFlags;
  auto &options = llvm::cl::getRegisteredOptions();
  for (llvm::StringRef name :
       {"march", "mcpu", "mattr", "large-data-threshold", "relocation-model"}) {
    auto it = options.find(name);
    if (it != options.end())
      it->second->removeArgument();
  }
}

static int runCommand(const CommandRegistry &registry, const char *programPath,
                      const char *name, const char *const *args,
                      uint64_t argCount) {
  CommandInvocation invocation;
  invocation.programPath = programPath;
  invocation.commandName = name;
  invocation.args = args;
  invocation.argCount = argCount;
  ErrorOr<CommandHandler> handler = registry.find(name);
  if (handler.isError())
    return reportCommandError(invocation, "the '" + llvm::Twine(name) +
                                              "' command is not available in "
                                              "this build of zelk");
  return (*handler)(invocation);
}

/// The compile cache inside the cache folder; on failure prints why and
/// returns nothing.
static std::optional<std::filesystem::path> getCachePath() {
  ErrorOr<Config> config = loadConfig();
  if (config.isError()) {
    llvm::errs() << "error: failed to open Vantrel configuration: "
                 << config.getMessage() << "\n";
    return std::nullopt;
  }
  ErrorOr<std::filesystem::path> folder =
      getVantrelCacheFolderPath(*config, /*create=*/true);
  if (folder.isError()) {
    llvm::errs() << "error: failed to resolve cache folder: "
                 << folder.getMessage() << "\n";
    return std::nullopt;
  }
  return *folder / ".zelk_cache";
}

static int printCacheLocation() {
  std::optional<std::filesystem::path> cachePath = getCachePath();
  if (!cachePath)
    return 1;
  llvm::outs() << cachePath->string() << "\n";
  return 0;
}

/// \p trailing: the arguments after --clear-cache.
static int clearCache(llvm::ArrayRef<const char *> trailing) {
  bool forced = false;
  for (llvm::StringRef argument : trailing) {
    if (argument != "-f" && argument != "--force") {
      llvm::errs() << "error: unexpected argument '" << argument
                   << "' for --clear-cache; expected '-f' or '--force'.\n";
      return 1;
    }
    forced = true;
  }

  std::optional<std::filesystem::path> cachePath = getCachePath();
  if (!cachePath)
    return 1;
  std::string path = cachePath->string();
  std::error_code ec;
  std::filesystem::file_status status =
      std::filesystem::symlink_status(*cachePath, ec);
  if (ec || !std::filesystem::exists(status)) {
    llvm::outs() << "Zelk cache at " << path
                 << " does not exist; nothing to do.\n";
    return 0;
  }

  if (!forced) {
    llvm::outs() << "This will remove the Zelk compile cache at:\n  " << path
                 << "\nProceed? [y/N] ";
    llvm::outs().flush();
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      llvm::errs() << "error: failed to read confirmation; aborting.\n";
      return 1;
    }
    std::string normalized = llvm::StringRef(answer).trim().lower();
    if (normalized != "y" && normalized != "yes") {
      llvm::outs() << "Aborted.\n";
      return 0;
    }
  }

  std::filesystem::remove_all(*cachePath, ec);
  if (ec) {
    llvm::errs() << "error: failed to remove " << path << ": " << ec.message()
                 << "\n";
    return 1;
  }
  llvm::outs() << "Removed " << path << "\n";
  return 0;
}

/// Runs the command that \p argv names and returns its status.
static int dispatch(int argc, char **argv) {
  llvm::SmallVector<const char *, 256> arguments(argv, argv + argc);
  const char *programPath = arguments[0];

  CommandRegistry registry;
  registerCommands(registry);

  if (arguments.size() == 1)
    return runCommand(registry, programPath, "repl", arguments.data() + 1, 0);

  TopLevelOptTable table;
  llvm::opt::InputArgList args(arguments.begin() + 1, arguments.end());
  unsigned index = 0;
  std::unique_ptr<llvm::opt::Arg> parsed = table.ParseOneArg(args, index);
  unsigned id = parsed ? parsed->getOption().getID() : OPT_UNKNOWN;

  switch (id) {
  case OPT_INPUT: {
    llvm::StringRef name = arguments[1];
    ErrorOr<CommandHandler> handler = registry.find(name);
    if (!handler.isError()) {
      CommandInvocation invocation;
      invocation.programPath = programPath;
      invocation.commandName = arguments[1];
      invocation.args = arguments.data() + 2;
      invocation.argCount = arguments.size() - 2;
      return (*handler)(invocation);
    }
    if (name.size() >= 5 && name.ends_with(".zelk"))
      return runCommand(registry, programPath, "run", arguments.data() + 1,
                        arguments.size() - 1);
    CommandInvocation invocation;
    invocation.programPath = programPath;
    return reportCommandError(invocation, handler.getMessage());
  }
  case OPT_help:
  case OPT_help_hidden: {
    std::string manual = getTopLevelManual();
    llvm::outs() << manual;
    return 0;
  }
  case OPT_version:
    llvm::outs() << getVersionLine();
    return 0;
  case OPT_print_cache_location:
    return printCacheLocation();
  case OPT_clear_cache:
    return clearCache(llvm::ArrayRef<const char *>(arguments).drop_front(2));
  default:
    return runCommand(registry, programPath, "run", arguments.data() + 1,
                      arguments.size() - 1);
  }
}

void zelkCompilerAdoptSettings(const ZelkCompilerText *texts, uint64_t count) {
  Config config;
  for (uint64_t i = 0; i < count; ++i)
    config[llvm::StringRef(texts[2 * i].data, texts[2 * i].size)] =
        std::string(texts[2 * i + 1].data, texts[2 * i + 1].size);
  (void)adoptLoadedConfig(std::move(config));
}

int zelkCompilerMain(int argc, char **argv) {
  zelkKeepMLIRCAPILinked();
  initCodeGenFlags();
  llvm::InitLLVM initLLVM(argc, argv);
  llvm::install_bad_alloc_error_handler(handleOutOfMemory);
  static std::string bugReportMessage =
      std::string("Please submit a bug report to ") + getIssueTrackerAddress() +
      " and include the crash backtrace along with all the relevant source "
      "codes.\n";
  llvm::setBugReportMsg(bugReportMessage.c_str());
  // A crash ends with the message and a status, whatever the heap's state.
  installCrashHandler();
  // The crash handlers take the signal of a file-size limit for a crash;
  // ignored, a write past the limit fails with EFBIG and is reported where
  // it happens (an output, a cache entry).
  std::signal(SIGXFSZ, SIG_IGN);

  int status = dispatch(argc, argv);
  // Output that could not be written (a full disk, a closed pipe's reader)
  // is an error of the command, not LLVM's fatal one when the stream closes.
  llvm::raw_fd_ostream &out = llvm::outs();
  out.flush();
  if (std::error_code error = out.error()) {
    out.clear_error();
    CommandInvocation invocation;
    invocation.programPath = argv[0];
    reportCommandError(invocation,
                       "cannot write to standard output: " + error.message());
    if (status == 0)
      status = 1;
  }
  return status;
}
