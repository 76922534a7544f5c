//===- TargetDescription.h - CPU target descriptions and feature strings -*- C++ -*-===//
//
// CPU target descriptions built from Clang's target information and LLVM's
// target parser tables, and the comma-separated feature strings
// (+avx2,+fma,-avx512f) through which target features travel.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TARGETDESCRIPTION_H
#define ZADO_SUPPORT_TARGETDESCRIPTION_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/TargetParser/Triple.h"

#include <cstdint>
#include <string>
#include <vector>

namespace V {

/// A triple, a CPU and the features it has (sorted) and lacks.
struct CPUTargetInfo {
  llvm::Triple triple;
  std::string cpu;
  std::vector<std::string> supportedFeatures;
  std::vector<std::string> unsupportedFeatures;
};

/// The names of a feature string, split by sign, each in first-mention order.
struct FeatureSelection {
  std::vector<std::string> enabled;
  std::vector<std::string> disabled;
};

/// The host: LLVM's default triple and host CPU, with the CPU's features split
/// by what the running processor really has.
ErrorOr<CPUTargetInfo> getHostTargetInfo();
/// The names of the features \p cpu enables by default on \p triple, sorted.
ErrorOr<std::vector<std::string>> getCPUFeatureList(llvm::StringRef triple,
                                                    llvm::StringRef cpu);
/// The target named by a triple, an architecture or CPU name with optional
/// +feature/+nofeature modifiers, and a tuning CPU.
ErrorOr<CPUTargetInfo> resolveTargetInfo(llvm::StringRef triple, llvm::StringRef arch,
                                         llvm::StringRef cpu, llvm::StringRef tuneCPU);
/// The host's feature string, or "" when the host cannot be described.
std::string getHostCPUFeatureString();
/// +supported names, then -unsupported names, joined by commas.
std::string formatFeatureString(const CPUTargetInfo &info);
ErrorOr<FeatureSelection> parseFeatureString(llvm::StringRef features);
/// True when some entry is exactly "+" followed by \p name.
bool hasEnabledFeature(llvm::StringRef features, llvm::StringRef name);
/// 512 with an avx512 feature, 256 with avx2, else 128.
int64_t getSIMDBitWidthFromFeatureString(llvm::StringRef features);
/// A device reference as text: name:index.
std::string formatDeviceRef(llvm::StringRef name, uint64_t index);

} // namespace V

#endif // ZADO_SUPPORT_TARGETDESCRIPTION_H
