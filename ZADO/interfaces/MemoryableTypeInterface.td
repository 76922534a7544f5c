//===- MemoryableTypeInterface.td - Values that live in interpreter memory ===//
//
// Types whose compile-time values can be stored into the interpreter's
// byte-addressed memory and loaded back from it. The interpreter owns the
// memory; the types own their memory images.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_TD
#define ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_TD

include "mlir/IR/OpBase.td"

def V_MemoryableTypeInterface : TypeInterface<"MemoryableTypeInterface"> {
  let cppNamespace = "::V";
  let description = [{
    A type whose constants can be written to and read from the interpreter's
    memory at an interpreter address (0 is the null address). Errors are the
    memory's own texts or the type's.
  }];
  let methods = [
    InterfaceMethod<"Writes the constant `value` of this type at `address`.",
      "::V::ErrorOrSuccess", "writeToMemory",
      (ins "::mlir::TypedAttr":$value, "int64_t":$address,
           "::V::InterpreterBase &":$interpreter)>,
    InterfaceMethod<"Reads a constant of this type from `address`.",
      "::V::ErrorOr<::mlir::TypedAttr>", "readFromMemory",
      (ins "int64_t":$address, "::V::InterpreterBase &":$interpreter)>,
  ];
}

#endif // ZADO_INTERFACES_MEMORYABLETYPEINTERFACE_TD
