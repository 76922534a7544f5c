//===- SourceDefines.cpp - The compile-time environment of a compilation --===//

#include "SourceDefines.h"

using namespace V;

// Passes the define texts made from the options and user values to the attribute builder and
// returns its result.
ErrorOr<ZADO::EnvAttr>
V::getSourceDefines(const CompilationOptions &options, mlir::MLIRContext *context,
                    llvm::ArrayRef<std::string> userDefines) {
  return ZADO::EnvAttr::getFromDefines(
      context, getSourceDefineTexts(options, userDefines));
}
