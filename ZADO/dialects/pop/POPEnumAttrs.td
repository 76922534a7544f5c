//===- POPEnumAttrs.td - The nine enumeration attributes ----*- tablegen -*-===//
//
// One attribute per enumeration, holding one case (a set of flags for the
// fast-math flags). The generated parsers give the messages that name the
// enumeration and its keywords.
//
//===----------------------------------------------------------------------===//

#ifndef POP_ENUM_ATTRS_TD
#define POP_ENUM_ATTRS_TD

include "ZADO/dialects/pop/POPBase.td"

class POP_EnumAttr<EnumAttrInfo enumInfo, string attrMnemonic>
    : EnumAttr<POP_Dialect, enumInfo, attrMnemonic> {
  // The generated printer writes a blank before the keyword: that is the
  // blank between mnemonic and keyword. Inside other attributes and
  // operations the keyword is written alone (printEnumKeyword).
  let assemblyFormat = "$value";
}

def POP_FastmathFlagsAttr : POP_EnumAttr<POP_FastmathFlags, "fmf">;
def POP_GlobalAllocAddressSpaceAttr
    : POP_EnumAttr<POP_GlobalAllocAddressSpace, "global_alloc_addr_space">;
def POP_AtomicOrderingAttr : POP_EnumAttr<POP_AtomicOrdering, "atomic_ordering">;
def POP_AtomicBinOpAttr : POP_EnumAttr<POP_AtomicBinOp, "bin_op">;
def POP_IntLiteralBinKindAttr
    : POP_EnumAttr<POP_IntLiteralBinKind, "int_literal.bin_kind">;
def POP_IntLiteralCmpPredAttr
    : POP_EnumAttr<POP_IntLiteralCmpPred, "int_literal.cmp_pred">;
def POP_FloatLiteralSpecialValuesAttr
    : POP_EnumAttr<POP_FloatLiteralSpecialValues, "float_literal.special_values">;
def POP_FloatLiteralBinKindAttr
    : POP_EnumAttr<POP_FloatLiteralBinKind, "float_literal.bin_kind">;
def POP_FloatLiteralCmpPredAttr
    : POP_EnumAttr<POP_FloatLiteralCmpPred, "float_literal.cmp_pred">;

#endif // POP_ENUM_ATTRS_TD
