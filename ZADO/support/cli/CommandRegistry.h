//===- CommandRegistry.h - zelk's subcommands and their invocation --------===//
//
// `main` registers each subcommand under its name and looks up the first
// argument; an unknown name yields an error naming the closest command, and a
// deprecated alias warns and runs the command that replaced it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMMANDREGISTRY_H
#define ZADO_SUPPORT_COMMANDREGISTRY_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringMap.h"

#include <cstdint>
#include <functional>
#include <string>

namespace V {

/// What every command handler receives.
struct CommandInvocation {
  /// argv[0] exactly as the process received it (may be null).
  const char *programPath = nullptr;
  /// The name the command runs under ("package" for the deprecated alias).
  const char *commandName = nullptr;
  /// The arguments that the command parses.
  const char *const *args = nullptr;
  uint64_t argCount = 0;
  /// 0 text, 1 JSON.
  int32_t diagnosticFormat = 0;
  bool suppressWarnings = false;
  bool warningsAsErrors = false;
};

using CommandHandler = std::function<int32_t(CommandInvocation &)>;

struct CommandEntry {
  CommandHandler handler;
  /// The command to use instead; empty unless deprecated.
  std::string replacement;
  bool deprecated = false;
};

class CommandRegistry {
public:
  /// Keeps the first entry when \p name is already registered.
  void add(llvm::StringRef name, CommandHandler handler,
           llvm::StringRef replacement = {}, bool deprecated = false);

  /// The handler of \p name; warns on standard error for a deprecated alias;
  /// for an unknown name, the error text with the closest name, if any.
  ErrorOr<CommandHandler> find(llvm::StringRef name) const;

  bool empty() const { return entries.empty(); }

private:
  llvm::StringMap<CommandEntry> entries;
};

} // namespace V

#endif // ZADO_SUPPORT_COMMANDREGISTRY_H
