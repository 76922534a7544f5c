//===- AcceleratorDriver.cpp - No accelerator on this platform ------------===//

#include "ZADO/support/AcceleratorDriver.h"

std::string V::Driver::Device::getAcceleratorArchOrEmpty() { return ""; }
