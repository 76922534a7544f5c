//===- PrecompiledFileFuzzer.cpp - The .zelkc container -------------------===//
//
// Opens, decompresses and validates a precompiled file up to its MLIR
// payload, which the compiler reads only once the file's build checksum
// holds.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/packages/PrecompiledFile.h"

#include "llvm/ADT/StringRef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef bytes(reinterpret_cast<const char *>(data), size);
  (void)V::loadPrecompiledFile(llvm::MemoryBufferRef(bytes, "fuzz.zelkc"),
                               /*skip=*/false);
  return 0;
}
