//===- DebugLaunch.h - Starting a debugger for repl and debug ---*- C++ -*-===//
//
// `zelk repl` and `zelk debug` do not debug anything themselves: they build
// the command line of the installation's LLDB-based debugger or of
// cuda-gdb and run it in the same terminal, or they ask an editor window to
// start the session (DebugRPC.h). These are the launchers they share.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_DEBUGLAUNCH_H
#define ZADO_TOOLS_ZELK_DEBUGLAUNCH_H

#include "ZADO/support/cli/CommandRegistry.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <optional>
#include <string>

namespace V {

/// Writes \p word to standard output, inside single quotes when it holds a
/// blank.
void printCommandWord(llvm::StringRef word);

/// Runs the configured LLDB-based debugger with the Zelk plug-in loaded,
/// \p debuggerArguments and, after "--", \p debuggee; a dry run prints the
/// command line instead. Returns the debugger's status, 1 after a reported
/// error.
int launchLLDB(const CommandInvocation &invocation,
               llvm::ArrayRef<std::string> debuggerArguments,
               llvm::ArrayRef<std::string> debuggee, bool dryRun);

/// Runs cuda-gdb (\p cudaGdbPath, else the one on PATH) with
/// \p debuggerArguments and, after "--args", \p debuggee.
int32_t runCudaGdb(const CommandInvocation &invocation,
                   llvm::ArrayRef<std::string> debuggerArguments,
                   llvm::ArrayRef<std::string> debuggee,
                   const std::optional<std::string> &cudaGdbPath,
                   bool breakOnLaunch, bool dryRun);

/// The members shared by the launch and attach configurations.
ErrorOr<llvm::json::Object>
createDebugConfiguration(bool cudaGdb,
                         llvm::ArrayRef<std::string> initCommands);

/// Asks an editor window to launch \p program with \p runtimeArguments.
ErrorOrSuccess launchViaRPC(bool dryRun, bool cudaGdb, bool breakOnLaunch,
                            llvm::ArrayRef<int32_t> ports,
                            llvm::StringRef program,
                            llvm::ArrayRef<std::string> runtimeArguments,
                            llvm::StringRef terminal, bool stopOnEntry,
                            llvm::ArrayRef<std::string> initCommands);

/// Asks an editor window to attach to a process by pid or name.
ErrorOrSuccess attachViaRPC(bool dryRun, bool cudaGdb, bool breakOnLaunch,
                            llvm::ArrayRef<int32_t> ports,
                            const std::optional<std::string> &pid,
                            const std::optional<std::string> &processName,
                            llvm::ArrayRef<std::string> initCommands);

} // namespace V

#endif // ZADO_TOOLS_ZELK_DEBUGLAUNCH_H
