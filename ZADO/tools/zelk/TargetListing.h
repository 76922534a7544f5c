//===- TargetListing.h - Target listings of `zelk build` --------*- C++ -*-===//
//
// The informational options of `zelk build`: the code generators compiled
// into the compiler, the accelerator architectures, the CPUs of a triple,
// and the target that results from all target options.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_TARGETLISTING_H
#define ZADO_TOOLS_ZELK_TARGETLISTING_H

#include "ZADO/dialects/target/VDialect.h"

#include "llvm/ADT/StringRef.h"

#include <string>

namespace V {

/// "Registered Targets:" and one line per code generator, sorted by name.
int printRegisteredTargets();
/// The fixed list of GPU and accelerator architectures.
int printSupportedAccelerators();
/// The CPUs clang knows for \p triple; 1 with a message on standard error
/// when there is no triple or the triple is not known.
int printSupportedCPUs(llvm::StringRef triple);
/// The triple, CPU, features and accelerator of \p targetInfo.
void printEffectiveTarget(TargetInfoAttr targetInfo);
/// A triple as arch-vendor-os[-environment], empty parts as "unknown".
std::string formatTargetTriple(llvm::StringRef triple);

} // namespace V

#endif // ZADO_TOOLS_ZELK_TARGETLISTING_H
