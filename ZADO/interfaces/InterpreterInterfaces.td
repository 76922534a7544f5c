//===- InterpreterInterfaces.td - Compile-time interpreter hooks -*- tablegen -*-===//
//
// The interface through which both compile-time interpreters run an
// operation. Dialects implement it on their operations or attach it as an
// external model.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERINTERFACES_TD
#define ZADO_INTERFACES_INTERPRETERINTERFACES_TD

include "mlir/IR/OpBase.td"

def BytecodeInterpreterOpInterface : OpInterface<"BytecodeInterpreterOpInterface"> {
  let cppNamespace = "::V";
  let description = [{
    Runs an operation in the compile-time interpreters. The handler record
    tells how much extra data the operation needs and which handlers compile,
    prepare and run it in each interpreter; an operation without the
    interface is folded.
  }];
  let methods = [
    InterfaceMethod<"The operation's handler record.",
      "::V::InterpreterOpHandlers", "getInterpreterHandlers">
  ];
}

#endif
