//===- OutputFiles.h - Writing a command's output file -----------*- C++ -*-===//
//
// Every output a command produces (an executable, a shared library, an
// object, LLVM IR text or bitcode, assembly, a precompiled package, a
// documentation file) reaches its path through one policy:
//
// - "-" is standard output;
// - a path that is one of the command's inputs is refused: the build would
//   overwrite what it reads;
// - an existing special file (a device, a FIFO) is written in place, never
//   replaced: renaming a regular file onto `/dev/null` replaces the device;
// - anything else gets a complete file: the bytes go to a temporary file
//   beside the target, which replaces it only once everything was written,
//   so a failed write (a full disk) leaves no partial output and keeps the
//   file that was there. A symbolic link stays: the file it leads to is the
//   target.
//
// Failures are errors that name the path, never LLVM's fatal stream errors.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOST_OUTPUTFILES_H
#define ZADO_SUPPORT_HOST_OUTPUTFILES_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <string>

namespace V {

/// Where an output path leads.
struct OutputTarget {
  enum Kind {
    /// "-".
    StandardOutput,
    /// An existing device, FIFO or socket, written in place.
    SpecialFile,
    /// A regular file (or none yet) at `path`, replaced whole.
    RegularFile,
  };
  Kind kind = RegularFile;
  /// The file written: the given path with symbolic links followed.
  std::string path;
};

/// Why an output could not be written.
struct OutputError {
  enum Kind {
    /// The output cannot be opened or created (a missing folder, a folder,
    /// no permission): `message` is the system's reason.
    Open,
    /// Writing failed (a full disk): `message` names the path.
    Write,
    /// The path is one of the inputs: `message` names the path.
    Input,
    /// What makes the file failed: `message` is its own.
    Produce,
  };
  Kind kind;
  std::string message;
};

/// Sets \p target to where \p path leads, or says why it cannot be an
/// output: it names one of \p inputs (the same file, also through a link),
/// it is a folder, or its symbolic links do not end.
std::optional<OutputError> resolveOutputTarget(llvm::StringRef path,
                                               llvm::ArrayRef<std::string> inputs,
                                               OutputTarget &target);

/// Writes \p bytes as the output \p path under the policy above.
std::optional<OutputError> writeOutputFile(llvm::StringRef path,
                                           llvm::StringRef bytes,
                                           llvm::ArrayRef<std::string> inputs);

/// Makes the output \p path with \p produce, which creates a complete file
/// at the path it is given (a linker's `-o`). The file is made beside a
/// regular target and renamed onto it; for standard output or a special
/// file it is made in the temporary folder and copied. Nothing is left
/// behind on failure.
std::optional<OutputError>
produceOutputFile(llvm::StringRef path, llvm::ArrayRef<std::string> inputs,
                  llvm::function_ref<ErrorOrSuccess(llvm::StringRef)> produce);

/// Writes \p bytes as the output \p path as a linker makes its output:
/// through produceOutputFile, executable as the umask allows.
std::optional<OutputError>
writeExecutableOutputFile(llvm::StringRef path, llvm::StringRef bytes,
                          llvm::ArrayRef<std::string> inputs);

} // namespace V

#endif // ZADO_SUPPORT_HOST_OUTPUTFILES_H
