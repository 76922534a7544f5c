//===- LITOpInterfaces.cpp - Interfaces of lit declarations ---------------===//

#include "ZADO/dialects/lit/LITOpInterfaces.h"

#include "ZADO/dialects/lit/LITOpInterfaces.cpp.inc"
