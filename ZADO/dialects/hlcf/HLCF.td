//===- HLCF.td - The whole hlcf dialect --------------------*- tablegen -*-===//
//
// Entry point of mlir-tblgen for the dialect: includes every definition.
//
//===----------------------------------------------------------------------===//

include "ZADO/dialects/hlcf/HLCFDialect.td"
include "ZADO/dialects/hlcf/HLCFAttributes.td"
include "ZADO/dialects/hlcf/HLCFOps.td"
