//===- ZADOEnums.td - Enumerations of the zado dialect -----*- tablegen -*-===//
//
// Small enumerations carried by zado attributes and types. Their numeric
// values are what attributes store and bytecode writes; their keywords are
// what text prints.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_ENUMS_TD
#define ZADO_ENUMS_TD

include "mlir/IR/EnumAttr.td"

class ZADO_I32Enum<string name, string summary, list<I32EnumAttrCase> cases,
                   string ns = "::V::ZADO">
    : I32EnumAttr<name, summary, cases> {
  let cppNamespace = ns;
  let genSpecializedAttr = 0;
}

def ZADO_CmpPredicate : ZADO_I32Enum<"CmpPredicate", "comparison predicate", [
  I32EnumAttrCase<"eq", 0>, I32EnumAttrCase<"ne", 1>, I32EnumAttrCase<"lt", 2>,
  I32EnumAttrCase<"gt", 3>, I32EnumAttrCase<"le", 4>, I32EnumAttrCase<"ge", 5>]>;

def ZADO_ClosureMethod : ZADO_I32Enum<"ClosureMethod", "closure method", [
  I32EnumAttrCase<"call", 0>, I32EnumAttrCase<"del", 1>,
  I32EnumAttrCase<"move", 2>, I32EnumAttrCase<"copy", 3>,
  I32EnumAttrCase<"none", 4>], "V::ZADO">;

def ZADO_ExportKind : ZADO_I32Enum<"ExportKind", "export kind", [
  I32EnumAttrCase<"not_exported", 0>, I32EnumAttrCase<"exported", 1>]>;

def ZADO_TailKind : ZADO_I32Enum<"TailKind", "tail-call kind", [
  I32EnumAttrCase<"none", 0>, I32EnumAttrCase<"musttail", 1>,
  I32EnumAttrCase<"notail", 2>, I32EnumAttrCase<"tail", 3>]>;

def ZADO_PassingKind : ZADO_I32Enum<"PassingKind",
    "How an argument or parameter is allowed to be passed", [
  I32EnumAttrCase<"pos_or_kw", 0>, I32EnumAttrCase<"pos", 1>,
  I32EnumAttrCase<"kw", 2>, I32EnumAttrCase<"implicit", 3>,
  I32EnumAttrCase<"inferred", 4>]>;

def ZADO_VariadicKind : ZADO_I32Enum<"VariadicKind",
    "Whether an argument is a homogenous variadic or pack", [
  I32EnumAttrCase<"not_vararg", 0>, I32EnumAttrCase<"pos_vararg", 1>,
  I32EnumAttrCase<"pack_vararg", 2>, I32EnumAttrCase<"kw_vararg", 3>]>;

def ZADO_SugarKind : ZADO_I32Enum<"SugarKind",
    "What kind of sugar a SugarAttr was formed from", [
  I32EnumAttrCase<"aibuiltin", 0>, I32EnumAttrCase<"preserved", 1>,
  I32EnumAttrCase<"member_alias", 2>, I32EnumAttrCase<"alias", 3>]>;

def ZADO_ArgConvention : ZADO_I32Enum<"ArgConvention", "argument convention", [
  I32EnumAttrCase<"read", 0>, I32EnumAttrCase<"read_mem", 1>,
  I32EnumAttrCase<"owned", 2>, I32EnumAttrCase<"owned_in_mem", 3>,
  I32EnumAttrCase<"deinit_mem", 4>, I32EnumAttrCase<"mut", 5>,
  I32EnumAttrCase<"ref", 6>, I32EnumAttrCase<"mutref", 7>,
  I32EnumAttrCase<"byref_result", 8>, I32EnumAttrCase<"byref_error", 9>]>;

def ZADO_EmissionKind : ZADO_I32Enum<"EmissionKind", "emission kind", [
  I32EnumAttrCase<"asm_", 0, "asm">, I32EnumAttrCase<"llvm", 1>,
  I32EnumAttrCase<"llvm_opt", 2, "llvm-opt">, I32EnumAttrCase<"object", 3>,
  I32EnumAttrCase<"llvm_bitcode", 4, "llvm-bitcode">,
  I32EnumAttrCase<"llvm_opt_bitcode", 5, "llvm-opt-bitcode">]>;

