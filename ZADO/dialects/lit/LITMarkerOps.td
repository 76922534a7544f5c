//===- LITMarkerOps.td - Ownership and loop-exit markers --*- tablegen -*-===//
//
// Operations that compute nothing. Ownership markers record events the
// lifetime checker tracks; `break` and `continue` stand where the source
// wrote them until control flow is lowered; an unbound region holds a region
// declaration while the parser reads it and must never survive the parser.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_MARKER_OPS_TD
#define LIT_MARKER_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"

// Markers declare no memory effects, so that nothing erases them before the
// lit lowering does.
class LIT_OwnershipMarkOp<string mnemonic, string event>
    : LIT_Op<"ownership." # mnemonic> {
  let summary = "the value behind a reference is " # event # " here";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let assemblyFormat = "$ref `:` type($ref) attr-dict";
}

def LIT_OwnershipMarkInitializedOp
    : LIT_OwnershipMarkOp<"mark_initialized", "initialized">;
def LIT_OwnershipMarkConsumedOp
    : LIT_OwnershipMarkOp<"mark_consumed", "consumed">;
def LIT_OwnershipMarkDestroyedOp
    : LIT_OwnershipMarkOp<"mark_destroyed", "destroyed">;

def LIT_OwnershipUseOp : LIT_Op<"ownership.use"> {
  let summary = "a value is used here";
  let arguments = (ins ZADO_AnyNonTokenType:$value);
  let assemblyFormat = "$value `:` qualified(type($value)) attr-dict";
}

// Lexical exits: not terminators, and valid outside a loop until lowering.
def LIT_BreakOp : LIT_Op<"break"> {
  let summary = "the source statement `break`";
  let assemblyFormat = "attr-dict";
}

def LIT_ContinueOp : LIT_Op<"continue"> {
  let summary = "the source statement `continue`";
  let assemblyFormat = "attr-dict";
}

def LIT_UnboundRegionOp : LIT_Op<"unbound_region"> {
  let summary = "a region declaration while the parser reads its body";
  let regions = (region SizedRegion<1>:$region);
  let hasVerifier = 1;
}

#endif // LIT_MARKER_OPS_TD
