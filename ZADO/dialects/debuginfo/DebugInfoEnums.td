//===- DebugInfoEnums.td - Enumerations of debuginfo -------*- tablegen -*-===//
//
// Emission and name-table kinds, subprogram and variable flags and the kinds
// of source names. Their numeric values are those LLVM gives them, so the
// lowering hands them over unchanged.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_ENUMS_TD
#define ZADO_DIALECTS_DEBUGINFO_ENUMS_TD

include "mlir/IR/EnumAttr.td"

def DebugInfo_EmissionKind : I64EnumAttr<"EmissionKind", "Debug emission kind", [
    I64EnumAttrCase<"None", 0>,
    I64EnumAttrCase<"Full", 1>,
    I64EnumAttrCase<"LineTablesOnly", 2>,
    I64EnumAttrCase<"DebugDirectivesOnly", 3>]> {
  let cppNamespace = "::V::DebugInfo";
  let genSpecializedAttr = 0;
}

def DebugInfo_NameTableKind : I64EnumAttr<"NameTableKind", "Debug name table kind", [
    I64EnumAttrCase<"Default", 0>,
    I64EnumAttrCase<"GNU", 1>,
    I64EnumAttrCase<"None", 2>,
    I64EnumAttrCase<"Apple", 3>]> {
  let cppNamespace = "::V::DebugInfo";
  let genSpecializedAttr = 0;
}

def DebugInfo_SourceNameKind : I64EnumAttr<"SourceNameKind", "SourceName kind", [
    I64EnumAttrCase<"unknown", 0>,
    I64EnumAttrCase<"pkg", 1>,
    I64EnumAttrCase<"module", 2>,
    I64EnumAttrCase<"struct_", 3, "struct">,
    I64EnumAttrCase<"fn", 4>]> {
  let cppNamespace = "::V::DebugInfo";
  let genSpecializedAttr = 0;
}

def DebugInfo_SubprogramFlags : I32BitEnumAttr<"SubprogramFlags",
    "Subprogram specific flags", [
    I32BitEnumAttrCaseNone<"None">,
    I32BitEnumAttrCaseBit<"Virtual", 0>,
    I32BitEnumAttrCaseBit<"PureVirtual", 1>,
    I32BitEnumAttrCaseBit<"LocalToUnit", 2>,
    I32BitEnumAttrCaseBit<"Definition", 3>,
    I32BitEnumAttrCaseBit<"Optimized", 4>,
    I32BitEnumAttrCaseBit<"Pure", 5>,
    I32BitEnumAttrCaseBit<"Elemental", 6>,
    I32BitEnumAttrCaseBit<"Recursive", 7>,
    I32BitEnumAttrCaseBit<"MainSubprogram", 8>,
    I32BitEnumAttrCaseBit<"Deleted", 9>,
    I32BitEnumAttrCaseBit<"ObjCDirect", 11>]> {
  let cppNamespace = "::V::DebugInfo";
  let genSpecializedAttr = 0;
}

def DebugInfo_DIFlags : I32BitEnumAttr<"DIFlags", "DI flags", [
    I32BitEnumAttrCaseBit<"Zero", 0>,
    I32BitEnumAttrCaseBit<"Artificial", 6>]> {
  let cppNamespace = "::V::DebugInfo";
  let genSpecializedAttr = 0;
}

#endif
