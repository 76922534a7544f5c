//===- Commands.h - Registration of zelk's subcommands --------------------===//
//
// Each command's source file supplies a registration function; `main`
// registers them in a fixed order.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_COMMANDS_H
#define ZADO_TOOLS_ZELK_COMMANDS_H

namespace V {
class CommandRegistry;

/// Registers build, demangle, doc, format, precompile (with its deprecated
/// alias package), repl, debug and run, in that order, as far as they exist.
void registerCommands(CommandRegistry &registry);

void registerBuildCommand(CommandRegistry &registry);
void registerDemangleCommand(CommandRegistry &registry);
void registerDocCommand(CommandRegistry &registry);
void registerFormatCommand(CommandRegistry &registry);
void registerReplCommand(CommandRegistry &registry);
void registerDebugCommand(CommandRegistry &registry);
void registerPrecompileCommand(CommandRegistry &registry);
void registerRunCommand(CommandRegistry &registry);
} // namespace V

#endif // ZADO_TOOLS_ZELK_COMMANDS_H
