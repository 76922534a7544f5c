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

#include "ZADO/frontend/ParseEntry.h"
#include "ZADO/support/CompilationOptions.h"
#include "ZADO/support/ErrorOr.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/Timing.h"
#include "llvm/Option/ArgList.h"

#include <functional>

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

/// The parsed module; null after the fix-its were applied.
ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
loadSourceModule(const llvm::opt::ArgList &args, CompilationOptions &options,
                 mlir::MLIRContext &context, const SourceLoaderOptionIds &ids,
                 const ParseSourceCallback &parse);

} // namespace V

#endif // ZADO_TOOLS_ZELK_SOURCEMODULELOADER_H
