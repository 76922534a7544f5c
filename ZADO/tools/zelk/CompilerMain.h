//===- CompilerMain.h - Entry point of the compiler library ---------------===//
//
// The compiler (every command, with MLIR and LLVM behind it) is a shared
// library that the small `zelk` executable loads when a command needs it, so
// that answering --version or --help does not pay for loading and relocating
// MLIR and LLVM.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_COMPILERMAIN_H
#define ZADO_TOOLS_ZELK_COMPILERMAIN_H

#include <cstdint>

/// The compiler library's file, in the "lib" folder beside the executable's
/// "bin" folder.
#define ZELK_COMPILER_LIBRARY "libZelkCompiler.so"

/// The entry the executable looks up in the compiler library.
#define ZELK_COMPILER_ENTRY "zelkCompilerMain"

/// The entry that hands the compiler the settings the executable read.
#define ZELK_COMPILER_SETTINGS_ENTRY "zelkCompilerAdoptSettings"

/// Runs the command line \p argv as `zelk` does and returns the exit status.
extern "C" __attribute__((visibility("default"))) int
zelkCompilerMain(int argc, char **argv);

/// A piece of text that crosses from the executable into the library.
struct ZelkCompilerText {
  const char *data;
  uint64_t size;
};

/// Takes the \p count settings in \p texts (each a key followed by its
/// value) as the contents of the settings files, which the executable has
/// just read for this command line, so that the compiler does not read
/// them again under their lock file. Called before zelkCompilerMain;
/// settings already read stay.
extern "C" __attribute__((visibility("default"))) void
zelkCompilerAdoptSettings(const ZelkCompilerText *texts, uint64_t count);

#endif // ZADO_TOOLS_ZELK_COMPILERMAIN_H
