//===- InterpDialect.td - The interp dialect definition ----*- tablegen -*-===//
//
// The interpreter keeps compile-time pointers and snapshots of its memory in
// IR as attributes of this dialect, so that they print, parse and travel
// through bytecode like any other value. The dialect has no operations and no
// types.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_INTERPDIALECT_TD
#define ZADO_INTERPRETER_INTERPDIALECT_TD

include "mlir/IR/DialectBase.td"

def Interpreter_Dialect : Dialect {
  let name = "interp";
  let cppNamespace = "::V";
  let summary = "Interpreter pointers and memory snapshots";
  let useDefaultAttributePrinterParser = 1;
  let extraClassDeclaration = [{
  private:
    void registerAttributes();

  public:
  }];
}

#endif // ZADO_INTERPRETER_INTERPDIALECT_TD
