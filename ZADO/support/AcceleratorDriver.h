//===- AcceleratorDriver.h - The accelerator driver interface -------------===//
//
// The compiler asks the platform's accelerator driver for the accelerator of
// the host and for compilation devices of GPU targets. This machine has no
// accelerator driver: the host reports no accelerator.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_ACCELERATORDRIVER_H
#define ZADO_SUPPORT_ACCELERATORDRIVER_H

#include <string>

namespace V::Driver {

class Device {
public:
  /// The architecture of the host's accelerator ("sm_90", "gfx942", ...), or
  /// "" when there is none.
  static std::string getAcceleratorArchOrEmpty();
};

} // namespace V::Driver

#endif // ZADO_SUPPORT_ACCELERATORDRIVER_H
