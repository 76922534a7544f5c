// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --arg-promotion %s | FileCheck %s
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --arg-promotion --mlir-disable-threading %s | FileCheck %s
// RUN: not zado-opt --allow-unregistered-dialect --split-input-file --arg-promotion=mem-to-reg-size-limit=0 %s 2>/dev/null | FileCheck %s --check-prefix=ZERO
// RUN: not zado-opt --allow-unregistered-dialect --arg-promotion --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE

// PIPELINE: arg-promotion{mem-to-reg-size-limit=256}

// expected-error @below {{could not find an enclosing target specification}}
module {
  zado.func @f(%p: !zado.pointer<i32> read_mem) {
    zado.return
  }
}

// -----

// A read_mem argument of 256 bytes becomes a value stored into a slot at
// entry, and each caller loads what it passed; 257 bytes stay in memory.
// With a limit of 0 only the empty struct is promoted.
// CHECK-LABEL: zado.func @sizes
// CHECK-SAME: (%[[A:[^:]*]]: !pop.array<256, i8>, %[[B:[^:]*]]: !zado.pointer<array<257, i8>> read_mem, %[[E:[^:]*]]: !zado.struct<()>)
// CHECK-NEXT: %[[SA:.*]] = pop.stack_allocation 1 x array<256, i8>
// CHECK-NEXT: pop.store %[[A]], %[[SA]]
// CHECK-NEXT: %[[SE:.*]] = pop.stack_allocation 1 x struct<()>
// CHECK-NEXT: pop.store %[[E]], %[[SE]]
// CHECK-NEXT: pop.load %[[SA]]
// CHECK-NEXT: pop.load %[[B]]
// CHECK-NEXT: pop.load %[[SE]]
// CHECK-LABEL: zado.func @sizes_caller
// CHECK-SAME: (%[[PA:[^:]*]]: {{.*}}, %[[PB:[^:]*]]: {{.*}}, %[[PE:[^:]*]]: {{.*}})
// CHECK-NEXT: %[[VA:.*]] = pop.load %[[PA]]
// CHECK-NEXT: %[[VE:.*]] = pop.load %[[PE]]
// CHECK-NEXT: zado.call @sizes(%[[VA]], %[[PB]], %[[VE]]) : (!pop.array<256, i8>, !zado.pointer<array<257, i8>> read_mem, !zado.struct<()>) -> ()
// ZERO-LABEL: zado.func @sizes
// ZERO-SAME: (%{{[^:]*}}: !zado.pointer<array<256, i8>> read_mem, %{{[^:]*}}: !zado.pointer<array<257, i8>> read_mem, %{{[^:]*}}: !zado.struct<()>)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.func @sizes(%a: !zado.pointer<!pop.array<256, i8>> read_mem, %b: !zado.pointer<!pop.array<257, i8>> read_mem, %e: !zado.pointer<!zado.struct<()>> read_mem) {
    %x = pop.load %a : !zado.pointer<!pop.array<256, i8>>
    %y = pop.load %b : !zado.pointer<!pop.array<257, i8>>
    %z = pop.load %e : !zado.pointer<!zado.struct<()>>
    "test.use"(%x, %y, %z) : (!pop.array<256, i8>, !pop.array<257, i8>, !zado.struct<()>) -> ()
    zado.return
  }
  zado.func @sizes_caller(%a: !zado.pointer<!pop.array<256, i8>>, %b: !zado.pointer<!pop.array<257, i8>>, %e: !zado.pointer<!zado.struct<()>>) {
    zado.call @sizes(%a, %b, %e) : (!zado.pointer<!pop.array<256, i8>> read_mem, !zado.pointer<!pop.array<257, i8>> read_mem, !zado.pointer<!zado.struct<()>> read_mem) -> ()
    zado.return
  }
}

// -----

