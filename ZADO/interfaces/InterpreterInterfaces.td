//===- InterpreterInterfaces.td - Compile-time interpreter hooks -*- tablegen -*-===//
//
// The hooks through which the compile-time interpreter executes an operation.
// Dialects attach them as external models.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_INTERPRETERINTERFACES_TD
#define ZADO_INTERFACES_INTERPRETERINTERFACES_TD

include "mlir/IR/OpBase.td"

def BytecodeInterpreterOpInterface : OpInterface<"BytecodeInterpreterOpInterface"> {
  let cppNamespace = "::V";
  let description = [{
    Executes an operation in the compile-time interpreter. Each hook fills a
    result record: success (computed values, if any, go to the interpreter's
    result receiver) or an error.
  }];
  let methods = [
    InterfaceMethod<"Executes the operation in the compiled interpreter.",
      "void", "execute", (ins "::V::InterpretResult &":$result)>,
    InterfaceMethod<"Executes the operation in the frame interpreter.",
      "void", "executeInFrame", (ins "::V::InterpretResult &":$result)>
  ];
}

#endif
