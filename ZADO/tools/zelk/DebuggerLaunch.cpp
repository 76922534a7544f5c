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
#include "llvm/BinaryFormat/ELF.h"
#include "llvm/BinaryFormat/MachO.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/MachO.h"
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

/// LLDB's `plugin load` calls this function of the library it loads:
/// lldb::PluginInitialize(lldb::SBDebugger).
static constexpr llvm::StringLiteral kLLDBPluginEntryPoint =
    "_ZN4lldb16PluginInitializeENS_10SBDebuggerE";

/// Whether \p path is a shared library that defines LLDB's plug-in entry
/// point. The file is only read, never loaded into this process.
static bool isLLDBPlugin(llvm::StringRef path) {
  if (!llvm::sys::fs::is_regular_file(path))
    return false;
  llvm::Expected<llvm::object::OwningBinary<llvm::object::Binary>> binary =
      llvm::object::createBinary(path);
  if (!binary) {
    llvm::consumeError(binary.takeError());
    return false;
  }
  auto *object = llvm::dyn_cast<llvm::object::ObjectFile>(binary->getBinary());
  if (!object)
    return false;
  auto definesEntryPoint = [&](const llvm::object::SymbolRef &symbol,
                               llvm::StringRef prefix) {
    llvm::Expected<uint32_t> flags = symbol.getFlags();
    llvm::Expected<llvm::StringRef> name = symbol.getName();
    bool found = flags && name &&
                 !(*flags & llvm::object::SymbolRef::SF_Undefined) &&
                 name->consume_front(prefix) && *name == kLLDBPluginEntryPoint;
    if (!flags)
      llvm::consumeError(flags.takeError());
    if (!name)
      llvm::consumeError(name.takeError());
    return found;
  };
  if (auto *elf = llvm::dyn_cast<llvm::object::ELFObjectFileBase>(object)) {
    if (elf->getEType() != llvm::ELF::ET_DYN)
      return false;
    for (const llvm::object::ELFSymbolRef &symbol : elf->getDynamicSymbolIterators())
      if (definesEntryPoint(symbol, ""))
        return true;
    return false;
  }
  if (auto *macho = llvm::dyn_cast<llvm::object::MachOObjectFile>(object)) {
    uint32_t type = macho->getHeader().filetype;
    if (type != llvm::MachO::MH_DYLIB && type != llvm::MachO::MH_BUNDLE)
      return false;
    for (const llvm::object::SymbolRef &symbol : macho->symbols())
      if (definesEntryPoint(symbol, "_"))
        return true;
  }
  return false;
}

/// Names the setting that chose \p path after the error about it.
static void noteSetting(const CommandInvocation &invocation,
                        llvm::StringRef what, llvm::StringRef path,
                        llvm::StringRef key) {
  reportCommandNote(invocation,
                    what + " is looked for at '" + path + "': set `" + key +
                        "` in vantrel.cfg, or " +
                        getConfigEnvironmentVariable(key) + ", to its path");
}

int V::launchLLDB(const CommandInvocation &invocation,
                  llvm::ArrayRef<std::string> debuggerArguments,
                  llvm::ArrayRef<std::string> debuggee, bool dryRun) {
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return reportCommandError(invocation, "failed to parse 'vantrel.cfg': " +
                                              config.getMessage());
  std::string debugger = config->getLLDBPath();
  if (!llvm::sys::fs::exists(debugger)) {
    reportCommandError(
        invocation, "unable to resolve the lldb path, try installing `zelk`");
    noteSetting(invocation, "the LLDB-based debugger", debugger,
                "zelk-qeb.lldb_path");
    return 1;
  }
  std::string plugin = config->getLLDBPluginPath();
  if (!llvm::sys::fs::exists(plugin)) {
    reportCommandError(invocation, "unable to resolve the ZelkLLDB plugin path");
    noteSetting(invocation, "the debugger's Zelk plug-in", plugin,
                "zelk-qeb.lldb_plugin_path");
    return 1;
  }
  // LLDB fails to load anything else, creates no target and answers every
  // command with "invalid target": say what is wrong before starting it.
  if (!isLLDBPlugin(plugin)) {
    reportCommandError(invocation,
                       "'" + plugin +
                           "' is not an LLDB plug-in (a shared library that "
                           "defines lldb::PluginInitialize(lldb::SBDebugger))");
    noteSetting(invocation, "the debugger's Zelk plug-in", plugin,
                "zelk-qeb.lldb_plugin_path");
    return 1;
  }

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
