//===- FunctionLikeInterface.td - Function bodies of every dialect -*- tablegen -*-===//
//
// The operations whose body is a function: returns inside it return from it,
// and it is the root of the structured control flow below it. Every
// function-like operation also carries the debug-scope interfaces
// (DebugScopeInterfaces.td); they are not declared as bases here because
// their methods return debuginfo attributes, which this layer cannot see,
// and the control-flow checks below the dialects must be able to ask for
// this interface.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_TD
#define ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_TD

include "mlir/IR/OpBase.td"

def FunctionLike
    : OpInterface<"FunctionLike"> {
  let cppNamespace = "::V::ZADO";
  let description = [{
    A function body of any dialect: returns inside it return from it, and it
    is the root of the structured control flow of its body, which its
    verification checks.
  }];
  let methods = [
    InterfaceMethod<"The function's result types.",
      "::mlir::TypeRange", "getResultTypes">,
    InterfaceMethod<"The region that holds the function's body.",
      "::mlir::Region *", "getCallableRegion", (ins), [{}], [{
        return &$_op->getRegion(0);
      }]>
  ];
  let verify = [{
    return ::V::HLCF::verifyControlFlowRoot($_op);
  }];
}

#endif // ZADO_INTERFACES_FUNCTIONLIKEINTERFACE_TD
