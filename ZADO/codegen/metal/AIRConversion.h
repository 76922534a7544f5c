//===- AIRConversion.h - Steps of the AIR conversion ------------*- C++ -*-===//
//
// The AIR conversion (MetalAIRPass) runs a fixed sequence of steps; the ones
// that write the metadata the Metal toolchain reads live in AIRMetadata.cpp
// and are declared here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_METAL_AIRCONVERSION_H
#define ZADO_CODEGEN_METAL_AIRCONVERSION_H

#include "llvm/ADT/StringRef.h"

#include <array>
#include <string>

namespace llvm {
class Module;
} // namespace llvm

namespace V::ZADO {

/// Metal, AIR and OS versions of a module, read from its target features.
struct AIRTargetVersions {
  std::array<unsigned, 3> metalVersion = {3, 2, 0};
  std::array<unsigned, 3> airVersion = {2, 7, 0};
  std::string osVersion = "15.0.0";
};

/// Reads "major[_minor[_patch]]" from the start of \p Text; missing numbers
/// are 0 and each number keeps its low 32 bits.
std::array<unsigned, 3> parseFeatureVersion(llvm::StringRef Text);

/// Module-level named metadata, module flags and `air.version`.
void emitModuleMetadata(llvm::Module &M, const AIRTargetVersions &Versions);

/// Turns external threadgroup declarations into bound constant pointers
/// listed in `air.global_bindings`.
void bindThreadgroupGlobals(llvm::Module &M);

/// One `air.kernel` entry per kernel, describing its arguments.
void emitKernelEntries(llvm::Module &M);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_METAL_AIRCONVERSION_H
