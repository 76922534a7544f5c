//===- HostCPU.cpp - The host CPU's name and features, asked once ---------===//

#include "ZADO/support/host/HostCPU.h"

#include "llvm/TargetParser/Host.h"

#include <string>

llvm::StringRef V::getHostCPUName() {
  static const std::string name = llvm::sys::getHostCPUName().str();
  return name;
}

const llvm::StringMap<bool> &V::getHostCPUFeatures() {
  static const llvm::StringMap<bool> features = llvm::sys::getHostCPUFeatures();
  return features;
}
