//===- InterpreterDelegateInterfaces.td - Interpreter delegates -*- tablegen -*-===//
//
// The two ways an operation hands its interpretation to hooks of its own: a
// run hook alone, or prepared state with prepare and run hooks. They are
// plain marks: they add no methods and check nothing.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_TD
#define ZADO_INTERFACES_INTERPRETERDELEGATEINTERFACES_TD

include "mlir/IR/OpBase.td"

class InterpreterDelegateMark<string name> : NativeOpTrait<name # "::Trait"> {
  let cppNamespace = "::V::detail";
}

// Interpreted through a run hook alone, with no prepared state.
def InterpreterDelegateOpInterface
    : InterpreterDelegateMark<"InterpreterDelegateOpInterface">;

// Interpreted through prepared state: prepare hooks record what the operation
// computes once, run hooks produce it.
def BytecodeDelegateOpInterface
    : InterpreterDelegateMark<"BytecodeDelegateOpInterface">;

#endif
