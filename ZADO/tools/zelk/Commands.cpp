//===- Commands.cpp - Registration of zelk's subcommands ------------------===//

#include "Commands.h"

#include "ZADO/support/cli/CommandRegistry.h"

void V::registerCommands(CommandRegistry &registry) {
  // Commands register here as they are built, in this order: build,
  // demangle, doc, format, precompile (and package), repl, debug, run.
  registerBuildCommand(registry);
  registerDemangleCommand(registry);
  registerDocCommand(registry);
  registerFormatCommand(registry);
  registerPrecompileCommand(registry);
  registerReplCommand(registry);
  registerDebugCommand(registry);
  registerRunCommand(registry);
}
