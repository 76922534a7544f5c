//===- LITVersionOps.td - The language version ------------*- tablegen -*-===//
//
// The components of the language version the compiler implements. They stay
// symbolic in the IR; the compile-time evaluator gives them their values.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_VERSION_OPS_TD
#define LIT_VERSION_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class LIT_ZelkVersionOp<string component>
    : LIT_Op<"zelk.version." # component,
             [Pure, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the " # component # " component of the language version";
  let results = (outs LIT_ScalarIndexType:$result);
}

def LIT_ZelkVersionMajorOp : LIT_ZelkVersionOp<"major">;
def LIT_ZelkVersionMinorOp : LIT_ZelkVersionOp<"minor">;
def LIT_ZelkVersionPatchOp : LIT_ZelkVersionOp<"patch">;

#endif // LIT_VERSION_OPS_TD
