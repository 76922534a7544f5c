//===- ComputeInterfaces.td - Cost classes of operations -*- tablegen -*-===//
//
// Operations of several dialects (zado's own, pop, MLIR's index operations
// through an extension) tell which arithmetic cost class they belong to, so
// that compile-time cost queries count them without naming them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_COMPUTEINTERFACES_TD
#define ZADO_INTERFACES_COMPUTEINTERFACES_TD

include "mlir/IR/OpBase.td"

def ZADO_ComputeOpInterface : OpInterface<"ComputeOpInterface"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    An arithmetic operation whose cost class is fixed by what it is.
  }];
  let methods = [
    InterfaceMethod<"The operation's cost class.",
      "::V::ZADO::ComputeKind", "getComputeKind">
  ];
}

#endif
