//===- CODialect.td - The co dialect -----------------------*- tablegen -*-===//
//
// Coroutines: the handle type and the operations that start, await, suspend,
// resume and release coroutines, from the lowering of lit to the async
// lowering.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_DIALECT_TD
#define ZADO_DIALECTS_CO_DIALECT_TD

include "mlir/IR/DialectBase.td"
include "mlir/IR/OpBase.td"

def CO_Dialect : Dialect {
  let name = "co";
  let cppNamespace = "::V::ZADO::CO";
  let summary = "Coroutines of asynchronous Zelk functions.";
  // Call inlining and the canonicalisation of co.await build hlcf loops.
  let dependentDialects = ["::V::ZADO::ZADODialect", "::V::HLCF::HLCFDialect"];
  let useDefaultTypePrinterParser = 1;
  let extraClassDeclaration = [{
    void registerTypes();
  }];
}

class CO_Op<string mnemonic, list<Trait> traits = []>
    : Op<CO_Dialect, mnemonic, traits>;

#endif // ZADO_DIALECTS_CO_DIALECT_TD
