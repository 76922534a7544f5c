// Both compile-time interpreters run pop operations to the same results and
// the same errors.
// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// Arithmetic by folding, by unified folders and by handlers of their own.
// expected-remark @+1 {{results: #zado.simd<9, -3> : !zado.simd<2, si32>, #zado.simd<true, false> : !zado.simd<2, bool>, #zado<simd 2147483648> : !zado.scalar<index>, #zado.simd<"2", "-2"> : !zado.simd<2, f32>, #zado.simd<1, -1> : !zado.simd<2, si32>}}
func.func @arith(%a: !zado.simd<2, si32>, %b: !zado.simd<2, si32>, %i: !zado.scalar<index>, %f: !zado.simd<2, f32>)
    -> (!zado.simd<2, si32>, !zado.simd<2, bool>, !zado.scalar<index>, !zado.simd<2, f32>, !zado.simd<2, si32>)
    attributes {test.interpret = [#zado.simd<7, -5> : !zado.simd<2, si32>, #zado.simd<2, 2> : !zado.simd<2, si32>,
                                  #zado<simd 1> : !zado.scalar<index>, #zado.simd<"2.5", "-2.5"> : !zado.simd<2, f32>]} {
  %0 = pop.add %a, %b : !zado.simd<2, si32>
  %1 = pop.cmp gt(%a, %b) : <2, si32>
  %s = zado.param.constant: !zado.scalar<index> = <31>
  %2 = pop.shl %i, %s : !zado.scalar<index>
  %3 = pop.round %f : !zado.simd<2, f32>
  %4 = pop.rem %a, %b : !zado.simd<2, si32>
  return %0, %1, %2, %3, %4 : !zado.simd<2, si32>, !zado.simd<2, bool>, !zado.scalar<index>, !zado.simd<2, f32>, !zado.simd<2, si32>
}
}

// -----

