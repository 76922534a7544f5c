//===- LinkStep.h - Linking the emitted archive into the output -----------===//
//
// `zelk build` ends, for executables, shared libraries and objects, by
// writing the archive the object compiler emitted, or by linking it with the
// machine's C compiler driver together with the compiler runtime, the
// runtime libraries and the user's linker arguments.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_LINKSTEP_H
#define ZADO_TOOLS_ZELK_LINKSTEP_H

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <functional>
#include <string>
#include <vector>

namespace llvm::opt {
class ArgList;
} // namespace llvm::opt

namespace V {
struct CompilationOptions;

/// What `--emit` selects; the link step serves Exe, SharedLib and Object.
enum class EmitKind : int32_t {
  Exe = 0,
  SharedLib = 1,
  Object = 2,
  LLVM = 3,
  LLVMBitcode = 4,
  Asm = 5
};

/// The command table's identifiers of the options the link step reads.
struct LinkOptionIds {
  unsigned input = 0;
  unsigned output = 0;
  unsigned xlinker = 0;
};

/// What a link read and made, for a build that stores its output.
struct LinkRecord {
  /// The output's bytes.
  std::string output;
  /// The files the link read besides the archive, the C driver first, and
  /// the linker it started.
  std::vector<std::string> filesRead;
  /// The paths the link's searches found no file at: the linker's for
  /// libraries, and the search of PATH for the C driver.
  std::vector<std::string> pathsProbed;
  /// Set when the files the link read are not all known.
  bool incomplete = false;
  /// The caller's work that needs nothing of the link, done while the
  /// linker runs (it may be run again after a link that had to be repeated).
  std::function<void()> whileLinking;
  /// The same for work that may print: done while the linker runs when the
  /// linker's messages are held back until it ends, before it starts when
  /// they reach standard error as it runs (it may be run again too).
  std::function<void()> beforeLinkerMessages;
};

/// Writes or links \p archive into the output of \p kind, which must not be
/// one of \p inputs (OutputFiles.h); 0 on success, 1 after a reported error.
/// With \p record, the link also says what it read.
int linkOutput(EmitKind kind, const CommandInvocation &invocation,
               const llvm::opt::ArgList &args, const LinkOptionIds &ids,
               const CompilationOptions &options, llvm::StringRef archive,
               llvm::ArrayRef<std::string> inputs, LinkRecord *record = nullptr);

/// The output of \p kind as the link step names it: the last `-o`, else the
/// default name in the current folder.
std::string getLinkOutputPath(EmitKind kind, const llvm::opt::ArgList &args,
                              const LinkOptionIds &ids);

/// Writes \p output, what linkOutput made of the same command before, as
/// the output of \p kind: to the same path, under the same policy and with
/// the same errors.
int writeLinkedOutput(EmitKind kind, const CommandInvocation &invocation,
                      const llvm::opt::ArgList &args, const LinkOptionIds &ids,
                      llvm::StringRef output, llvm::ArrayRef<std::string> inputs);

/// The head of the driver's command line: for an executable the driver, the
/// archive and the compiler runtime; for a shared library the archive whole.
llvm::SmallVector<llvm::StringRef>
buildLinkerBaseArguments(EmitKind kind, llvm::StringRef driver,
                         llvm::StringRef archivePath,
                         llvm::StringRef compilerRTPath);

} // namespace V

#endif // ZADO_TOOLS_ZELK_LINKSTEP_H
