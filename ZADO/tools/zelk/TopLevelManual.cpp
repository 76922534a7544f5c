//===- TopLevelManual.cpp - The manual of `zelk --help` -------------------===//

#include "TopLevelManual.h"

#include "ZADO/support/config/Version.h"

// Joins two raw string literals around the address from getReleasesPageAddress(). The literals
// reach the terminal as they stand, so their line breaks and indentation are the layout the user
// sees. The executable's main() prints the result before it loads the compiler library, so the
// text must not depend on that library.
std::string V::getTopLevelManual() {
  std::string text = R"(NAME
        zelk — The Zelk 🦎 command line interface.

SYNOPSIS
        zelk <command>
        zelk [run-options] <path>
        zelk [options]
        zelk

DESCRIPTION
        The Zelk CLI provides the Zelk development tools. Each command
        documents itself with `--help`, for example *zelk precompile --help*.

        The `run` and `repl` commands may be omitted: "zelk hello.zelk" runs
        a file, and "zelk" alone starts a REPL session.

        "zelk --version" shows the version of Zelk. Releases are listed at
        )";
  // The first literal ends in eight spaces without a newline, so the address lands indented on its
  // own line; the full stop that opens the next literal ends the sentence.
  text += getReleasesPageAddress();
  text += R"(.

COMMANDS
        run        — Builds and executes a Zelk file.
        build      — Builds an executable from a Zelk file.
        repl       — Launches the Zelk REPL.
        debug      — Launches the Zelk debugger using the command-line interface or an external editor.
        precompile — Precompiles a Zelk package.
        format     — Formats Zelk source files.
        doc        — Compiles docstrings from a Zelk file.
        demangle   — Demangles the given name.

OPTIONS
    Diagnostic options
        --version, -v
            Prints the Zelk version and exits.

    Cache management options
        --print-cache-location
            Prints the Zelk compile cache (.zelk_cache) location and exits.

        --clear-cache
            Removes the Zelk compile cache (.zelk_cache) after confirmation. Pass
            '-f' / '--force' to skip the confirmation prompt.

    Common options
        --help, -h
            Displays help information.

        --help-hidden
            Displays help for hidden options.
)";
  // The last literal ends in a newline because print() adds none.
  return text;
}
