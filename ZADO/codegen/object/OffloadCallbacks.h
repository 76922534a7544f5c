//===- OffloadCallbacks.h - Offload compilation during elaboration -*- C++ -*-===//
//
// Accelerator code is compiled while the host program is elaborated: the
// elaborator asks for one function compiled for a target (the compile-time
// `compile_assembly`), or hands over the kernels its `zado.compile_offload`
// operations collected, grouped by target and emission options. Each
// request builds a device module from the host's symbols, elaborates and
// lowers it with a nested pipeline that carries the same services, compiles
// it through an object compiler of its own and returns the artefacts as
// `!zado.string` attributes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H
#define ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H

#include "ZADO/codegen/object/AsmStubs.h"
#include "ZADO/codegen/object/Offload.h"

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/transforms/elaborator/OffloadRequests.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"

namespace V::ZADO {

//===----------------------------------------------------------------------===//
// The services
//===----------------------------------------------------------------------===//

ErrorOrSuccess compileOffloadFunctionsCallback(OffloadFunctionsRequest &request);
ErrorOrSuccess compileOffloadBundleCallback(OffloadBundleRequest &request);

/// Both services, as the main pipeline hands them to the elaborator.
inline OffloadCallbacks getOffloadCallbacks() {
  return {compileOffloadFunctionsCallback, compileOffloadBundleCallback};
}

/// The 32 lowercase hexadecimal digits of the XXH3-128 digest of \p bytes:
/// the low half, then the high half, each from its least significant byte.
std::string getArtefactDigest(llvm::StringRef bytes);

/// Copies the target settings of \p target into \p options.
void applyTargetSettings(CompilationOptions &options, TargetInfoAttr target);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_OFFLOADCALLBACKS_H
