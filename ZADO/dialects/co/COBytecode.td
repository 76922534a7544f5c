//===- COBytecode.td - The co section of MLIR bytecode -----*- tablegen -*-===//
//
// The type codes of the co dialect, in record order; the dialect has no
// attributes and writes no version.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_BYTECODE_TD
#define ZADO_DIALECTS_CO_BYTECODE_TD

include "mlir/IR/BytecodeBase.td"

def CoroutineType : DialectType<(type)>;

def CODialectTypes : DialectTypes<"CO"> {
  let elems = [
    CoroutineType // code 0
  ];
}

#endif // ZADO_DIALECTS_CO_BYTECODE_TD
