//===- COTypes.td - The coroutine handle type --------------*- tablegen -*-===//
//
// `!co.routine`: the handle of one coroutine instance, as large and aligned
// as a pointer of the default address space.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_TYPES_TD
#define ZADO_DIALECTS_CO_TYPES_TD

include "ZADO/dialects/co/CODialect.td"
include "ZADO/interfaces/DataLayoutInterface.td"
include "mlir/IR/AttrTypeBase.td"

def CO_CoroutineType : TypeDef<CO_Dialect, "Coroutine",
    [DeclareTypeInterfaceMethods<V_DataLayoutInterface>]> {
  let mnemonic = "routine";
  let summary = "A coroutine handle.";
}

#endif // ZADO_DIALECTS_CO_TYPES_TD
