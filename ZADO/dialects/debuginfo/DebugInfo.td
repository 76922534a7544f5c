//===- DebugInfo.td - The whole debuginfo dialect ----------*- tablegen -*-===//
//
// Entry point of mlir-tblgen for the dialect: includes every definition.
//
//===----------------------------------------------------------------------===//

include "ZADO/dialects/debuginfo/DebugInfoDialect.td"
include "ZADO/dialects/debuginfo/DebugInfoEnums.td"
include "ZADO/dialects/debuginfo/DebugInfoAttributes.td"
include "ZADO/dialects/debuginfo/DebugInfoTypes.td"
include "ZADO/dialects/debuginfo/DebugInfoOps.td"