// Written arguments come back as extra results in argument order: every
// return of the function (not one of a nested function) loads them, and the
// caller stores them through the pointers it passed. A byref_result pointer
// is no longer passed at all.
// CHECK-LABEL: zado.func @written
// CHECK-SAME: (%[[M:[^:]*]]: i32, %[[V:[^:]*]]: i64) -> (i8, i32, i64, i8)
// CHECK-NEXT: %[[SM:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %[[M]], %[[SM]]
// CHECK-NEXT: %[[SV:.*]] = pop.stack_allocation 1 x i64
// CHECK-NEXT: pop.store %[[V]], %[[SV]]
// CHECK-NEXT: %[[SR:.*]] = pop.stack_allocation 1 x i8
// CHECK: zado.stage_closure
// CHECK-NEXT: zado.return{{$}}
// CHECK: %[[Y:.*]] = pop.load %[[SR]]
// CHECK-NEXT: %[[LM:.*]] = pop.load %[[SM]]
// CHECK-NEXT: %[[LV:.*]] = pop.load %[[SV]]
// CHECK-NEXT: %[[LR:.*]] = pop.load %[[SR]]
// CHECK-NEXT: zado.return %[[Y]], %[[LM]], %[[LV]], %[[LR]] : i8, i32, i64, i8
// CHECK-LABEL: zado.func @written_caller
// CHECK-SAME: (%[[PM:[^:]*]]: {{.*}}, %[[PV:[^:]*]]: {{.*}}, %[[PR:[^:]*]]: {{.*}})
// CHECK-NEXT: %[[XM:.*]] = pop.load %[[PM]]
// CHECK-NEXT: %[[XV:.*]] = pop.load %[[PV]]
// CHECK-NEXT: %[[C:.*]]:4 = zado.call @written(%[[XM]], %[[XV]]) : (i32, i64) -> (i8, i32, i64, i8)
// CHECK-NEXT: pop.store %[[C]]#1, %[[PM]]
// CHECK-NEXT: pop.store %[[C]]#2, %[[PV]]
// CHECK-NEXT: pop.store %[[C]]#3, %[[PR]]
// CHECK-NEXT: "test.use"(%[[C]]#0)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.func @written(%m: !zado.pointer<i32> mut, %v: !zado.pointer<i64> ref, %r: !zado.pointer<i8> byref_result) -> i8 {
    %x = pop.load %m : !zado.pointer<i32>
    %u = zado.stage_closure = () -> () {
      zado.return
    }
    "test.use"(%u) : (!zado.generator<() -> ()>) -> ()
    pop.store %x, %m : !zado.pointer<i32>
    %y = pop.load %r : !zado.pointer<i8>
    zado.return %y : i8
  }
  zado.func @written_caller(%m: !zado.pointer<i32>, %v: !zado.pointer<i64>, %r: !zado.pointer<i8>) {
    %y = zado.call @written(%m, %v, %r) : (!zado.pointer<i32> mut, !zado.pointer<i64> ref, !zado.pointer<i8> byref_result) -> i8
    "test.use"(%y) : (i8) -> ()
    zado.return
  }
}

// -----

