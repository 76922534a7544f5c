//===- SourceDefines.h - The compile-time environment of a compilation ----===//
//
// The options of a compilation become source-level defines
// (__OPTIMIZATION_LEVEL, __DEBUG_LEVEL, __SANITIZE_ADDRESS) beside the user's
// -D values, which the program reads at compile time through `std.defines`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_SOURCEDEFINES_H
#define ZADO_TOOLS_ZELK_SOURCEDEFINES_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/ErrorOr.h"

namespace V {

/// The `#zado.env` of the options' defines followed by \p userDefines; a
/// name defined twice is an error.
ErrorOr<ZADO::EnvAttr> getSourceDefines(const CompilationOptions &options,
                                        mlir::MLIRContext *context,
                                        llvm::ArrayRef<std::string> userDefines);

} // namespace V

#endif // ZADO_TOOLS_ZELK_SOURCEDEFINES_H
