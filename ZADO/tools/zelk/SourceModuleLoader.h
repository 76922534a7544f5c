//===- SourceModuleLoader.h - Loading the source module ---------*- C++ -*-===//
//
// build, run and precompile turn their input into an MLIR module through one
// loader: it reads the options that shape parsing and diagnostics, lets the
// command's parse callback run the front end, handles the two experimental
// fix-it modes and marks the module with the bitcode libraries to link and
// the compile-time environment.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_SOURCEMODULELOADER_H
#define ZADO_TOOLS_ZELK_SOURCEMODULELOADER_H

#include "ProcessContext.h"

#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/cli/CommandRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/Timing.h"
#include "llvm/Option/ArgList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace V {

/// Runs the front end for the loader; null when parsing failed.
using ParseSourceCallback =
    std::function<mlir::OwningOpRef<mlir::ModuleOp>(const ZADO::ParseRequest &,
                                                    mlir::TimingScope &)>;

/// The command's identifiers of the options the loader reads; 0 for an
/// option the command does not have.
struct SourceLoaderOptionIds {
  unsigned diagnoseMissingDocStrings = 0, razNotesPerDiagnostic = 0,
           define = 0, stripFilePrefix = 0, disableBuiltins = 0,
           searchPaths = 0, experimentalFixit = 0,
           experimentalExportFixit = 0;
};

/// Fills a SourceLoaderOptionIds from the OPT_ enumerators of a table
/// generated from SharedCompileOptions.td (expand where they are in scope).
#define ZELK_SOURCE_LOADER_OPTION_IDS                                          \
  [] {                                                                         \
    ::V::SourceLoaderOptionIds ids;                                            \
    ids.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;          \
    ids.razNotesPerDiagnostic = OPT_raz_notes_per_diagnostic;                  \
    ids.define = OPT_D;                                                        \
    ids.stripFilePrefix = OPT_strip_file_prefix;                               \
    ids.disableBuiltins = OPT_disable_builtins;                                \
    ids.searchPaths = OPT_zelk_search_paths;                                   \
    ids.experimentalFixit = OPT_experimental_fixit;                            \
    ids.experimentalExportFixit = OPT_experimental_export_fixit;               \
    return ids;                                                                \
  }()

/// The process context of a compiling command (\p commandName), with a CPU
/// device sized by the options, reachable from \p mlirContext, whose own
/// threading is then that device's worker pool.
ErrorOr<ContextRef> createCompileContext(llvm::StringRef commandName,
                                         const CompilationOptions &options,
                                         mlir::MLIRContext &mlirContext);

/// Ends a command's use of \p mlirContext when the process ends after it:
/// the process context attached to it is released as the MLIR context's
/// destruction would release it, and the MLIR context itself is left for
/// the exit to reclaim (tearing down every attribute, type and operation it
/// uniqued only delays the exit).
void retireCompileContext(std::unique_ptr<mlir::MLIRContext> mlirContext);

/// The parse callback of `build` and `run`: the front end on the main file
/// of \p sourceMgr, holding its own reference to the process context.
ParseSourceCallback makeParseSourceCallback(ContextRef context,
                                            llvm::SourceMgr &sourceMgr);

/// The parsed module; null after the fix-its were applied. \p filesRead,
/// when given, receives the path of every file the front end read, which no
/// output of the command may replace (the exported fix-its' neither).
ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
loadSourceModule(const llvm::opt::ArgList &args, CompilationOptions &options,
                 mlir::MLIRContext &context, const SourceLoaderOptionIds &ids,
                 const ParseSourceCallback &parse,
                 std::vector<std::string> *filesRead = nullptr);

/// What a compiling command goes on with after the loader: the module and
/// every file the front end read, or no module and the status the command
/// ends with (1 once the loader's error is reported, 0 after the fix-its).
struct OpenedSourceModule {
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::vector<std::string> filesRead;
  int32_t exitStatus = 0;
};

/// loadSourceModule for a command: its error is reported as \p command's.
OpenedSourceModule openSourceModule(const CommandInvocation &command,
                                    const llvm::opt::ArgList &args,
                                    CompilationOptions &options,
                                    mlir::MLIRContext &context,
                                    const SourceLoaderOptionIds &ids,
                                    const ParseSourceCallback &parse);

} // namespace V

#endif // ZADO_TOOLS_ZELK_SOURCEMODULELOADER_H
