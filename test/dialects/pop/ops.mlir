// The cast, pointer, aggregate, memory, global and call operations read and
// print in their own forms and survive bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: func.func @casts
func.func @casts(%a: !zado.simd<4, si32>, %d: !zado.dtype, %b: ui8, %q: !zado.pointer<si32>, %i: index) {
  // CHECK: pop.cast fast %{{.*}} : !zado.simd<4, si32> to !zado.simd<4, f32>
  %0 = pop.cast fast %a : !zado.simd<4, si32> to !zado.simd<4, f32>
  // CHECK: pop.bitcast %{{.*}} : !zado.simd<4, si32> to !zado.simd<2, si64>
  %1 = pop.bitcast %a : !zado.simd<4, si32> to !zado.simd<2, si64>
  // CHECK: pop.cast_to_builtin %{{.*}} : !zado.simd<4, si32> to vector<4xi32>
  %2 = pop.cast_to_builtin %a : !zado.simd<4, si32> to vector<4xi32>
  // CHECK: pop.cast_from_builtin %{{.*}} : vector<4xi32> to !zado.simd<4, si32>
  %3 = pop.cast_from_builtin %2 : vector<4xi32> to !zado.simd<4, si32>
  // CHECK: pop.dtype.to_ui8 %{{.*}}{{$}}
  %4 = pop.dtype.to_ui8 %d
  // CHECK: pop.dtype.from_ui8 %{{.*}}{{$}}
  %5 = pop.dtype.from_ui8 %b
  // CHECK: pop.pointer.bitcast %{{.*}} : !zado.pointer<si32> to !zado.pointer<f32>
  %6 = pop.pointer.bitcast %q : !zado.pointer<si32> to !zado.pointer<f32>
  // CHECK: pop.pointer_to_index %{{.*}} : <si32>
  %7 = pop.pointer_to_index %q : <si32>
  // CHECK: pop.noalias_pointer_cast %{{.*}} : <si32>
  %8 = pop.noalias_pointer_cast %q : !zado.pointer<si32>
  // CHECK: pop.offset %{{.*}}[%{{.*}}] : !zado.pointer<si32>
  %9 = pop.offset %q[%i] : !zado.pointer<si32>
  "test.use"(%0, %1, %3, %4, %5, %6, %7, %8, %9) : (!zado.simd<4, f32>, !zado.simd<2, si64>, !zado.simd<4, si32>, ui8, !zado.dtype, !zado.pointer<f32>, index, !zado.pointer<si32>, !zado.pointer<si32>) -> ()
  return
}

// CHECK-LABEL: func.func @aggregates
func.func @aggregates(%p: !zado.pointer<!pop.array<4, f32>, 3>, %i: index, %x: !zado.scalar<si32>,
                      %arr: !pop.array<3, !zado.scalar<si32>>, %u: !pop.union<si32, f32>,
                      %up: !zado.pointer<!pop.union<si32, f32>>,
                      %vp: !zado.pointer<!zado.variant<si32, f32>>) {
  // CHECK: pop.array.create [%{{.*}}, %{{.*}}, %{{.*}}] : !pop.array<3, scalar<si32>>
  %0 = pop.array.create [%x, %x, %x] : !pop.array<3, !zado.scalar<si32>>
  // CHECK: pop.array.repeat [%{{.*}}] : !pop.array<N, scalar<si32>>
  %1 = pop.array.repeat [%x] : !pop.array<N, !zado.scalar<si32>>
  // CHECK: pop.array.get %{{.*}}[2] : !pop.array<3, scalar<si32>>
  %2 = pop.array.get %arr[2] : !pop.array<3, !zado.scalar<si32>>
  // CHECK: pop.array.get %{{.*}}[K] : !pop.array<3, scalar<si32>>
  %3 = pop.array.get %arr[K] : !pop.array<3, !zado.scalar<si32>>
  // CHECK: pop.array.replace %{{.*}}, %{{.*}}[1] : !pop.array<3, scalar<si32>>
  %4 = pop.array.replace %x, %arr[1] : !pop.array<3, !zado.scalar<si32>>
  // An element lives in the address space of its array.
  // CHECK: pop.array.gep %{{.*}}[%{{.*}}] : <array<4, f32>, 3>
  %5 = pop.array.gep %p[%i] : <!pop.array<4, f32>, 3>
  // CHECK: pop.union.wrap %{{.*}} : !zado.scalar<si32> as <scalar<si32>, f32>
  %6 = pop.union.wrap %x : !zado.scalar<si32> as <!zado.scalar<si32>, f32>
  // CHECK: pop.union.unwrap %{{.*}} : <si32, f32> as si32
  %7 = pop.union.unwrap %u : <si32, f32> as si32
  // CHECK: pop.union.bitcast %{{.*}} : <union<si32, f32>> as <si32>
  %8 = pop.union.bitcast %up : <!pop.union<si32, f32>> as <si32>
  // CHECK: pop.variant.bitcast %{{.*}}, <1> : <variant<si32, f32>> as <f32>
  %9 = pop.variant.bitcast %vp, <1> : <!zado.variant<si32, f32>> as <f32>
  // CHECK: pop.variant.discr_gep %{{.*}} : <variant<si32, f32>> as <scalar<ui8>>
  %10 = pop.variant.discr_gep %vp : <!zado.variant<si32, f32>> as <!zado.scalar<ui8>>
  "test.use"(%0, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10) : (!pop.array<3, !zado.scalar<si32>>, !pop.array<N, !zado.scalar<si32>>, !zado.scalar<si32>, !zado.scalar<si32>, !pop.array<3, !zado.scalar<si32>>, !zado.pointer<f32, 3>, !pop.union<!zado.scalar<si32>, f32>, si32, !zado.pointer<si32>, !zado.pointer<f32>, !zado.pointer<!zado.scalar<ui8>>) -> ()
  return
}

