//===- MemoryableTypeInterface.h - Values that live in interpreter memory -*- C++ -*-===//
//
// The interpreter is built above every dialect; the interface only passes it
// through by reference, so a declaration suffices here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_H
#define ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_H

#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"

#include <cstdint>

namespace V {
class InterpreterBase;
} // namespace V

#include "ZADO/interfaces/MemoryableTypeInterface.h.inc"

#endif // ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_H
