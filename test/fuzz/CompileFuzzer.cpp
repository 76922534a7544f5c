//===- CompileFuzzer.cpp - Zelk source through the whole compiler ---------===//
//
// The input is a Zelk program, compiled as `zelk build --emit llvm -O2`
// compiles it (FuzzCompilation.h): the front end, the lit checks,
// elaboration, the zado passes with sccp, the lowering and the translation to
// LLVM IR. Seeded from the programs of the tests and the examples.
//
//===----------------------------------------------------------------------===//

#include "FuzzCompilation.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Path.h"

#include <string>

static std::string sourcePath;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  zelk::fuzz::initializeCompilation((*argv)[0]);
  llvm::SmallString<128> path(zelk::fuzz::getScratchFolder());
  llvm::sys::path::append(path, "fuzz.zelk");
  sourcePath = std::string(path);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef text(reinterpret_cast<const char *>(data), size);
  zelk::fuzz::compileSource(sourcePath, text,
                            zelk::fuzz::parseWithCommandFrontEnd);
  return 0;
}
