//===- POPEnums.td - Enumerations of the pop dialect -------*- tablegen -*-===//
//
// The nine enumerations that pop attributes and operation properties hold.
// Their numeric codes are what attributes store and bytecode records; their
// keywords are what text prints. The namespaces differ on purpose: the
// qualified names appear in parse errors exactly as spelled here.
//
//===----------------------------------------------------------------------===//

#ifndef POP_ENUMS_TD
#define POP_ENUMS_TD

include "mlir/IR/EnumAttr.td"

class POP_I32Enum<string name, string summary, list<I32EnumAttrCase> cases,
                  string ns = "::V::ZADO::POP">
    : I32EnumAttr<name, summary, cases> {
  let cppNamespace = ns;
  let genSpecializedAttr = 0;
}

def POP_FastmathFlags : I32BitEnumAttr<"FastmathFlags", "fast-math flags", [
    I32BitEnumAttrCaseNone<"none">,
    I32BitEnumAttrCaseBit<"nnan", 0>,
    I32BitEnumAttrCaseBit<"ninf", 1>,
    I32BitEnumAttrCaseBit<"nsz", 2>,
    I32BitEnumAttrCaseBit<"arcp", 3>,
    I32BitEnumAttrCaseBit<"contract", 4>,
    I32BitEnumAttrCaseBit<"afn", 5>,
    I32BitEnumAttrCaseBit<"reassoc", 6>,
    I32BitEnumAttrCaseGroup<"fast", [
      I32BitEnumAttrCaseBit<"nnan", 0>, I32BitEnumAttrCaseBit<"ninf", 1>,
      I32BitEnumAttrCaseBit<"nsz", 2>, I32BitEnumAttrCaseBit<"arcp", 3>,
      I32BitEnumAttrCaseBit<"contract", 4>, I32BitEnumAttrCaseBit<"afn", 5>,
      I32BitEnumAttrCaseBit<"reassoc", 6>]>]> {
  let cppNamespace = "::V::ZADO::POP";
  let genSpecializedAttr = 0;
  let separator = "|";
  let printBitEnumPrimaryGroups = 1;
}

def POP_GlobalAllocAddressSpace : POP_I32Enum<"GlobalAllocAddressSpace",
    "memory of a global allocation", [
  I32EnumAttrCase<"ignore", 0>, I32EnumAttrCase<"gpu_shared", 1>]>;

def POP_AtomicOrdering : POP_I32Enum<"AtomicOrdering", "atomic ordering", [
  I32EnumAttrCase<"not_atomic", 0>, I32EnumAttrCase<"unordered", 1>,
  I32EnumAttrCase<"monotonic", 2>, I32EnumAttrCase<"acquire", 3>,
  I32EnumAttrCase<"release", 4>, I32EnumAttrCase<"acq_rel", 5>,
  I32EnumAttrCase<"seq_cst", 6>]>;

def POP_AtomicBinOp : POP_I32Enum<"AtomicBinOp", "atomic read-modify-write operator", [
  I32EnumAttrCase<"xchg", 0>, I32EnumAttrCase<"add", 1>,
  I32EnumAttrCase<"sub", 2>, I32EnumAttrCase<"and_", 3, "and">,
  I32EnumAttrCase<"nand", 4>, I32EnumAttrCase<"or_", 5, "or">,
  I32EnumAttrCase<"xor_", 6, "xor">, I32EnumAttrCase<"raz", 7>,
  I32EnumAttrCase<"min", 8>]>;

def POP_IntLiteralBinKind : POP_I32Enum<"IntLiteralBinKind",
    "integer literal operator", [
  I32EnumAttrCase<"add", 0>, I32EnumAttrCase<"sub", 1>,
  I32EnumAttrCase<"mul", 2>, I32EnumAttrCase<"floordiv", 3>,
  I32EnumAttrCase<"mod", 4>, I32EnumAttrCase<"lshift", 5>,
  I32EnumAttrCase<"rshift", 6>, I32EnumAttrCase<"and_", 7, "and">,
  I32EnumAttrCase<"or_", 8, "or">, I32EnumAttrCase<"xor_", 9, "xor">,
  I32EnumAttrCase<"pow", 10>], "V::ZADO::POP">;

def POP_IntLiteralCmpPred : POP_I32Enum<"IntLiteralCmpPred",
    "integer literal comparison", [
  I32EnumAttrCase<"eq", 0>, I32EnumAttrCase<"ne", 1>, I32EnumAttrCase<"lt", 2>,
  I32EnumAttrCase<"le", 3>, I32EnumAttrCase<"gt", 4>, I32EnumAttrCase<"ge", 5>],
  "V::ZADO::POP">;

def POP_FloatLiteralSpecialValues : POP_I32Enum<"FloatLiteralSpecialValues",
    "float literal kind", [
  I32EnumAttrCase<"normal", 0>, I32EnumAttrCase<"neg_zero", 1>,
  I32EnumAttrCase<"inf", 2>, I32EnumAttrCase<"neg_inf", 3>,
  I32EnumAttrCase<"nan", 4>], "V::ZADO::POP">;

def POP_FloatLiteralBinKind : POP_I32Enum<"FloatLiteralBinKind",
    "float literal operator", [
  I32EnumAttrCase<"add", 0>, I32EnumAttrCase<"sub", 1>,
  I32EnumAttrCase<"mul", 2>, I32EnumAttrCase<"truediv", 3>,
  I32EnumAttrCase<"floordiv", 4>], "V::ZADO::POP">;

def POP_FloatLiteralCmpPred : POP_I32Enum<"FloatLiteralCmpPred",
    "float literal comparison", [
  I32EnumAttrCase<"eq", 0>, I32EnumAttrCase<"ne", 1>, I32EnumAttrCase<"lt", 2>,
  I32EnumAttrCase<"le", 3>, I32EnumAttrCase<"gt", 4>, I32EnumAttrCase<"ge", 5>],
  "V::ZADO::POP">;

// The comparison of `simd_cmp`, stored inline in the attribute.
def POP_NormalizedCmpPredicate : POP_I32Enum<"NormalizedCmpPredicate",
    "SIMD comparison", [
  I32EnumAttrCase<"eq", 0>, I32EnumAttrCase<"lt", 1>, I32EnumAttrCase<"le", 2>]>;

#endif // POP_ENUMS_TD
