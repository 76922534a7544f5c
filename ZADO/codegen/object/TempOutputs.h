//===- TempOutputs.h - Intermediate files and offload debug files -*- C++ -*-===//
//
// With a save-temps prefix the object compiler keeps its intermediate
// products. Each file is named after its content (the stem, a dot, the
// XXH3-128 digest of the bytes, the extension), so that saving equal bytes
// twice writes one file and concurrent writers need no lock.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_TEMPOUTPUTS_H
#define ZADO_CODEGEN_OBJECT_TEMPOUTPUTS_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace llvm {
class Module;
class Triple;
} // namespace llvm

namespace mlir {
class ModuleOp;
} // namespace mlir

namespace V::ZADO {

/// The name under which saveTempFile keeps \p bytes.
std::string getSaveTempFileName(llvm::StringRef stem, llvm::StringRef extension,
                                llvm::StringRef bytes);
/// Writes \p bytes to stem + "." + digest + extension; true without writing
/// when \p stem is empty, false when the file cannot be opened.
bool saveTempFile(llvm::StringRef stem, llvm::StringRef extension,
                  llvm::StringRef bytes);
/// \p module as LLVM IR text under prefix + suffix.
bool writeLLVMTemp(llvm::StringRef prefix, llvm::StringRef suffix,
                   const llvm::Module &module, llvm::StringRef extension);
/// \p module as MLIR text under prefix + suffix.
bool writeMLIRTemp(llvm::StringRef prefix, llvm::StringRef suffix,
                   mlir::ModuleOp module, llvm::StringRef extension);

/// ".ptx", ".amdgcn", ".ll" (Apple GPU) or ".s".
llvm::StringRef assemblyExtension(const llvm::Triple &triple);
/// ".nvptx.ll", ".amdgcn.ll", ".metal.ll" or ".ll".
llvm::StringRef llvmIRExtension(const llvm::Triple &triple);

/// The name of the next debug file of \p functionName with \p extension:
/// the name itself first, then name_1, name_2, ... Characters that would
/// leave the prefix's folder (path separators) become "_".
std::string uniqueDebugFileName(llvm::StringRef functionName,
                                llvm::StringRef extension,
                                llvm::StringMap<uint32_t> &counters);
/// prefix + "_" + unique name + extension.
std::string debugFilePath(llvm::StringRef prefix, llvm::StringRef uniqueName,
                          llvm::StringRef extension);

/// Writes the files listed in the module's `zado.offload_debug_files` and
/// removes the attribute. Only paths inside the folder of \p prefix are
/// written.
ErrorOrSuccess writeOffloadDebugFiles(mlir::ModuleOp module,
                                      llvm::StringRef prefix);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_TEMPOUTPUTS_H
