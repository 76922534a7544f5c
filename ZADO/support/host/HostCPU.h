//===- HostCPU.h - The host CPU's name and features, asked once -----------===//
//
// LLVM answers the host CPU's name and features anew on every call, with a
// run of CPUID instructions each time; under a hypervisor every one of them
// traps to it, and a build asks a dozen times between its options, its
// target description, its stored-build key and telemetry. The answers
// cannot change while the process runs, so the first is kept.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOSTCPU_H
#define ZADO_SUPPORT_HOSTCPU_H

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

namespace V {

/// llvm::sys::getHostCPUName(), computed on the first call.
llvm::StringRef getHostCPUName();

/// llvm::sys::getHostCPUFeatures(), computed on the first call; empty where
/// LLVM cannot tell.
const llvm::StringMap<bool> &getHostCPUFeatures();

} // namespace V

#endif // ZADO_SUPPORT_HOSTCPU_H