// A lane that cannot be computed is an error, not a value.
// expected-error @+1 {{failed to interpret function @rem_by_zero}}
func.func @rem_by_zero(%a: !zado.scalar<si32>) -> !zado.scalar<si32> attributes {test.interpret = [#zado<simd 7> : !zado.scalar<si32>]} {
  %z = zado.param.constant: !zado.scalar<si32> = <0>
  // expected-note @+2 {{failed to interpret operation pop.rem}}
  // expected-note @+1 {{failed to interpret POP::RemOp}}
  %0 = pop.rem %a, %z : !zado.scalar<si32>
  return %0 : !zado.scalar<si32>
}

// -----

// expected-error @+1 {{failed to interpret function @div_by_zero}}
func.func @div_by_zero(%a: !zado.scalar<si32>) -> !zado.scalar<si32> attributes {test.interpret = [#zado<simd 7> : !zado.scalar<si32>]} {
  %z = zado.param.constant: !zado.scalar<si32> = <0>
  // expected-note @+2 {{failed to interpret operation pop.div}}
  // expected-note @+1 {{failed to interpret pop.div}}
  %0 = pop.div %a, %z : !zado.scalar<si32>
  return %0 : !zado.scalar<si32>
}

// -----

// Lanes move; nothing reads outside them.
// expected-remark @+1 {{results: #zado<simd 30> : !zado.scalar<si32>, #zado.simd<40, 10> : !zado.simd<2, si32>, #zado<simd 5> : !zado.simd<4, si32>, #zado.simd<1, 20, 30, 40> : !zado.simd<4, si32>}}
func.func @lanes(%v: !zado.simd<4, si32>, %s: !zado.scalar<si32>)
    -> (!zado.scalar<si32>, !zado.simd<2, si32>, !zado.simd<4, si32>, !zado.simd<4, si32>)
    attributes {test.interpret = [#zado.simd<10, 20, 30, 40> : !zado.simd<4, si32>, #zado<simd 5> : !zado.scalar<si32>]} {
  %two = zado.param.constant: index = <2>
  %zero = zado.param.constant: index = <0>
  %one = zado.param.constant: !zado.scalar<si32> = <1>
  %0 = pop.simd.extractelement %v[%two] : !zado.simd<4, si32>
  %1 = pop.simd.shuffle <4, si32> %v, %v -> <2, si32> :!pop.array<2, index> [7, 0]
  %2 = pop.simd.splat %s : !zado.simd<4, si32>
  %3 = pop.simd.insertelement %one, %v[%zero] : !zado.simd<4, si32>
  return %0, %1, %2, %3 : !zado.scalar<si32>, !zado.simd<2, si32>, !zado.simd<4, si32>, !zado.simd<4, si32>
}


// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// Stack memory, stores, loads and element offsets.
// expected-remark @+1 {{results: 7 : si32, 9 : si32}}
func.func @stack(%a: si32, %b: si32) -> (si32, si32) attributes {test.interpret = [7 : si32, 9 : si32]} {
  %p = pop.stack_allocation 2 x si32
  %one = zado.param.constant: index = <1>
  pop.store %a, %p : !zado.pointer<si32>
  %q = pop.offset %p[%one] : !zado.pointer<si32>
  pop.store %b, %q : !zado.pointer<si32>
  %x = pop.load %p : !zado.pointer<si32>
  %y = pop.load %q : !zado.pointer<si32>
  return %x, %y : si32, si32
}

// Overlapping copies behave as if through a buffer.
// expected-remark @+1 {{results: 1 : si32, 1 : si32, 2 : si32, 3 : si32}}
func.func @overlap() -> (si32, si32, si32, si32) attributes {test.interpret = []} {
  %arr = pop.stack_allocation 1 x !pop.array<4, si32>
  %init = zado.param.constant: !pop.array<4, si32> = <[1, 2, 3, 4]>
  pop.store %init, %arr : !zado.pointer<!pop.array<4, si32>>
  %c0 = zado.param.constant: index = <0>
  %c1 = zado.param.constant: index = <1>
  %c2 = zado.param.constant: index = <2>
  %c3 = zado.param.constant: index = <3>
  %twelve = zado.param.constant: index = <12>
  %e0 = pop.array.gep %arr[%c0] : <!pop.array<4, si32>>
  %e1 = pop.array.gep %arr[%c1] : <!pop.array<4, si32>>
  %e2 = pop.array.gep %arr[%c2] : <!pop.array<4, si32>>
  %e3 = pop.array.gep %arr[%c3] : <!pop.array<4, si32>>
  pop.memcpy %e1, %e0, %twelve : !zado.pointer<si32> -> !zado.pointer<si32>
  %x0 = pop.load %e0 : !zado.pointer<si32>
  %x1 = pop.load %e1 : !zado.pointer<si32>
  %x2 = pop.load %e2 : !zado.pointer<si32>
  %x3 = pop.load %e3 : !zado.pointer<si32>
  return %x0, %x1, %x2, %x3 : si32, si32, si32, si32
}

// Heap memory, globals, constants and string bytes.
// expected-remark @+1 {{results: 5 : si32, 11 : si32, 30 : si32, 98 : si8}}
func.func @storage() -> (si32, si32, si32, si8) attributes {test.interpret = []} {
  %align = zado.param.constant: index = <8>
  %size = zado.param.constant: index = <4>
  %h = pop.aligned_alloc %align, %size : <si32>
  %five = zado.param.constant: si32 = <5>
  pop.store %five, %h : !zado.pointer<si32>
  %x = pop.load %h : !zado.pointer<si32>
  pop.aligned_free %h : <si32>
  %g = pop.global_alloc "g" 1 x si32 = <11>
  %y = pop.load %g : !zado.pointer<si32>
  %c = pop.global_constant: !pop.array<3, si32> = <[10, 20, 30]>
  %two = zado.param.constant: index = <2>
  %e = pop.array.gep %c[%two] : <!pop.array<3, si32>>
  %z = pop.load %e : !zado.pointer<si32>
  %s = zado.param.constant: !zado.string = <"abc">
  %a = pop.string.address %s
  %one = zado.param.constant: index = <1>
  %b = pop.offset %a[%one] : !zado.pointer<!zado.scalar<si8>>
  %bp = pop.pointer.bitcast %b : !zado.pointer<!zado.scalar<si8>> to !zado.pointer<si8>
  %w = pop.load %bp : !zado.pointer<si8>
  return %x, %y, %z, %w : si32, si32, si32, si8
}

// A compiler global holds what was last stored under its name.
// expected-remark @+1 {{results: 3 : si32}}
func.func @compiler_globals(%a: si32, %b: si32) -> si32 attributes {test.interpret = [2 : si32, 3 : si32]} {
  pop.compiler.global_store "cap", %a : si32
  pop.compiler.global_store "cap", %b : si32
  %0 = pop.compiler.global_load "cap" : si32
  return %0 : si32
}

// LLVM folds intrinsic calls; the emulated C functions allocate and free.
// expected-remark @+1 {{results: #zado<simd 9> : !zado.scalar<si32>, #zado<simd 3> : !zado.scalar<ui8>}}
func.func @calls(%a: !zado.scalar<si32>, %b: !zado.scalar<si32>, %c: !zado.scalar<ui8>)
    -> (!zado.scalar<si32>, !zado.scalar<ui8>)
    attributes {test.interpret = [#zado<simd -4> : !zado.scalar<si32>, #zado<simd 9> : !zado.scalar<si32>, #zado<simd 11> : !zado.scalar<ui8>]} {
  %0 = pop.call_llvm_intrinsic "llvm.smax", (%a, %b) : (!zado.scalar<si32>, !zado.scalar<si32>) -> !zado.scalar<si32>
  %1 = pop.call_llvm_intrinsic "llvm.ctpop", (%c) : (!zado.scalar<ui8>) -> !zado.scalar<ui8>
  %n = zado.param.constant: index = <16>
  %m = pop.external_call @malloc(%n) : (index) -> !zado.pointer<si8>
  pop.external_call @free(%m) : (!zado.pointer<si8>) -> ()
  return %0, %1 : !zado.scalar<si32>, !zado.scalar<ui8>
}
}

// -----

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// Compile-time code writes only to standard output and standard error.
// expected-error @+1 {{failed to interpret function @write_elsewhere}}
func.func @write_elsewhere() -> index attributes {test.interpret = []} {
  %s = zado.param.constant: !zado.string = <"x">
  %a = pop.string.address %s
  %fd = zado.param.constant: index = <7>
  %n = zado.param.constant: index = <1>
  // expected-note @+2 {{failed to interpret operation pop.external_call}}
  // expected-note @+1 {{unable to interpret call to 'write': compile-time code may only write to standard output and standard error, not to descriptor 7}}
  %0 = pop.external_call @write(%fd, %a, %n) : (index, !zado.pointer<!zado.scalar<si8>>, index) -> index
  return %0 : index
}
}

// -----

// expected-error @+1 {{failed to interpret function @unbound_global}}
func.func @unbound_global() -> si32 attributes {test.interpret = []} {
  // expected-note @+2 {{failed to interpret operation pop.compiler.global_load}}
  // expected-note @+1 {{cannot evaluate standalone capturing closure at compile time}}
  %0 = pop.compiler.global_load "nothing" : si32
  return %0 : si32
}

// -----

// Arrays and unions as values; bitcasts of SIMD values.
// expected-remark @+1 {{results: 2 : si32, #pop.array<7, 7> : !pop.array<2, si32>, 7 : si32, #zado<simd 513> : !zado.scalar<ui16>, #zado.simd<"1", "2"> : !zado.simd<2, f32>}}
func.func @values(%x: si32, %y: si32, %v: !zado.simd<2, ui8>, %w: !zado.simd<2, si32>)
    -> (si32, !pop.array<2, si32>, si32, !zado.scalar<ui16>, !zado.simd<2, f32>)
    attributes {test.interpret = [7 : si32, 2 : si32, #zado.simd<1, 2> : !zado.simd<2, ui8>, #zado.simd<1, 2> : !zado.simd<2, si32>]} {
  %arr = pop.array.create [%x, %y] : !pop.array<2, si32>
  %0 = pop.array.get %arr[1] : !pop.array<2, si32>
  %1 = pop.array.replace %x, %arr[1] : !pop.array<2, si32>
  %u = pop.union.wrap %x : si32 as <si32, f32>
  %2 = pop.union.unwrap %u : <si32, f32> as si32
  %3 = pop.bitcast %v : !zado.simd<2, ui8> to !zado.scalar<ui16>
  %4 = pop.cast %w : !zado.simd<2, si32> to !zado.simd<2, f32>
  return %0, %1, %2, %3, %4 : si32, !pop.array<2, si32>, si32, !zado.scalar<ui16>, !zado.simd<2, f32>
}

// -----

// A splat over more lanes than a SIMD value may have is an error, not an
// exhausted machine.
// expected-error @+1 {{failed to interpret function @huge_splat}}
func.func @huge_splat(%s: !zado.scalar<si32>) -> !zado.simd<4294967296, si32> attributes {test.interpret = [#zado<simd 5> : !zado.scalar<si32>]} {
  // expected-note @+2 {{failed to interpret operation pop.simd.splat}}
  // expected-note @+1 {{simd size must be less than 2^15}}
  %0 = pop.simd.splat %s : !zado.simd<4294967296, si32>
  return %0 : !zado.simd<4294967296, si32>
}
