//===- TempOutputs.cpp - Intermediate files and offload debug files -------===//
//
// The one writer of save-temps files and the writer of the offload debug
// files that the offload callbacks record on a module.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/TempOutputs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/xxhash.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;
using namespace V::ZADO;

// Builds names for intermediate and offload debug files and writes them to disk. The two module
// writers print a module to text and hand it to the save-temps writer, which names the file by a
// hash of its content. Debug files take another path: their names come from the function name and
// a counter map the caller owns, and their contents wait in a module attribute until one call
// writes them all. Both paths end in the same helper that opens and keeps a file.
std::string V::ZADO::getSaveTempFileName(llvm::StringRef stem,
                                         llvm::StringRef extension,
                                         llvm::StringRef bytes) {
  llvm::XXH128_hash_t digest = llvm::xxh3_128bits(
      llvm::ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()),
                              bytes.size()));
  std::string name = stem.str();
  llvm::raw_string_ostream os(name);
  os << '.';
  os.write_hex(digest.high64);
  os.write_hex(digest.low64);
  os << extension;
  return name;
}

/// Opens \p path for writing, writes \p bytes and keeps the file.
static bool writeFile(llvm::StringRef path, llvm::StringRef bytes) {
  std::string error;
  std::unique_ptr<llvm::ToolOutputFile> file = mlir::openOutputFile(path, &error);
  if (!file)
    return false;
  file->os() << bytes;
  // ToolOutputFile deletes its file on destruction unless it was told to keep it, so without this
  // call nothing would remain on disk.
  file->keep();
  return true;
}

bool V::ZADO::saveTempFile(llvm::StringRef stem, llvm::StringRef extension,
                           llvm::StringRef bytes) {
  if (stem.empty())
    return true;
  return writeFile(getSaveTempFileName(stem, extension, bytes), bytes);
}

bool V::ZADO::writeLLVMTemp(llvm::StringRef prefix, llvm::StringRef suffix,
                            const llvm::Module &module, llvm::StringRef extension) {
  // Tested here as well as in saveTempFile: with an empty prefix and a non-empty suffix the joined
  // stem is not empty, so the later test would let the file through. It also spares printing the
  // module.
  if (prefix.empty())
    return true;
  std::string text;
  llvm::raw_string_ostream os(text);
  module.print(os, nullptr, /*ShouldPreserveUseListOrder=*/false);
  return saveTempFile((prefix + suffix).str(), extension, text);
}

bool V::ZADO::writeMLIRTemp(llvm::StringRef prefix, llvm::StringRef suffix,
                            mlir::ModuleOp module, llvm::StringRef extension) {
  if (prefix.empty())
    return true;
  std::string text;
  llvm::raw_string_ostream os(text);
  // Local scope prints the module by itself, without starting from an enclosing operation.
  module->print(os, mlir::OpPrintingFlags().useLocalScope());
  return saveTempFile((prefix + suffix).str(), extension, text);
}

llvm::StringRef V::ZADO::assemblyExtension(const llvm::Triple &triple) {
  if (triple.isNVPTX())
    return ".ptx";
  if (triple.getArch() == llvm::Triple::amdgcn)
    return ".amdgcn";
  // Recognised by the text of the triple; the dash makes the whole architecture name match, not
  // just its beginning.
  if (llvm::StringRef(triple.str()).starts_with("air64-"))
    return ".ll";
  return ".s";
}

llvm::StringRef V::ZADO::llvmIRExtension(const llvm::Triple &triple) {
  if (triple.isNVPTX())
    return ".nvptx.ll";
  if (triple.getArch() == llvm::Triple::amdgcn)
    return ".amdgcn.ll";
  if (llvm::StringRef(triple.str()).starts_with("air64-"))
    return ".metal.ll";
  return ".ll";
}

std::string V::ZADO::uniqueDebugFileName(llvm::StringRef functionName,
                                         llvm::StringRef extension,
                                         llvm::StringMap<uint32_t> &counters) {
  // Separators are replaced before counting, so "a/b" and "a_b" share one counter and get
  // different names.
  std::string name = functionName.str();
  for (char &c : name)
    if (llvm::sys::path::is_separator(c))
      c = '_';
  // The extension is part of the key, so each kind of file counts separately: "f" asked for three
  // times with ".ll" gives f, f_1, f_2, while a first "f" with ".s" is still f.
  uint32_t &count = counters[(name + extension).str()];
  uint32_t previous = count++;
  if (previous == 0)
    return name;
  return name + "_" + std::to_string(previous);
}

std::string V::ZADO::debugFilePath(llvm::StringRef prefix,
                                   llvm::StringRef uniqueName,
                                   llvm::StringRef extension) {
  return (prefix + "_" + uniqueName + extension).str();
}

/// Whether \p path names a file directly inside the folder of \p prefix.
static bool isInPrefixFolder(llvm::StringRef path, llvm::StringRef prefix) {
  // The folders are compared as text, without resolving either path. With prefix "out/run",
  // "out/run_f.s" passes and "out/sub/f.s" does not.
  llvm::StringRef folder = llvm::sys::path::parent_path(prefix);
  llvm::StringRef parent = llvm::sys::path::parent_path(path);
  llvm::StringRef file = llvm::sys::path::filename(path);
  return parent == folder && file != "." && file != ".." && !file.empty();
}

ErrorOrSuccess V::ZADO::writeOffloadDebugFiles(mlir::ModuleOp module,
                                               llvm::StringRef prefix) {
  auto files =
      module->getAttrOfType<mlir::DictionaryAttr>("zado.offload_debug_files");
  if (!files)
    return ErrorOrSuccess::success();
  // The first entry that fails ends the loop: files written before it stay, and the attribute
  // remains on the module.
  for (mlir::NamedAttribute entry : files) {
    llvm::StringRef path = entry.getName().getValue();
    auto bytes = llvm::dyn_cast<mlir::StringAttr>(entry.getValue());
    // A path outside the prefix's folder did not come from the compiler's
    // own naming; it is never opened.
    if (!bytes || !isInPrefixFolder(path, prefix) ||
        !writeFile(path, bytes.getValue()))
      return ErrorOrSuccess("could not open offload output file '" + path + "'");
  }
  // Reached once every entry is written; a second call then finds no attribute and succeeds
  // without writing.
  module->removeAttr("zado.offload_debug_files");
  return ErrorOrSuccess::success();
}
