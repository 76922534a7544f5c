//===- SharedObjects.cpp - Shared objects, assembly and bitcode output ----===//
//
// Outputs made from an archive: a shared object linked by the external lld,
// the assembly text of a whole module, and bitcode (AIR for Apple GPUs).
//
// Every lld run works in a private folder (mode 0700) that holds its input
// object, its error log and its output, and that is removed afterwards: no
// other user can swap the files it reads or replace the object it writes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/codegen/air/AIRBitcodeWriter.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/TargetParser/Triple.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace V;
using namespace V::ZADO;

/// The file name of the first file location in \p module's location, or
/// "zelk-object".
static std::string getTemporaryBaseName(mlir::ModuleOp module) {
  std::string name = "zelk-object";
  module->getLoc()->walk([&](mlir::Location loc) {
    if (auto file = llvm::dyn_cast<mlir::FileLineColRange>(loc)) {
      name = llvm::sys::path::filename(file.getFilename().getValue()).str();
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  return name;
}

namespace {
/// A folder only this user can enter, removed with everything in it.
struct PrivateFolder {
  std::string path;
  ~PrivateFolder() {
    if (!path.empty())
      llvm::sys::fs::remove_directories(path);
  }
  bool create() {
    llvm::SmallString<128> model;
    llvm::sys::path::system_temp_directory(/*ErasedOnReboot=*/true, model);
    llvm::sys::path::append(model, "zelk-lld-XXXXXX");
    std::string buffer(model.str());
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(buffer.data()))
      return false;
    path = buffer;
    return true;
  }
};

/// Writes \p bytes to a new file at \p path that only the owner can read.
bool writePrivateFile(llvm::StringRef path, llvm::StringRef bytes) {
  int fd = ::open(path.str().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  llvm::raw_fd_ostream os(fd, /*shouldClose=*/true);
  os << bytes;
  os.close();
  return !os.has_error();
}

/// Runs lld with \p arguments (the first is its path), its standard error
/// going to a log in \p folder; on failure \p failure, then the process
/// layer's error text and the log.
ErrorOrSuccess runLinker(const PrivateFolder &folder,
                         llvm::ArrayRef<std::string> arguments,
                         llvm::StringRef failure) {
  std::string logPath = folder.path + "/linker-error.log";
  bool haveLog = writePrivateFile(logPath, "");
  std::optional<llvm::StringRef> redirects[] = {
      std::nullopt, std::nullopt,
      haveLog ? std::optional<llvm::StringRef>(logPath) : std::nullopt};
  llvm::SmallVector<llvm::StringRef> argumentRefs(arguments.begin(), arguments.end());
  std::string processError;
  int status = llvm::sys::ExecuteAndWait(arguments.front(), argumentRefs,
                                         std::nullopt, redirects, 0, 0,
                                         &processError);
  if (status == 0)
    return ErrorOrSuccess::success();
  std::string message = failure.str();
  if (!processError.empty())
    message += ": " + processError;
  if (haveLog)
    if (auto log = llvm::MemoryBuffer::getFile(logPath); log && (*log)->getBufferSize())
      message += ":\n" + (*log)->getBuffer().str();
  return ErrorOrSuccess(message);
}

std::string randomSuffix(unsigned length) {
  llvm::SmallString<32> model;
  model.assign(length, '%');
  llvm::SmallString<32> result;
  llvm::sys::fs::createUniquePath(model, result, /*MakeAbsolute=*/false);
  return std::string(result);
}
} // namespace

ErrorOr<RCRef<Buffer>>
V::ZADO::linkSharedObjectWithLLD(const RCRef<Buffer> &object,
                                 const CompilationOptions &options,
                                 llvm::StringRef baseName,
                                 llvm::StringRef linkerPath) {
  llvm::Triple triple(options.targetTriple);
  bool amdgpu = triple.getArch() == llvm::Triple::amdgcn;
  PrivateFolder folder;
  std::string stem = (baseName + "-" + randomSuffix(7)).str();
  std::string objectPath = (folder.create() ? folder.path + "/" + stem + ".o" : "");
  if (objectPath.empty() || !writePrivateFile(objectPath, object->getBytes()))
    return ErrorOrSuccess::staticError("failed to write object binary into a file");
  std::string sharedPath = folder.path + "/" + stem + ".so";

  llvm::SmallVector<std::string> arguments = {linkerPath.str()};
  if (triple.isOSBinFormatMachO()) {
    std::string version = triple.getOSVersion().getAsString();
    llvm::StringRef arch = triple.getArch() == llvm::Triple::x86_64    ? "x86_64"
                           : triple.getArch() == llvm::Triple::aarch64 ? "arm64"
                                                                       : "unknown";
    arguments.append({"-flavor", "darwin", "-platform_version", "macos", version,
                      version, "-arch", arch.str(), "-undefined", "dynamic_lookup",
                      "-dylib"});
  } else {
    arguments.append({"-flavor", "gnu"});
    if (amdgpu)
      arguments.push_back("--no-undefined");
    arguments.push_back("-shared");
  }
  if (!options.emissionLinkOptions.empty())
    arguments.push_back(options.emissionLinkOptions);
  arguments.append({objectPath, "-o", sharedPath});

  ErrorOrSuccess linked =
      runLinker(folder, arguments,
                amdgpu ? "failed to generate AMDGPU shared object binary"
                       : "failed to generate shared object binary");
  if (linked.isError())
    return linked;

  // The mapping stays valid when the private folder goes away.
  ErrorOr<RCRef<Buffer>> shared = Buffer::mapFile(sharedPath);
  if (shared.isError())
    return ErrorOrSuccess::staticError("failed to open shared object binary");
  if (!saveTempFile(options.intermediateOutputPrefix, "." + stem + ".so",
                    (*shared)->getBytes()))
    return ErrorOrSuccess::staticError(
        "failed to write shared object binary to saveTemps");
  return shared;
}

ErrorOr<RCRef<Buffer>>
V::ZADO::joinObjectsWithLLD(llvm::ArrayRef<RCRef<Buffer>> objects,
                            llvm::StringRef linkerPath) {
  PrivateFolder folder;
  if (!folder.create())
    return ErrorOrSuccess::staticError("failed to write object binary into a file");
  llvm::SmallVector<std::string> arguments = {linkerPath.str(), "-flavor", "gnu", "-r"};
  for (auto [index, object] : llvm::enumerate(objects)) {
    std::string path = folder.path + "/part" + std::to_string(index) + ".o";
    if (!writePrivateFile(path, object->getBytes()))
      return ErrorOrSuccess::staticError("failed to write object binary into a file");
    arguments.push_back(path);
  }
  std::string joinedPath = folder.path + "/joined.o";
  arguments.append({"-o", joinedPath});
  ErrorOrSuccess linked =
      runLinker(folder, arguments, "failed to join the objects of the module's parts");
  if (linked.isError())
    return linked;
  // The mapping stays valid when the private folder goes away.
  return Buffer::mapFile(joinedPath);
}

ErrorOrSuccess V::ZADO::emitSharedObject(ObjectCompiler &compiler,
                                         mlir::OwningOpRef<mlir::ModuleOp> module,
                                         llvm::raw_ostream &output) {
  llvm::Triple triple(compiler.getOptions().targetTriple);
  if (!triple.isOSBinFormatELF() && !triple.isOSBinFormatMachO())
    return ErrorOrSuccess::staticError(
        "cannot create shared object binary from target triple that is not ELF "
        "or MachO");
  std::string baseName = getTemporaryBaseName(*module);
  ErrorOr<RCRef<Buffer>> object = emitArchive(compiler, module, false);
  if (object.isError())
    return ErrorOrSuccess::staticError("failed to lower LLVM IR to object binary");
  ErrorOr<RCRef<Buffer>> shared = linkSharedObjectWithLLD(
      *object, compiler.getOptions(), baseName, compiler.getLinkerPath());
  if (shared.isError())
    return shared.takeError();
  output << (*shared)->getBytes();
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::ZADO::emitModuleAssembly(ObjectCompiler &compiler,
                                           mlir::OwningOpRef<mlir::ModuleOp> module,
                                           llvm::raw_ostream &output) {
  ErrorOr<RCRef<Buffer>> assembly = emitArchive(compiler, module, true);
  if (assembly.isError())
    return ErrorOrSuccess("failed to lower LLVM IR to assembly:" +
                          assembly.getMessage());
  output << (*assembly)->getBytes();
  return ErrorOrSuccess::success();
}

ErrorOrSuccess V::ZADO::writeModuleBitcode(const llvm::Module &module,
                                           llvm::raw_ostream &output) {
  if (llvm::StringRef(module.getTargetTriple().str()).starts_with("air64-")) {
    llvm::consumeError(writeAIRBitcodeFile(module, output));
    return ErrorOrSuccess::success();
  }
  llvm::WriteBitcodeToFile(module, output, /*ShouldPreserveUseListOrder=*/true);
  return ErrorOrSuccess::success();
}