def ZADO_InlineLevel : ZADO_I32Enum<"InlineLevel", "inline level", [
  I32EnumAttrCase<"none", 0, "">, I32EnumAttrCase<"always_inline", 1>,
  I32EnumAttrCase<"always_inline_no_debug", 2>,
  I32EnumAttrCase<"always_inline_builtin", 3>,
  I32EnumAttrCase<"no_inline", 4>]>;

def ZADO_POC : ZADO_I32Enum<"POC", "Parameter Operator Code", [
  I32EnumAttrCase<"add", 0>, I32EnumAttrCase<"mul", 1>,
  I32EnumAttrCase<"mul_no_wrap", 2>, I32EnumAttrCase<"and_", 3, "and">,
  I32EnumAttrCase<"or_", 4, "or">, I32EnumAttrCase<"xor_", 5, "xor">,
  I32EnumAttrCase<"raz", 6>, I32EnumAttrCase<"min", 7>,
  I32EnumAttrCase<"shl", 8>, I32EnumAttrCase<"shr", 9>,
  I32EnumAttrCase<"div", 10>, I32EnumAttrCase<"mod", 11>,
  I32EnumAttrCase<"eq", 12>, I32EnumAttrCase<"lt", 13>,
  I32EnumAttrCase<"le", 14>, I32EnumAttrCase<"in", 15>,
  I32EnumAttrCase<"cond", 16>, I32EnumAttrCase<"current_target", 17>,
  I32EnumAttrCase<"target_has_feature", 18>,
  I32EnumAttrCase<"target_get_field", 19>,
  I32EnumAttrCase<"accelerator_arch", 20>,
  I32EnumAttrCase<"cross_compilation", 21>, I32EnumAttrCase<"get_env", 22>,
  I32EnumAttrCase<"get_sizeof", 23>, I32EnumAttrCase<"get_alignof", 24>,
  I32EnumAttrCase<"apply", 25>, I32EnumAttrCase<"apply_result_slot", 26>,
  I32EnumAttrCase<"rebind", 27>, I32EnumAttrCase<"ptr_bitcast", 34>,
  I32EnumAttrCase<"load_from_mem", 35>, I32EnumAttrCase<"variadic_ptr_map", 36>,
  I32EnumAttrCase<"variadic_ptrremove_map", 37>,
  I32EnumAttrCase<"attr_to_str", 39>, I32EnumAttrCase<"data_to_str", 40>,
  I32EnumAttrCase<"string_address", 41>, I32EnumAttrCase<"str_concat", 42>,
  I32EnumAttrCase<"function_get_arg_types", 43>, I32EnumAttrCase<"div_s", 44>,
  I32EnumAttrCase<"div_u", 45>, I32EnumAttrCase<"ceil_div_s", 46>,
  I32EnumAttrCase<"ceil_div_u", 47>, I32EnumAttrCase<"floor_div_s", 48>,
  I32EnumAttrCase<"rem_s", 49>, I32EnumAttrCase<"rem_u", 50>]>;

// The flag set of a `!zado.func` type. Its text is the keywords of the set
// bits joined by "|", "none" for the empty set. The generated writer asserts
// that every bit has a case; stringifyFuncTypeFlags (ZADOEnums.h) writes
// through it and leaves the other bits out.
def ZADO_FuncTypeFlags : I16BitEnum<"FuncTypeFlags", "function-type flags", [
  I16BitEnumCaseNone<"None", "none">,
  I16BitEnumCaseBit<"Throws", 0, "throws">,
  I16BitEnumCaseBit<"Async", 1, "async">,
  I16BitEnumCaseBit<"Capturing", 2, "capturing">,
  I16BitEnumCaseBit<"RefResult", 5, "refresult">,
  I16BitEnumCaseBit<"CABI", 9, "cabi">]> {
  let cppNamespace = "::V::ZADO";
  let symbolToStringFnName = "stringifyNamedFuncTypeFlags";
}

#endif // ZADO_ENUMS_TD
