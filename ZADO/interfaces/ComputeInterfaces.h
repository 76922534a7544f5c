//===- ComputeInterfaces.h - Cost classes of operations --------*- C++ -*-===//
//
// The cost class an arithmetic operation reports, and the operation
// interface through which it reports it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_COMPUTEINTERFACES_H
#define ZADO_INTERFACES_COMPUTEINTERFACES_H

#include "mlir/IR/OpDefinition.h"

#include <cstdint>

namespace V::ZADO {

/// The count of a cost summary an operation adds to.
enum class ComputeKind : uint32_t {
  Addition = 0,
  Comparison = 1,
  Division = 2,
  Multiplication = 3,
  MultiplyAdd = 4,
};

} // namespace V::ZADO

#include "ZADO/interfaces/ComputeInterfaces.h.inc"

#endif // ZADO_INTERFACES_COMPUTEINTERFACES_H
