//===- AcceleratorDriver.cpp - No accelerator on this platform ------------===//

#include "ZADO/support/async/AcceleratorDriver.h"

// Answers for a host without an accelerator: the architecture is empty and create returns a static
// error instead of a device.
std::string V::Driver::Device::getAcceleratorArchOrEmpty() { return ""; }

V::ErrorOr<std::unique_ptr<V::Driver::CompilationDevice>>
V::Driver::CompilationDevice::create(llvm::StringRef, llvm::StringRef) {
  return ErrorOrSuccess::staticError("no accelerator driver is installed");
}

V::Driver::CompilationDevice::~CompilationDevice() = default;
