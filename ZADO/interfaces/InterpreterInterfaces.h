//===- InterpreterInterfaces.h - Compile-time interpreter hooks -*- C++ -*-===//
//
// The operation interface through which the compile-time interpreter
// executes operations, and the result record its hooks fill.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERINTERFACES_H
#define ZADO_INTERFACES_INTERPRETERINTERFACES_H

#include "mlir/IR/OpDefinition.h"

#include <string>

namespace V {

/// What an interpreter hook reports: success, or an error message.
struct InterpretResult {
  bool succeeded = false;
  std::string error;

  static InterpretResult success() { return {true, {}}; }
  static InterpretResult failure(std::string message) {
    return {false, std::move(message)};
  }
};

} // namespace V

#include "ZADO/interfaces/InterpreterInterfaces.h.inc"
#include "ZADO/interfaces/InterpreterDelegateInterfaces.h.inc"

#endif
