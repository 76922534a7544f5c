//===- AcceleratorDriver.h - The accelerator driver interface -------------===//
//
// The compiler asks the platform's accelerator driver for the accelerator of
// the host and for compilation devices of GPU targets. This machine has no
// accelerator driver: the host reports no accelerator.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ACCELERATORDRIVER_H
#define ZADO_SUPPORT_ACCELERATORDRIVER_H

#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/async/RCRef.h"

#include <memory>
#include <string>

namespace V::Driver {

class Device {
public:
  /// The architecture of the host's accelerator ("sm_90", "gfx942", ...), or
  /// "" when there is none.
  static std::string getAcceleratorArchOrEmpty();
};

/// Compiles device code (PTX) into the accelerator's loadable binary.
class CompilationDevice {
public:
  /// A device for \p kind ("cuda") and \p arch. Without an accelerator
  /// driver there is none.
  static ErrorOr<std::unique_ptr<CompilationDevice>> create(llvm::StringRef kind,
                                                           llvm::StringRef arch);
  virtual ~CompilationDevice();
  /// The binary of \p code; \p debugLevel is "full", "line-tables" or "".
  virtual ErrorOr<RCRef<Buffer>> compile(llvm::StringRef code,
                                         llvm::StringRef debugLevel,
                                         int32_t optimizationLevel,
                                         llvm::StringRef options) = 0;
};

} // namespace V::Driver

#endif // ZADO_SUPPORT_ACCELERATORDRIVER_H
