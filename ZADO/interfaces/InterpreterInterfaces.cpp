//===- InterpreterInterfaces.cpp - Compile-time interpreter hooks ---------===//
//
// Definitions generated for the interpreter's operation interface.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interfaces/InterpreterInterfaces.h"

#include "ZADO/interfaces/InterpreterInterfaces.cpp.inc"
