//===- ComputeInterfaces.cpp - Cost classes of operations ----------------===//

#include "ZADO/interfaces/ComputeInterfaces.h"

#include "ZADO/interfaces/ComputeInterfaces.cpp.inc"
