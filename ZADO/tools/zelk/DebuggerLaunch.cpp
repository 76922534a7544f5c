//===- DebuggerLaunch.cpp - Running LLDB or cuda-gdb in the terminal ------===//
//
// The debugger runs as a child in the same terminal, with the driver's
// environment and streams, and its exit status becomes the command's. A dry
// run prints the command line instead, one word at a time so that the
// words with blanks stay recognisable.
//
//===----------------------------------------------------------------------===//

#include "DebugLaunch.h"

#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/InstallConfig.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

void V::printCommandWord(llvm::StringRef word) {
  if (word.contains(' '))
    llvm::outs() << "'" << word << "'";
  else
    llvm::outs() << word;
}

static void printCommandLine(llvm::ArrayRef<std::string> words) {
  for (auto [index, word] : llvm::enumerate(words)) {
    if (index)
      llvm::outs() << ' ';
    printCommandWord(word);
  }
  llvm::outs() << "\n";
}

/// Appends the debugger's own arguments, then \p separator and the
/// debuggee's command line when there is one.
static void appendArguments(std::vector<std::string> &words,
                            llvm::ArrayRef<std::string> debuggerArguments,
                            llvm::StringRef separator,
                            llvm::ArrayRef<std::string> debuggee) {
  words.insert(words.end(), debuggerArguments.begin(),
               debuggerArguments.end());
  if (debuggee.empty())
    return;
  words.push_back(separator.str());
  words.insert(words.end(), debuggee.begin(), debuggee.end());
}

/// Runs \p words in the foreground: the program's status, -1 when it could
/// not be started, -2 when it ended abnormally.
static int runInForeground(llvm::ArrayRef<std::string> words) {
  llvm::SmallVector<llvm::StringRef> arguments(words.begin(), words.end());
  llvm::outs().flush();
  return llvm::sys::ExecuteAndWait(arguments.front(), arguments);
}

/// The plug-in path as one double-quoted LLDB argument. Inside double
/// quotes LLDB still expands backquoted expressions, so backquotes are
/// escaped along with quotes and backslashes.
static std::string quoteForLLDB(llvm::StringRef path) {
  std::string quoted;
  for (char c : path) {
    if (c == '"' || c == '\\' || c == '`')
      quoted += '\\';
    quoted += c;
  }
  return quoted;
}

int V::launchLLDB(const CommandInvocation &invocation,
                  llvm::ArrayRef<std::string> debuggerArguments,
                  llvm::ArrayRef<std::string> debuggee, bool dryRun) {
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return reportCommandError(invocation, "failed to parse 'vantrel.cfg': " +
                                              config.getMessage());
  std::string debugger = config->getLLDBPath();
  if (!llvm::sys::fs::exists(debugger))
    return reportCommandError(
        invocation, "unable to resolve the lldb path, try installing `zelk`");
  std::string plugin = config->getLLDBPluginPath();
  if (!llvm::sys::fs::exists(plugin))
    return reportCommandError(invocation,
                              "unable to resolve the ZelkLLDB plugin path");

  std::vector<std::string> words{
      debugger, "-Q", "--one-line-before-file",
      llvm::formatv("plugin load \"{0}\"", quoteForLLDB(plugin)).str()};
  appendArguments(words, debuggerArguments, "--", debuggee);
  if (dryRun) {
    printCommandLine(words);
    return 0;
  }
  return runInForeground(words);
}

int32_t V::runCudaGdb(const CommandInvocation &invocation,
                      llvm::ArrayRef<std::string> debuggerArguments,
                      llvm::ArrayRef<std::string> debuggee,
                      const std::optional<std::string> &cudaGdbPath,
                      bool breakOnLaunch, bool dryRun) {
  std::string executable;
  if (cudaGdbPath) {
    executable = *cudaGdbPath;
  } else {
    llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName("cuda-gdb");
    if (!found)
      return reportCommandError(invocation,
                                "unable to resolve the cuda-gdb path");
    executable = *found;
  }

  std::vector<std::string> words{executable};
  if (breakOnLaunch)
    words.insert(words.end(), {"-ex", "set cuda break_on_launch application"});
  appendArguments(words, debuggerArguments, "--args", debuggee);
  if (dryRun) {
    printCommandLine(words);
    return 0;
  }

  std::optional<std::string> legacy =
      llvm::sys::Process::GetEnv("CUDBG_USE_LEGACY_DEBUGGER");
  if (legacy && *legacy == "1")
    llvm::outs()
        << "This will run cuda-gdb using the Legacy Debugger backend.\n"
           "If you have issues stopping at GPU breakpoints, try using the "
           "Unified Debugger\n"
           "backend by removing the `CUDBG_USE_LEGACY_DEBUGGER=1` environment "
           "variable.\n";
  else
    llvm::outs()
        << "This will run cuda-gdb using the Unified Debugger backend.\n"
           "If the debugger shows errors mentioning "
           "`CUDBG_ERROR_COMMUNICATION_FAILURE`,\n"
           "retry this command prepending the environment variable "
           "`CUDBG_USE_LEGACY_DEBUGGER=1`\n";
  return runInForeground(words);
}
