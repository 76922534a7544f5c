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

/// The compiler library's file, in the "lib" folder beside the executable's
/// "bin" folder.
#define ZELK_COMPILER_LIBRARY "libZelkCompiler.so"

/// The entry the executable looks up in the compiler library.
#define ZELK_COMPILER_ENTRY "zelkCompilerMain"

/// Runs the command line \p argv as `zelk` does and returns the exit status.
extern "C" __attribute__((visibility("default"))) int
zelkCompilerMain(int argc, char **argv);

#endif // ZADO_TOOLS_ZELK_COMPILERMAIN_H
