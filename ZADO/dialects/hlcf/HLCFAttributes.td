//===- HLCFAttributes.td - Loop-shaping attributes ---------*- tablegen -*-===//
//
// How far a loop is unrolled, how a counted loop compares its induction
// variable with the upper bound, and whether the induction variable counts
// up or down. hlcf.loop and hlcf.for hold them as properties.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_HLCF_ATTRIBUTES_TD
#define ZADO_DIALECTS_HLCF_ATTRIBUTES_TD

include "ZADO/dialects/hlcf/HLCFDialect.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/EnumAttr.td"

class HLCF_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<HLCF_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

// 0 is "none" (no unrolling), -1 "full", N > 0 a factor.
def HLCF_UnrollLevelAttr : HLCF_Attr<"UnrollLevel", "unroll_level"> {
  let summary = "loop unroll level";
  let parameters = (ins "int32_t":$value);
  let assemblyFormat = "custom<UnrollLevel>($value)";
  let constBuilderCall = "::V::HLCF::UnrollLevelAttr::get($_builder.getContext(), $0)";
}

def HLCF_ForLoopBoundCmpPredicate
    : I32EnumAttr<"ForLoopBoundCmpPredicate",
                  "signed comparison of the induction variable with the bound", [
      I32EnumAttrCase<"sgt", 0>,
      I32EnumAttrCase<"slt", 1>,
      I32EnumAttrCase<"sge", 2>,
      I32EnumAttrCase<"sle", 3>]> {
  let cppNamespace = "::V::HLCF";
  let genSpecializedAttr = 0;
}

def HLCF_ForLoopIndVarCompute
    : I32EnumAttr<"ForLoopIndVarCompute",
                  "how the step is applied to the induction variable", [
      I32EnumAttrCase<"add", 0>,
      I32EnumAttrCase<"sub", 1>]> {
  let cppNamespace = "::V::HLCF";
  let genSpecializedAttr = 0;
}

def HLCF_ForLoopBoundCmpPredicateAttr
    : EnumAttr<HLCF_Dialect, HLCF_ForLoopBoundCmpPredicate,
               "for_loop_bound_cmp_predicate"> {
  let summary = "loop unroll bound compare predicate type";
  let assemblyFormat = "$value";
}

def HLCF_ForLoopIndVarComputeAttr
    : EnumAttr<HLCF_Dialect, HLCF_ForLoopIndVarCompute,
               "for_loop_ind_var_compute"> {
  let summary = "loop unroll induction variable compute type";
  let assemblyFormat = "$value";
}

#endif // ZADO_DIALECTS_HLCF_ATTRIBUTES_TD
