// Generators, functions and external generators read and print in their
// custom form, keep their properties through bytecode, and answer the
// function interfaces with what they hold.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect --mlir-print-op-generic | FileCheck %s --strict-whitespace --check-prefix=GENERIC
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// A generator with parameters writes them before its arguments, its
// conventions after each argument, its inline level after the results and
// a single decorator on the decorators line; the other properties stay in
// the attribute dictionary.
// CHECK-LABEL: zado.generator export @g<T: type, N>(%arg0: i32 owned, %arg1: index) -> i32 always_inline
// CHECK-NEXT: decorators <N> attributes {external, linkageName = #zado.linkage_name<"g_impl" : !zado.string, true> : !zado.string, sourceName = "g"} {
// CHECK-NEXT: "test.ret"(%arg0) : (i32) -> ()
// GENERIC: "zado.generator"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], decorators = #zado<decorators[#zado.param.decl.ref<"N"> : index]>, exportKind = #zado.export<exported>, external, funcTypeGenerator = !zado.generator<<type, index>(i32 owned, index) -> i32>, functionType = (i32, index) -> i32, inlineLevel = 1 : i32, inputParams = #zado<param.decls[T : !zado.type, N : index]>, linkageName = #zado.linkage_name<"g_impl" : !zado.string, true> : !zado.string, sourceName = "g", sym_name = "g"}>
zado.generator export @g<T: !zado.type, N>(%a: i32 owned, %b: index) -> i32 always_inline
    decorators <N> attributes {sourceName = "g", external,
                               linkageName = #zado.linkage_name<"g_impl" : !zado.string, true>} {
  "test.ret"(%a) : (i32) -> ()
}

// Without parameters nothing stands before "("; non-empty metadata arrays
// stay in the dictionary, empty ones are left out.
// CHECK-LABEL: zado.generator @plain() attributes {LLVMMetadataArray = ["m"]} {
zado.generator @plain() attributes {LLVMMetadataArray = ["m"], LLVMArgMetadataArray = []} {
  "test.t"() : () -> ()
}

// Several decorators print one per line; several results are parenthesised,
// and a single function-typed result too.
// CHECK-LABEL: zado.func @f(%arg0: !zado.pointer<i64> read_mem, %arg1: i32) -> (i32, i32) no_inline
// CHECK-NEXT: {{^ *decorators <$}}
// CHECK-NEXT: {{^ *1, $}}
// CHECK-NEXT: {{^ *2> {$}}
zado.func @f(%x: !zado.pointer<i64> read_mem, %y: i32) -> (i32, i32) no_inline
    decorators <1, 2> {
  "test.ret"(%y, %y) : (i32, i32) -> ()
}
// CHECK-LABEL: zado.func @fnresult(%arg0: i32 owned) -> (() -> ()) {
zado.func @fnresult(%x: i32 owned) -> (() -> ()) {
  "test.t"() : () -> ()
}

// The convention keyword "read" is convention 0 and prints nothing; flags
// follow the arguments.
// CHECK-LABEL: zado.func @conv(%arg0: i32) throws|async {
zado.func @conv(%x: i32 read) throws|async {
  "test.t"() : () -> ()
}

// An external function without body prints empty braces and keeps its
// flags; a default-valued list that is not empty is printed.
// CHECK-LABEL: zado.func export @ext() attributes {convergent, crossDeviceCaptures = #V<strings["c"]>, external} {
// CHECK-NEXT: }
zado.func export @ext() attributes {external, convergent,
                                    crossDeviceCaptures = #V<strings["c"]>} {}

// Without a body the arguments have no names: they print as types with
// their conventions and read back so.
// CHECK-LABEL: zado.func @decl(i32 owned, !zado.pointer<i64> read_mem, index) -> i32 attributes {external} {
// CHECK-NEXT: }
// GENERIC: "zado.func"() <{{.*}}funcTypeGenerator = !zado.generator<(i32 owned, !zado.pointer<i64> read_mem, index) -> i32>{{.*}}sym_name = "decl"}> ({
// GENERIC-NEXT: }) : () -> ()
zado.func @decl(i32 owned, !zado.pointer<i64> read_mem, index read) -> i32
    attributes {external} {}

// An external generator has no body; its parameters and conventions print
// like a generator's, its inputs as bare types.
// CHECK-LABEL: zado.extern.generator export @x<N>(i32 owned) -> !zado.string
// CHECK-NOT: {
zado.extern.generator export @x<N>(i32 owned) -> !zado.string {}
// CHECK-LABEL: zado.extern.generator @y()
zado.extern.generator @y()
