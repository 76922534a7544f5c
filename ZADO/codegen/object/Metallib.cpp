//===- Metallib.cpp - Apple GPU binaries through Apple's metal tool -------===//
//
// The loadable form of an Apple GPU kernel is a metallib, which only Apple's
// `metal` tool makes: the optimised module is written as AIR bitcode to a
// temporary file, the tool turns it into a metallib and the result is read
// back. When the tool fails its log is read for the usual causes (an old
// Xcode or macOS, or no Xcode at all) so that the user gets plain words.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/Offload.h"
#include "ZADO/codegen/object/TempOutputs.h"

#include "ZADO/codegen/air/AIRBitcodeWriter.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

namespace {
/// Temporary files (created 0600 by LLVM) removed when the call ends.
struct TemporaryFiles {
  // Holds the paths that `create` made successfully, so the destructor never tries to remove a
  // file this object did not make.
  llvm::SmallVector<std::string, 3> paths;
  // Runs on each return of `compileMetallib`, early errors included. A failed removal is ignored,
  // as the result no longer depends on it.
  ~TemporaryFiles() {
    for (const std::string &path : paths)
      if (!path.empty())
        (void)llvm::sys::fs::remove(path);
  }
  // On failure `path` keeps its old value and nothing is registered for removal; the caller sees
  // only the error code.
  std::error_code create(llvm::StringRef prefix, llvm::StringRef suffix,
                         std::string &path) {
    llvm::SmallString<128> created;
    if (std::error_code error =
            llvm::sys::fs::createTemporaryFile(prefix, suffix, created))
      return error;
    path = std::string(created);
    paths.push_back(path);
    return {};
  }
};

/// Whether the module targets Metal 4 or later.
bool targetsMetal4(const llvm::Module &module) {
  // The major version is the second operand of the first `air.language_version` node: 4 gives
  // true, 3 gives false. Missing or shorter metadata counts as older than Metal 4.
  const llvm::NamedMDNode *version = module.getNamedMetadata("air.language_version");
  if (!version || version->getNumOperands() == 0)
    return false;
  const llvm::MDNode *node = version->getOperand(0);
  if (!node || node->getNumOperands() < 2)
    return false;
  // A null operand or one that is not an integer constant yields null here, which also ends as
  // false.
  auto *major = llvm::mdconst::dyn_extract_or_null<llvm::ConstantInt>(node->getOperand(1));
  return major && uint32_t(major->getZExtValue()) >= 4;
}
} // namespace

std::string V::ZADO::describeMetallibFailure(llvm::StringRef log,
                                             const llvm::Module &module) {
  // Both phrases point to a version mismatch; the module, not the log, then decides which minimum
  // versions the user is told.
  if (log.contains("is using language version ") || log.contains("air version set to")) {
    if (targetsMetal4(module))
      return "Targeting Metal 4.0 requires Xcode with Metal 4.0 support and macOS "
             "26.0 or later.\nIf after update you still see compilation error, "
             "please submit a bug report.";
    return "Please make sure Xcode version is at least 16.0 and macOS is at least "
           "15.0.\nIf after update you still see compilation error, please submit a "
           "bug report.";
  }
  // Only this message carries the tool's log along; the other answers replace it.
  if (log.contains("unable to find utility \"metallib\""))
    return "Please make sure Xcode is installed and setup correctly\n" + log.str();
  return "Metal Compiler failed to compile metallib. Please submit a bug report.";
}

ErrorOr<RCRef<Buffer>> V::ZADO::compileMetallib(const llvm::Module &module,
                                                const CompilationOptions &options) {
  // Declared before the buffers that read these files, so it is destroyed after them and the files
  // go last.
  TemporaryFiles files;
  std::string airPath;
  if (std::error_code error = files.create("kernel", ".air", airPath))
    return ErrorOrSuccess("Failed to create temporary AIR file: " + error.message());
  {
    // The enclosing block ends the stream's life before the file is read again: its destructor
    // flushes and closes, without which the tool could see a truncated module.
    std::error_code error;
    llvm::raw_fd_ostream air(airPath, error);
    if (error)
      return ErrorOrSuccess("Failed to open AIR file for writing: " + error.message());
    llvm::consumeError(writeAIRBitcodeFile(module, air));
  }
  // The AIR is saved before the tool runs, so it is there to look at even when the compilation
  // fails.
  const std::string &prefix = options.intermediateOutputPrefix;
  if (!prefix.empty()) {
    auto air = llvm::MemoryBuffer::getFile(airPath, /*IsText=*/false,
                                           /*RequiresNullTerminator=*/false);
    if (!air || !saveTempFile(prefix, ".air", (*air)->getBuffer()))
      return ErrorOrSuccess::staticError("failed to save air to saveTempsPrefix");
  }
  std::string metallibPath;
  if (std::error_code error = files.create("kernel", ".metallib", metallibPath))
    return ErrorOrSuccess("Failed to create temporary metallib file: " +
                          error.message());

  // The enumerator's number becomes the digit of the flag: a value of 2 gives `-O2`.
  std::string level = "-O" + std::to_string(unsigned(options.optimizationLevel));
  // These are references, not copies: `level`, `airPath` and `metallibPath` must stay alive and
  // unchanged until the tool has ended.
  llvm::StringRef arguments[] = {"/usr/bin/xcrun", "-sdk", "macosx", "metal",
                                 level,            airPath, "-o",   metallibPath};
  std::string logPath;
  // A missing log file does not stop the compilation; it only makes a later failure message less
  // specific.
  bool haveLog = !files.create("metallib_error", "log", logPath);
  // The entries are stdin, stdout and stderr. `std::nullopt` inherits the stream, whereas an empty
  // path would discard it, so a missing log must not be passed as an empty string.
  std::optional<llvm::StringRef> redirects[] = {
      std::nullopt, std::nullopt,
      haveLog ? std::optional<llvm::StringRef>(logPath) : std::nullopt};
  std::string processError;
  // Blocks for at most 60 seconds. Failure to start, a crash and a timeout give negative codes, so
  // the test against zero covers them as well as the tool's own exit codes.
  int status = llvm::sys::ExecuteAndWait(arguments[0], arguments, std::nullopt,
                                         redirects, /*SecondsToWait=*/60,
                                         /*MemoryLimit=*/0, &processError);
  if (status != 0) {
    // Optional, to tell an unreadable log from an empty one: an empty log still goes to
    // `describeMetallibFailure` and gets its general message.
    std::optional<std::string> log;
    if (haveLog)
      if (auto text = llvm::MemoryBuffer::getFile(logPath))
        log = (*text)->getBuffer().str();
    if (!log)
      return ErrorOrSuccess("xcrun metallib compilation failed with code " +
                            llvm::Twine(status) + ": " + processError);
    return ErrorOrSuccess(describeMetallibFailure(*log, module));
  }

  auto metallib = llvm::MemoryBuffer::getFile(metallibPath, /*IsText=*/false,
                                              /*RequiresNullTerminator=*/false);
  if (!metallib)
    return ErrorOrSuccess("Failed to read metallib file: " +
                          metallib.getError().message());
  if (!saveTempFile(prefix, ".metallib", (*metallib)->getBuffer()))
    return ErrorOrSuccess::staticError("failed to save metallib to saveTempsPrefix");
  // The result gets its own buffer, since the file and the buffer it was read into are gone once
  // this function returns.
  RCRef<BufferOutputStream> output = BufferOutputStream::create();
  *output << (*metallib)->getBuffer();
  return RCRef<Buffer>(std::move(output));
}
