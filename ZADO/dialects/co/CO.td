//===- CO.td - The whole co dialect ------------------------*- tablegen -*-===//
//
// Entry point of mlir-tblgen for the dialect: includes every definition.
//
//===----------------------------------------------------------------------===//

include "ZADO/dialects/co/CODialect.td"
include "ZADO/dialects/co/COTypes.td"
include "ZADO/dialects/co/COOps.td"
