//===- TargetOptions.h - The target options of the compiling commands -----===//
//
// --target-triple/--target-cpu/--target-features or --march/--mcpu/--mtune,
// the accelerator, code and relocation models decide the target fields of
// the compilation options and the target description that the pipeline
// compiles for.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_TARGETOPTIONS_H
#define ZADO_TOOLS_ZELK_TARGETOPTIONS_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/Option/ArgList.h"

namespace V {
struct SharedOptionIds;

/// Reads the target options (\p ids' target slots) into \p options and
/// builds the target description into \p targetInfo.
ErrorOrSuccess readTargetOptions(const llvm::opt::ArgList &args,
                                 CompilationOptions &options,
                                 mlir::MLIRContext &context,
                                 const SharedOptionIds &ids,
                                 TargetInfoAttr &targetInfo);

/// The target description of an architecture with extension syntax
/// (--march/--mcpu/--mtune).
ErrorOr<TargetInfoAttr> buildTargetInfo(mlir::MLIRContext &context,
                                        llvm::StringRef triple,
                                        llvm::StringRef arch, llvm::StringRef cpu,
                                        llvm::StringRef tuneCPU,
                                        llvm::StringRef accelerator,
                                        int32_t relocModel);

} // namespace V

#endif // ZADO_TOOLS_ZELK_TARGETOPTIONS_H