// CHECK-LABEL: func.func @memory
func.func @memory(%p: !zado.pointer<!zado.scalar<si32>>, %v: !zado.scalar<si32>, %i: index, %q: !zado.pointer<!zado.scalar<f32>>, %f: !zado.scalar<f32>, %s: !zado.string, %x: !zado.scalar<si32>) {
  // CHECK: pop.load volatile<1> %{{.*}} align<4> : !zado.pointer<scalar<si32>>
  %0 = pop.load volatile<1> %p align<4> : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.load atomic syncscope("agent") seq_cst %{{.*}} : !zado.pointer<scalar<si32>>
  %1 = pop.load atomic syncscope("agent") seq_cst %p : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.store nontemporal<1> atomic release %{{.*}}, %{{.*}} align<8> : !zado.pointer<scalar<si32>>
  pop.store nontemporal<1> atomic release %v, %p align<8> : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.store %{{.*}}, %{{.*}} : !zado.pointer<scalar<si32>>
  pop.store %v, %p : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.memcpy volatile<0> %{{.*}}, %{{.*}}, %{{.*}} : !zado.pointer<scalar<si32>> -> !zado.pointer<scalar<si32>>
  pop.memcpy volatile<0> %p, %p, %i : !zado.pointer<!zado.scalar<si32>> -> !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.aligned_alloc %{{.*}}, %{{.*}} : <si8>
  %2 = pop.aligned_alloc %i, %i : <si8>
  // CHECK: pop.aligned_free %{{.*}} : <si8>
  pop.aligned_free %2 : <si8>
  // CHECK: pop.stack_allocation 4 x scalar<si32> align 16 marked
  %3 = pop.stack_allocation 4 x !zado.scalar<si32> align 16 marked
  // CHECK: pop.stack_allocation N x T address_space 3
  %4 = pop.stack_allocation N x T address_space 3
  // CHECK: pop.stack_alloc.lifetime.start(%{{.*}}) : !zado.pointer<scalar<si32>>
  pop.stack_alloc.lifetime.start(%3) : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.stack_alloc.lifetime.end()
  pop.stack_alloc.lifetime.end()
  // CHECK: pop.atomic.cmpxchg weak %{{.*}}, %{{.*}}, %{{.*}} syncscope("x") seq_cst acquire align 4 : !zado.pointer<scalar<si32>>
  %5 = pop.atomic.cmpxchg weak %p, %v, %v syncscope("x") seq_cst acquire align 4 : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.atomic.rmw add(%{{.*}}, %{{.*}}) monotonic : !zado.pointer<scalar<f32>>
  %6 = pop.atomic.rmw add(%q, %f) monotonic : !zado.pointer<!zado.scalar<f32>>
  // Every pair of orderings and every operator on every element type are
  // valid operations; the lowering refuses what LLVM cannot express.
  // CHECK: pop.atomic.cmpxchg %{{.*}}, %{{.*}}, %{{.*}} not_atomic not_atomic : !zado.pointer<scalar<si32>>
  %o1 = pop.atomic.cmpxchg %p, %v, %v not_atomic not_atomic : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.atomic.cmpxchg %{{.*}}, %{{.*}}, %{{.*}} monotonic seq_cst : !zado.pointer<scalar<si32>>
  %o2 = pop.atomic.cmpxchg %p, %v, %v monotonic seq_cst : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.atomic.cmpxchg %{{.*}}, %{{.*}}, %{{.*}} unordered acq_rel : !zado.pointer<scalar<si32>>
  %o3 = pop.atomic.cmpxchg %p, %v, %v unordered acq_rel : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.atomic.rmw and(%{{.*}}, %{{.*}}) unordered : !zado.pointer<scalar<f32>>
  %o4 = pop.atomic.rmw and(%q, %f) unordered : !zado.pointer<!zado.scalar<f32>>
  // CHECK: pop.atomic.rmw xor(%{{.*}}, %{{.*}}) not_atomic : !zado.pointer<scalar<si32>>
  %o5 = pop.atomic.rmw xor(%p, %v) not_atomic : !zado.pointer<!zado.scalar<si32>>
  // CHECK: pop.fence syncscope("singlethread") acq_rel
  pop.fence syncscope("singlethread") acq_rel
  // CHECK: pop.global_alloc "g" 1 x scalar<si32> align 4 = <7>
  %7 = pop.global_alloc "g" 1 x !zado.scalar<si32> align 4 = <7>
  // CHECK: pop.global_alloc "h" 8 x scalar<si32> address_space 3   {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %8 = pop.global_alloc "h" 8 x !zado.scalar<si32> address_space 3 {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  // CHECK: pop.global_constant: scalar<si32> = <5> align 4
  %9 = pop.global_constant: !zado.scalar<si32> = <5> align 4
  // CHECK: pop.global_constant = <5>
  %10 = pop.global_constant = <5>
  // CHECK: pop.extern_ptr_symbol "sym" alignment<8> : <si8>
  %11 = pop.extern_ptr_symbol "sym" alignment<8> : <si8>
  // CHECK: pop.compiler.global_load "cap" : !zado.scalar<si32>
  %12 = pop.compiler.global_load "cap" : !zado.scalar<si32>
  // CHECK: pop.compiler.global_store "cap", %{{.*}} : !zado.scalar<si32>
  pop.compiler.global_store "cap", %x : !zado.scalar<si32>
  // CHECK: pop.string.address %{{.*}}
  %13 = pop.string.address %s
  // CHECK: pop.string.size %{{.*}}
  %14 = pop.string.size %s
  // CHECK: pop.external_call @write(%{{.*}}, %{{.*}}, %{{.*}}) : (index, !zado.pointer<scalar<si8>>, index) -> index
  %15 = pop.external_call @write(%i, %13, %i) : (index, !zado.pointer<!zado.scalar<si8>>, index) -> index
  // CHECK: pop.external_call [F](%{{.*}}) (index) -> index attributes {funcAttrs = []} : (index) -> index
  %16 = pop.external_call [F](%i) (index) -> index attributes {funcAttrs = []} : (index) -> index
  // CHECK: pop.call_llvm_intrinsic side_effecting<0> "llvm.smax", (%{{.*}}, %{{.*}}) {fastmathFlags = #pop<fmf fast>} : (!zado.scalar<si32>, !zado.scalar<si32>) -> !zado.scalar<si32>
  %17 = pop.call_llvm_intrinsic side_effecting<0> "llvm.smax", (%v, %v) {fastmathFlags = #pop<fmf fast>} : (!zado.scalar<si32>, !zado.scalar<si32>) -> !zado.scalar<si32>
  // CHECK: pop.inline_asm side_effecting<1> operand_attrs = [{}] "nop", "r", (%{{.*}}) : (!zado.scalar<si32>) -> ()
  pop.inline_asm side_effecting<1> operand_attrs = [{}] "nop", "r", (%v) : (!zado.scalar<si32>) -> ()
  return
}
