//===- MemoryableTypeInterface.cpp - Values that live in interpreter memory ===//

#include "ZADO/interfaces/MemoryableTypeInterface.h"

#include "ZADO/interfaces/MemoryableTypeInterface.cpp.inc"