// Which arguments escape. Promoted: loads, stores through the pointer and
// through field and element addresses, and passing it on to a promoted
// parameter. Kept: a stored pointer, one passed to an unknown operation or
// to a parameter that stays in memory, every argument of an exported
// function, of a function named other than by a direct call (inside a body
// or at module level), and of one without a body, whose callers keep passing
// pointers.
// CHECK-LABEL: zado.func @uses
// CHECK-SAME: (%{{[^:]*}}: !zado.struct<(i32, i32)>, %{{[^:]*}}: !zado.pointer<i32> read_mem, %{{[^:]*}}: !zado.pointer<i32> read_mem, %{{[^:]*}}: i32, %{{[^:]*}}: !zado.pointer<i32> read_mem, %{{[^:]*}}: !zado.pointer<pointer<i32>>,
// CHECK-LABEL: zado.func export @exported
// CHECK-SAME: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @named
// CHECK-SAME: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @tabled
// CHECK-SAME: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @bodiless
// CHECK-SAME: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @to_bodiless
// CHECK-SAME: !zado.pointer<i32> read_mem)
// CHECK-NEXT: zado.call @bodiless(%{{.*}}) : (!zado.pointer<i32> read_mem) -> ()
// CHECK-LABEL: zado.func @sink
// CHECK-SAME: (%{{[^:]*}}: i32)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  "test.table"() {f = @tabled} : () -> ()
  zado.func @uses(%s: !zado.pointer<!zado.struct<(i32, i32)>> read_mem, %stored: !zado.pointer<i32> read_mem, %unknown: !zado.pointer<i32> read_mem, %passed: !zado.pointer<i32> read_mem, %kept: !zado.pointer<i32> read_mem, %slot: !zado.pointer<!zado.pointer<i32>>, %x: i32, %i: index) {
    %g = zado.struct.gep %s[1] : <!zado.struct<(i32, i32)>> -> <i32>
    %o = pop.offset %g[%i] : !zado.pointer<i32>
    pop.store %x, %o : !zado.pointer<i32>
    %v = pop.load %s : !zado.pointer<!zado.struct<(i32, i32)>>
    pop.store %stored, %slot : !zado.pointer<!zado.pointer<i32>>
    "test.use"(%unknown, %v) : (!zado.pointer<i32>, !zado.struct<(i32, i32)>) -> ()
    zado.call @sink(%passed) : (!zado.pointer<i32> read_mem) -> ()
    zado.call @exported(%kept) : (!zado.pointer<i32> read_mem) -> ()
    zado.return
  }
  zado.func export @exported(%p: !zado.pointer<i32> read_mem) {
    %v = pop.load %p : !zado.pointer<i32>
    zado.return
  }
  zado.func @named(%p: !zado.pointer<i32> read_mem) {
    %v = pop.load %p : !zado.pointer<i32>
    "test.ref"() {f = @named} : () -> ()
    zado.return
  }
  zado.func @tabled(%p: !zado.pointer<i32> read_mem) {
    %v = pop.load %p : !zado.pointer<i32>
    zado.return
  }
  zado.func @bodiless(%p: !zado.pointer<i32> read_mem) attributes {external} {
    zado.return
  }
  zado.func @to_bodiless(%p: !zado.pointer<i32> read_mem) {
    zado.call @bodiless(%p) : (!zado.pointer<i32> read_mem) -> ()
    zado.return
  }
  zado.func @sink(%p: !zado.pointer<i32> read_mem) {
    %v = pop.load %p : !zado.pointer<i32>
    zado.return
  }
}

// -----

// Recursion: two functions passing a pointer back and forth, one of which
// lets it escape, both keep it; a function passing its first argument to
// itself as the second, the second as the third, and letting the third
// escape keeps all three, however many rounds that takes.
// CHECK-LABEL: zado.func @ping
// CHECK-SAME: (%{{[^:]*}}: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @pong
// CHECK-SAME: (%{{[^:]*}}: !zado.pointer<i32> read_mem)
// CHECK-LABEL: zado.func @chain
// CHECK-SAME: (%{{[^:]*}}: !zado.pointer<i32> read_mem, %{{[^:]*}}: !zado.pointer<i32> read_mem, %{{[^:]*}}: !zado.pointer<i32> read_mem)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.func @ping(%p: !zado.pointer<i32> read_mem) {
    zado.call @pong(%p) : (!zado.pointer<i32> read_mem) -> ()
    zado.return
  }
  zado.func @pong(%p: !zado.pointer<i32> read_mem) {
    zado.call @ping(%p) : (!zado.pointer<i32> read_mem) -> ()
    "test.escape"(%p) : (!zado.pointer<i32>) -> ()
    zado.return
  }
  zado.func @chain(%a: !zado.pointer<i32> read_mem, %b: !zado.pointer<i32> read_mem, %c: !zado.pointer<i32> read_mem) {
    zado.call @chain(%c, %a, %b) : (!zado.pointer<i32> read_mem, !zado.pointer<i32> read_mem, !zado.pointer<i32> read_mem) -> ()
    "test.escape"(%c) : (!zado.pointer<i32>) -> ()
    zado.return
  }
}
