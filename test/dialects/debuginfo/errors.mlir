// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{unknown attribute `File` in dialect `debuginfo`}}
func.func private @f() attributes {a = #debuginfo.File<"a" in "">}

// -----

// expected-error @+1 {{unknown  type `pointer` in dialect `debuginfo`}}
func.func private @f() attributes {a = !debuginfo.pointer<i8>}

// -----

// expected-error @+1 {{expected ','}}
func.func private @f() attributes {a = !debuginfo.basic<i {sizeInBits = 8, alignInBits = 8}>}

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: sizeInBits}}
func.func private @f() attributes {a = !debuginfo.basic<i {sizeInBits = 8, sizeInBits = 8, encoding = DW_ATE_signed}>}

// -----

// expected-error @+2 {{invalid debug info debug info encoding name: DW_ATE_bogus}}
// expected-error @+1 {{failed to parse DebugInfo_DIBasicType parameter 'encoding' which is to be a `unsigned`}}
func.func private @f() attributes {a = !debuginfo.basic<i {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_bogus}>}

// -----

// expected-error @+2 {{integer value too large}}
// expected-error @+1 {{failed to parse DebugInfo_PointerType parameter 'sizeInBits' which is to be a `unsigned`}}
func.func private @f() attributes {a = !debuginfo.ptr<i8 {sizeInBits = 99999999999, alignInBits = 64}>}

// -----

// expected-error @+1 {{should not wrap unresolved type in another: '!debuginfo.unresolved<i8>'}}
func.func private @f() attributes {a = !debuginfo.unresolved<!debuginfo.unresolved<i8>>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DIUnspecifiedType parameter 'name' which is to be a `StringAttr`}}
func.func private @f() attributes {a = !debuginfo.unspecified<1>}

// -----

// expected-error @+2 {{invalid kind of type specified: expected debuginfo.member, but found '!debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>'}}
// expected-error @+1 {{failed to parse DebugInfo_DIStructType parameter 'members' which is to be a `::llvm::ArrayRef<DIMemberType>`}}
func.func private @f() attributes {a = !debuginfo.struct<S(!debuginfo.basic<i8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>)>}

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: sizeInBits}}
func.func private @f() attributes {a = !debuginfo.variant<U(<a: i8>) {sizeInBits = 8, sizeInBits = 8}>}

// -----

// expected-error @+1 {{duplicate or unknown struct parameter name: name}}
func.func private @f() attributes {a = !debuginfo.vector<2 x i8 {name = "a", name = "b"}>}

// -----

// expected-error @+2 {{invalid debug info debug info calling convention name: DW_CC_bogus}}
// expected-error @+1 {{failed to parse DebugInfo_DISubroutineType parameter 'callingConvention' which is to be a `unsigned`}}
func.func private @f() attributes {a = !debuginfo.subroutine<() -> (): DW_CC_bogus>}

// -----

