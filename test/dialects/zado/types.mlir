// Every zado type reads and prints in its canonical form, and survives a trip
// through bytecode unchanged.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: "test.types"() : () -> (!zado.param<T>, i32, !zado.typevalue<:non_struct_type U>, !zado.type, !zado.non_struct_type, !zado.dtype, !zado.string)
"test.types"() : () -> (!zado.param<T>, !zado.param<#zado.type<i32> : !zado.type>, !zado.typevalue<:!zado.non_struct_type U>, !zado.type, !zado.non_struct_type, !zado.dtype, !zado.string)
// CHECK: "test.types"() : () -> (!zado.generator<<index, type>*(0,1)>, !zado.generator<(i32 owned, !zado.pointer<i32> mut) throws|async -> i32>, !zado.generator<<>string>)
"test.types"() : () -> (!zado.generator<<index, !zado.type> !zado.param<*(0,1)>>, !zado.generator<(i32 owned, !zado.pointer<i32> mut) throws|async -> i32>, !zado.generator<<> !zado.string>)
// CHECK: "test.types"() : () -> (!zado.func<(!zado.pointer<i32> read_mem, !zado.pointer<i32> byref_result) cabi -> ()>, !zado.func<() -> (i32, i64)>, !zado.func<(i32) -> i32>)
"test.types"() : () -> (!zado.func<(!zado.pointer<i32> read_mem, !zado.pointer<i32> byref_result) cabi -> ()>, !zado.func<() -> (i32, i64)>, !zado.func<(i32) register_passable -> i32>)
// CHECK: "test.types"() : () -> (!zado.pointer<i32>, !zado.pointer<scalar<si8>, 3, nonnull>, !zado.pointer<T, N>)
"test.types"() : () -> (!zado.pointer<i32>, !zado.pointer<scalar<si8>, nonnull, 3>, !zado.pointer<T, N>)
// CHECK: "test.types"() : () -> (!zado.param_list<index>, !zado.param_list<T>, !zado.none, !zado.target, !zado.build_info)
"test.types"() : () -> (!zado.param_list<index>, !zado.param_list<T>, !zado.none, !zado.target, !zado.build_info)
// CHECK: "test.types"() : () -> (!zado.struct<()>, !zado.struct<(i32, pointer<i8>) memoryOnly align(8)>, !zado.struct<F memoryOnly(C) isParamPack align(A)>)
"test.types"() : () -> (!zado.struct<()>, !zado.struct<(i32, !zado.pointer<i8>) memoryOnly align(8)>, !zado.struct<F memoryOnly(C) isParamPack align(A)>)
// CHECK: "test.types"() : () -> (!zado.struct_inst<"S"[T, *"a b"]<:type i32, 4>(x: i32, *"y z": T) memoryOnly>, !zado.struct_inst<"E">)
"test.types"() : () -> (!zado.struct_inst<"S"[T, *"a b"]<:!zado.type i32, 4>(x: i32, *"y z": T) memoryOnly>, !zado.struct_inst<"E">)
// CHECK: "test.types"() : () -> (!zado.variant<i32, string>, !zado.variant<[L]>, !zado.variant<[{{[[]}}]]>)
"test.types"() : () -> (!zado.variant<i32, !zado.string>, !zado.variant<[L]>, !zado.variant<[[]]>)
// CHECK: "test.types"() : () -> (!zado.closure<@outer::@inner, "c" trivial>, !zado.param_closure<@p "c">, !zado.deferred, !zado.deferred_type<"i32">, !zado.never)
"test.types"() : () -> (!zado.closure<@outer::@inner, "c" trivial>, !zado.param_closure<@p "c">, !zado.deferred, !zado.deferred_type<"i32">, !zado.never)
// CHECK: "test.types"() : () -> (!zado.simd<4, f32>, !zado.scalar<bool>, !zado.scalar<index>, !zado.simd<N, D>)
"test.types"() : () -> (!zado.simd<4, f32>, !zado.scalar<bool>, !zado.simd<1, index>, !zado.simd<N, D>)

// Complex DTypes are written "complex<base>" and read back.
// CHECK: "test.types"() : () -> (!zado.simd<2, #zado.dtype.constant<complex<f32>>>, !zado.scalar<#zado.dtype.constant<complex<si8>>>)
"test.types"() : () -> (!zado.simd<2, complex<f32>>, !zado.scalar<complex<si8>>)

// A code without a name is written as its code, also where a bare keyword
// would read back as a parameter named `si16384`.
// CHECK: "test.types"() : () -> (!zado.scalar<#zado.dtype.constant<eltType<unknown157>>>, !zado.simd<2, #zado.dtype.constant<eltType<unknown83>>>)
"test.types"() : () -> (!zado.scalar<eltType<unknown157>>, !zado.simd<2, eltType<unknown83>>)
