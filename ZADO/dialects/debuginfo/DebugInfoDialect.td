//===- DebugInfoDialect.td - The debuginfo dialect ---------*- tablegen -*-===//
//
// The dialect that carries source-level debug information from the front end
// to the LLVM dialect.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DIALECT_TD
#define ZADO_DIALECTS_DEBUGINFO_DIALECT_TD

include "mlir/IR/DialectBase.td"

def DebugInfo_Dialect : Dialect {
  let name = "debuginfo";
  let cppNamespace = "::V::DebugInfo";
  let summary = "Source-level debug information of Zelk programs.";
  let useDefaultAttributePrinterParser = 1;
  let useDefaultTypePrinterParser = 1;
  let extraClassDeclaration = [{
    void registerAttributes();
    void registerTypes();
  }];
}

#endif