// expected-error @+1 {{expected 'in'}}
func.func private @f() attributes {a = #debuginfo.file<"a" "b">}

// -----

// expected-error @+1 {{struct is missing required parameter: producer}}
func.func private @f() attributes {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a" in "">, isOptimized = false, emissionKind = Full>}

// -----

// expected-error @+2 {{invalid debug info debug info language name: DW_LANG_Newt}}
// expected-error @+1 {{failed to parse DebugInfo_DICompileUnitAttr parameter 'sourceLanguage' which is to be a `unsigned`}}
func.func private @f() attributes {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Newt, file = <"a" in "">, producer = "p", isOptimized = false, emissionKind = Full>}

// -----

// expected-error @+2 {{expected one of [None, Full, LineTablesOnly, DebugDirectivesOnly] for Debug emission kind, got: Most}}
// expected-error @+1 {{failed to parse DebugInfo_DICompileUnitAttr parameter 'emissionKind' which is to be a `EmissionKind`}}
func.func private @f() attributes {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a" in "">, producer = "p", isOptimized = false, emissionKind = Most>}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// expected-error @+1 {{expected ','}}
func.func private @f() attributes {a = #debuginfo.lexical_block<scope = #sp, file = <"a" in "">, line = 1>}

// -----

// expected-error @+1 {{expected a trailing type}}
func.func private @f() attributes {a = #debuginfo.subprogram<sourceName = <"f">>}

// -----

// expected-error @+1 {{invalid kind of type specified}}
func.func private @f() attributes {a = #debuginfo.subprogram<sourceName = <"f">> : i32}

// -----

// expected-error @+2 {{expected one of [None, Virtual, PureVirtual, LocalToUnit, Definition, Optimized, Pure, Elemental, Recursive, MainSubprogram, Deleted, ObjCDirect] for Subprogram specific flags, got: None|Definition}}
// expected-error @+1 {{failed to parse DebugInfo_DISubprogramAttr parameter 'subprogramFlags' which is to be a `SubprogramFlags`}}
func.func private @f() attributes {a = #debuginfo.subprogram<sourceName = <"f">, subprogramFlags = "None|Definition"> : !debuginfo.subroutine<() -> (): DW_CC_normal>}

// -----

// expected-error @+1 {{struct is missing required parameter: sourceName}}
func.func private @f() attributes {a = #debuginfo.subprogram<line = 3> : !debuginfo.subroutine<() -> (): DW_CC_normal>}

// -----

// expected-error @+1 {{struct is missing required parameter: scope}}
func.func private @f() attributes {a = #debuginfo.local_variable<line = 3> : !debuginfo.unresolved<i8>}

// -----

// expected-error @+1 {{invalid kind of type specified}}
func.func private @f() attributes {a = #debuginfo.local_variable<name = "x"> : i32}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
func.func private @f() attributes {a = #debuginfo.local_variable<> : !debuginfo.unresolved<i8>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DILocalVariableAttr parameter 'scope' which is to be a `DILocalScopeAttr`}}
func.func private @f() attributes {a = #debuginfo.local_variable<scope = #debuginfo.file<"a" in "">, name = "x"> : !debuginfo.unresolved<i8>}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// expected-error @+1 {{duplicate or unknown struct parameter name: line}}
func.func private @f() attributes {a = #debuginfo.local_variable<scope = #sp, name = "x", line = 1, line = 2> : !debuginfo.unresolved<i8>}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
// expected-error @+1 {{duplicate or unknown struct parameter name: column}}
func.func private @f() attributes {a = #debuginfo.local_variable<scope = #sp, name = "x", column = 1> : !debuginfo.unresolved<i8>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DICallLocAttr parameter 'callLoc' which is to be a `LocationAttr`}}
func.func private @f() attributes {a = #debuginfo.call_loc<"x">}

// -----

// expected-error @+2 {{expected one of [unknown, pkg, module, struct, fn] for SourceName kind, got: class}}
// expected-error @+1 {{failed to parse SourceNameAttr parameter 'kind' which is to be a `SourceNameKind`}}
func.func private @f() attributes {a = #debuginfo.source_name<(class)"x">}

// -----

// expected-error @+2 {{expected '<'}}
// expected-error @+1 {{failed to parse SourceNameAttr parameter 'paramTypes' which is to be a `::llvm::ArrayRef<SourceNameAttr>`}}
func.func private @f() attributes {a = #debuginfo.source_name<"x"[]>}

// -----

// expected-error @+1 {{field index out of bounds for struct type: '!debuginfo.struct<S(<a: i8>, <b: i8>, <c: i8>)>'}}
func.func private @f() attributes {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i8, 3> : !debuginfo.struct<S(<a: i8>, <b: i8>, <c: i8>)>}

// -----

// expected-error @+1 {{operand type does not match struct field type at index 0}}
func.func private @f() attributes {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i8, 0> : !debuginfo.struct<S(<a: i8>)>}

// -----

// expected-error @+1 {{result type is not the element type of the operand DIPointerType}}
func.func private @f() attributes {a = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>> : !debuginfo.unresolved<i16>}

// -----

// expected-error @+1 {{result type is not the element type of the operand DITargetIndependentPointerType}}
func.func private @f() attributes {a = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<i8>> : i8}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DIDerefExprAttr parameter 'ptrExpr' which is to be a `DIExprAttr`}}
func.func private @f() attributes {a = #debuginfo.expr.deref<"x"> : i8}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  // expected-error @unknown {{'debuginfo.value' op with fused location must reference a single location, got 2}}
  debuginfo.value #v = %a : i64 loc(fused<#sp>["n1", "n2"])
  return
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  // expected-error @+1 {{'debuginfo.value' op conversion expression leaf type 'i32' does not match actual IR Value type 'i64'}}
  debuginfo.value #v #debuginfo.expr.irvalue : i32 = %a : i64
  return
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  // expected-error @+1 {{expected a DIExprAttr interface attribute}}
  debuginfo.value #v "x" = %a : i64
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'debuginfo.kill' op requires attribute 'valueInfo'}}
  "debuginfo.kill"() : () -> ()
  return
}

// -----

func.func @f(%a: i64) {
  // expected-error @+1 {{'debuginfo.value' op requires attribute 'conversionExpr'}}
  "debuginfo.value"(%a) : (i64) -> ()
  return
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f() {
  // expected-error @+1 {{'debuginfo.kill' op attribute 'valueInfo' failed to satisfy constraint: A variable or subprogram argument description.}}
  debuginfo.kill #v {valueInfo = "x"}
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{Invalid attribute `valueInfo` in property conversion: "x"}}
  "debuginfo.kill"() <{valueInfo = "x"}> : () -> ()
  return
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f(%a: !llvm.token) {
  // expected-error @+1 {{'debuginfo.value' op operand #0 must be any non-token type, but got '!llvm.token'}}
  debuginfo.value #v #debuginfo.expr.irvalue : !debuginfo.unresolved<i64> = %a : !llvm.token
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{this operation does not support properties}}
  "debuginfo.line_table_loc"() <{a = 1}> : () -> ()
  return
}

// -----

#sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp2 = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  // expected-error @unknown {{'debuginfo.value' op location scope must be a child scope of the variable scope:}}
  debuginfo.value #v = %a : i64 loc(fused<#sp2>["n"])
  return
}

// -----

// A variable scoped to a function is visible in its lexical blocks, and a
// call site is followed into its callee.
#file = #debuginfo.file<"a" in "">
#sp = #debuginfo.subprogram<sourceName = <"f">, file = #file> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#sp2 = #debuginfo.subprogram<sourceName = <"g">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#lb = #debuginfo.lexical_block<scope = #sp, file = #file, line = 1, column = 1>
#v = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<i64>
#vf = #debuginfo.local_variable<scope = #sp, name = "y"> : !debuginfo.unresolved<i64>
func.func @f(%a: i64) {
  debuginfo.value #v = %a : i64 loc(fused<#lb>["a":1:1])
  debuginfo.value #v = %a : i64 loc(callsite(fused<#lb>["a":1:1] at fused<#sp2>["a":2:1]))
  debuginfo.value #v #debuginfo.expr.irvalue : !debuginfo.unresolved<i8> = %a : i64
  return
}

// -----

// expected-error @+2 {{expected keyword for SourceName kind}}
// expected-error @+1 {{failed to parse SourceNameAttr parameter 'kind' which is to be a `SourceNameKind`}}
func.func private @f() attributes {a = #debuginfo.source_name<(1)"x">}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse SourceNameAttr parameter 'name' which is to be a `StringAttr`}}
func.func private @f() attributes {a = #debuginfo.source_name<1>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse SourceNameAttr parameter 'parent' which is to be a `SourceNameAttr`}}
func.func private @f() attributes {a = #debuginfo.source_name<"x" from #debuginfo.file<"a" in "">>}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse DebugInfo_DIArrayType parameter 'elementCount' which is to be a `uint64_t`}}
func.func private @f() attributes {a = !debuginfo.array<x x i8>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DIVectorType parameter 'name' which is to be a `StringAttr`}}
func.func private @f() attributes {a = !debuginfo.vector<2 x i8 {name = 3}>}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
func.func private @f() attributes {a = !debuginfo.vector<2 x i8 {name = "a",}>}

// -----

// expected-error @+2 {{invalid kind of type specified: expected debuginfo.member, but found '!debuginfo.unresolved<i8>'}}
// expected-error @+1 {{failed to parse DebugInfo_DIVariantType parameter 'discriminatorRef' which is to be a `DIMemberType`}}
func.func private @f() attributes {a = !debuginfo.variant<U(<a: i8>), !debuginfo.unresolved<i8> {sizeInBits = 8, alignInBits = 8}>}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
func.func private @f() attributes {a = !debuginfo.variant<U(<a: i8>) {}>}

// -----

// expected-error @+2 {{expected non-function type}}
// expected-error @+1 {{failed to parse DebugInfo_DIUnresolvedMLIRType parameter 'type' which is to be a `Type`}}
func.func private @f() attributes {a = !debuginfo.unresolved<>}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{expected a parameter name in struct}}
func.func private @f() attributes {a = !debuginfo.basic<i {}>}

// -----

// expected-error @+2 {{expected valid keyword}}
// expected-error @+1 {{failed to parse DebugInfo_DISubroutineType parameter 'callingConvention' which is to be a `unsigned`}}
func.func private @f() attributes {a = !debuginfo.subroutine<() -> (): 1>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DISubprogramAttr parameter 'scope' which is to be a `DIScopeAttr`}}
func.func private @f() attributes {a = #debuginfo.subprogram<sourceName = <"f">, scope = "x"> : !debuginfo.subroutine<() -> (): DW_CC_normal>}

// -----

// expected-error @+1 {{expected a trailing type}}
func.func private @f() attributes {a = #debuginfo.local_variable<name = "x">}

// -----

// expected-error @+2 {{expected integer value}}
// expected-error @+1 {{failed to parse DebugInfo_DIAggregatesIntoExprAttr parameter 'fieldIndex' which is to be a `unsigned`}}
func.func private @f() attributes {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i8, x> : i8}

// -----

// expected-error @+2 {{expected keyword for Debug emission kind}}
// expected-error @+1 {{failed to parse DebugInfo_DICompileUnitAttr parameter 'emissionKind' which is to be a `EmissionKind`}}
func.func private @f() attributes {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a" in "">, producer = "p", isOptimized = false, emissionKind = 1>}

// -----

// expected-error @+2 {{expected one of [Zero, Artificial] for DI flags, got: Hidden}}
// expected-error @+1 {{failed to parse DebugInfo_DILocalVariableAttr parameter 'flags' which is to be a `DIFlags`}}
func.func private @f() attributes {a = #debuginfo.local_variable<scope = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>, name = "x", flags = Hidden> : !debuginfo.unresolved<i8>}

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse DebugInfo_DICompileUnitAttr parameter 'file' which is to be a `DIFileAttr`}}
func.func private @f() attributes {a = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = #debuginfo.source_name<"a">, producer = "p", isOptimized = false, emissionKind = Full>}
