// Values read from text or bytecode are built through the same folding
// builders as values the compiler computes, and the bodies that depend on
// earlier values read back with the types those values give.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// A splat of a constant is the constant; a splat over one lane is its
// argument; a splat of a value not yet known stays a splat.
// CHECK: "test.hold"() {v = #zado<simd 3> : !zado.simd<8, ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado<simd 3> : !zado.scalar<ui16>> : !zado.simd<8, ui16>} : () -> ()
// CHECK: "test.hold"() {v = #zado.param.decl.ref<"N"> : !zado.scalar<ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado.param.decl.ref<"N"> : !zado.scalar<ui16>> : !zado.scalar<ui16>} : () -> ()
// CHECK: "test.hold"() {v = #zado.simd_splat<#zado.param.decl.ref<"N"> : !zado.scalar<ui16>> : !zado.simd<8, ui16>} : () -> ()
"test.hold"() {v = #zado.simd_splat<#zado.param.decl.ref<"N"> : !zado.scalar<ui16>> : !zado.simd<8, ui16>} : () -> ()

// A field of a struct literal at a constant index is the field; otherwise
// the extraction stays.
// CHECK: "test.hold"() {v = true} : () -> ()
"test.hold"() {v = #zado.struct.extract<:!zado.struct<(index, i1)> {3, 1}, 1> : i1} : () -> ()
// CHECK: "test.hold"() {v = #zado.struct.extract<:struct<(index, i1)> S, 1> : i1} : () -> ()
"test.hold"() {v = #zado.struct.extract<:!zado.struct<(index, i1)> S, 1> : i1} : () -> ()
// CHECK: "test.hold"() {v = #zado.struct.extract<:struct<(index, i1)> { 3, 1 }, N> : i1} : () -> ()
"test.hold"() {v = #zado.struct.extract<:!zado.struct<(index, i1)> {3, 1}, N> : i1} : () -> ()

// Casts of constants are constants.
// CHECK: "test.hold"() {v = #zado<simd 4> : !zado.scalar<index>} : () -> ()
"test.hold"() {v = #zado.cast_from_builtin<4 : index> : !zado.scalar<index>} : () -> ()
// CHECK: "test.hold"() {v = 4 : index} : () -> ()
"test.hold"() {v = #zado.cast_to_builtin<#zado<simd 4> : !zado.scalar<index>> : index} : () -> ()

// Binding a literal generator applies it: all inputs bound gives the body,
// a leading input bound gives the generator of the rest, renumbered.
// CHECK: "test.hold"() {v = 5 : index} : () -> ()
"test.hold"() {v = #zado.bind_params<:<index>index #zado.gen<*(0,0)>, 5>} : () -> ()
// CHECK: "test.hold"() {v = #zado.gen<*(0,0)> : !zado.generator<<index>index>} : () -> ()
"test.hold"() {v = #zado.bind_params<:<index, index>index #zado.gen<*(0,1)>, 5>} : () -> ()
// CHECK: "test.hold"() {v = #zado.bind_params<:<index, index>index G, 5> : !zado.generator<<index>index>} : () -> ()
"test.hold"() {v = #zado.bind_params<:<index, index>index G, 5>} : () -> ()
// The same inside a parameter expression.
// CHECK: "test.hold"() {v = #zado.gen<5> : !zado.generator<<>index>} : () -> ()
"test.hold"() {v = #zado.gen<bind_params(:<index>index #zado.gen<*(0,0)>, 5)> : !zado.generator<<>index>} : () -> ()

// A value's declared type has the earlier values substituted: the second
// input is of the type bound to the first.
// CHECK: "test.hold"() {v = #zado.bind_params<:<type, *(0,0)>index G, :type i32, :i32 5> : index} : () -> ()
"test.hold"() {v = #zado.bind_params<:<type, *(0,0)>index G, i32, 5>} : () -> ()
// CHECK: "test.hold"() {v = #zado.bind_params<:<type, *(0,0)>index G, :type i32> : !zado.generator<<i32>index>} : () -> ()
"test.hold"() {v = #zado.bind_params<:<type, *(0,0)>index G, i32>} : () -> ()

// A function literal's type prints as a bare signature and reads back as
// the function type, not as a generator.
// CHECK: "test.hold"() {t = !zado.func.literal<:(i32) -> i32 #zado.func.symbol<@f>>} : () -> ()
"test.hold"() {t = !zado.func.literal<:!zado.func<(i32) -> i32> #zado.func.symbol<@f> : !zado.func<(i32) -> i32>>} : () -> ()

// A field of uninitialised memory is uninitialised memory.
// CHECK: "test.hold"() {v = #interp.uninitmem : i1} : () -> ()
"test.hold"() {v = #zado.struct.extract<:!zado.struct<(index, i1)> #interp.uninitmem, 1> : i1} : () -> ()

// Memory symbol lists: two or three entries, by name (with parameter values
// of any type) or as complete values; the value type follows whenever some
// entry is named, also when the last one is not.
// CHECK: "test.hold"() {v = #zado.mem_symbol_triple<@copy, @move, @del<:i32 5, N> : pointer<i32>>} : () -> ()
"test.hold"() {v = #zado.mem_symbol_triple<@copy, @move, @del<:i32 5, N> : !zado.pointer<i32>>} : () -> ()
// CHECK: "test.hold"() {v = #zado.mem_symbol_triple<@move, #zado.unknown : !zado.type : pointer<i32>>} : () -> ()
"test.hold"() {v = #zado.mem_symbol_triple<@move, #zado.unknown : !zado.type : !zado.pointer<i32>>} : () -> ()

// Without a trailing type an extraction has the builtin `none` type, which
// is not written.
// CHECK: "test.hold"() {v = #zado.struct.extract<S, 1>} : () -> ()
"test.hold"() {v = #zado.struct.extract<S, 1>} : () -> ()

// A function symbol as a parameter value: its function type prints as a
// bare signature and reads back as that function type.
// CHECK: "test.hold"() {v = #zado.genref<@s<:(i32) -> i32 #zado.func.symbol<@f>>>} : () -> ()
"test.hold"() {v = #zado.genref<@s<:!zado.func<(i32) -> i32> #zado.func.symbol<@f>>>} : () -> ()
