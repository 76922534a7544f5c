//===- LLVMBackends.h - Registering the LLVM back ends -----------*- C++ -*-===//
//
// A back end's description (target info, MC layer, assembly printer and
// parser) is a handful of registrations; its code generator registers every
// pass it has, each under a run-once guard, and a build for one triple needs
// the code generator of that triple alone. So the descriptions are registered
// up front and a code generator when a target machine is first asked of it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_LLVMBACKENDS_H
#define ZADO_SUPPORT_IR_LLVMBACKENDS_H

#include "llvm/ADT/StringRef.h"

namespace llvm {
class Triple;
} // namespace llvm

namespace V {

/// Registers the descriptions of the back ends the compiler generates code
/// for: AArch64, AMDGPU, Hexagon, NVPTX, RISC-V, X86 and Xtensa.
void initializeCompilerTargets();

/// Makes the back end that \p triple names able to create target machines:
/// the code generator of the compiler's back end for the triple's
/// architecture, or of every back end LLVM has for another architecture.
/// The target's description must be registered already.
void initializeTargetMachines(const llvm::Triple &triple);

/// \p features without the settings ("+name", "-name") of names the target
/// of \p triple does not know: LLVM prints its warning
/// each time a target machine or subtarget parses them, so once the build
/// has reported them they are left out of what later machines see. The text
/// itself when every entry is known or the target cannot be found; otherwise
/// a text that lives as long as the process. Target descriptions must be
/// registered already.
llvm::StringRef getRecognizedFeatures(const llvm::Triple &triple,
                                      llvm::StringRef features);

} // namespace V

#endif // ZADO_SUPPORT_IR_LLVMBACKENDS_H
