//===- InterpreterDelegateInterfaces.td - Interpreter delegates -*- tablegen -*-===//
//
// Kept apart from the interpreter's own interface because they live in a
// nested namespace of their own.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_TD
#define ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_TD

include "mlir/IR/OpBase.td"

// The two ways an operation hands its interpretation to hooks of its own:
// a single run hook, or prepared state with prepare and run hooks. They mark
// the operations that use them and check nothing.
def InterpreterDelegateOpInterface
    : OpInterface<"InterpreterDelegateOpInterface"> {
  let cppNamespace = "::V::detail";
  let description = [{
    Interpreted through a run hook alone, with no prepared state.
  }];
}

def BytecodeDelegateOpInterface : OpInterface<"BytecodeDelegateOpInterface"> {
  let cppNamespace = "::V::detail";
  let description = [{
    Interpreted through prepared state: prepare hooks record what the
    operation computes once, run hooks produce it.
  }];
}

#endif
