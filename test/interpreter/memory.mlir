// Stack memory of the interpreters, calls that return through a result slot,
// and pointers that leave one evaluation and enter the next.
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=comptime -o /dev/null
// RUN: zado-opt %s -split-input-file -verify-diagnostics -test-interpreter=engine=frame -o /dev/null

module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
// A callee's stack blobs are gone when it returns: the caller's next
// allocation takes the same address. Neither survives the evaluation, so
// both leave as plain pointers.
// expected-remark @+1 {{results: #interp.pointer<2000000000> : !llvm.ptr, #interp.pointer<2000000000> : !llvm.ptr}}
func.func @reuse() -> (!llvm.ptr, !llvm.ptr) attributes {test.interpret = []} {
  %inner = func.call @allocate() : () -> !llvm.ptr
  %outer = func.call @allocate() : () -> !llvm.ptr
  return %inner, %outer : !llvm.ptr, !llvm.ptr
}
func.func @allocate() -> !llvm.ptr {
  %c = llvm.mlir.constant(1 : i64) : i64
  %p = llvm.alloca %c x i64 : (i64) -> !llvm.ptr
  return %p : !llvm.ptr
}

// The value written through the result pointer is the result, whatever the
// function returns.
// expected-remark @+1 {{results: 42 : i64}}
func.func @into(%a: i64, %out: !llvm.ptr) -> i64 attributes {test.interpret = [42 : i64], test.result_type = i64} {
  llvm.store %a, %out : i64, !llvm.ptr
  %c = llvm.mlir.constant(0 : i64) : i64
  return %c : i64
}

// expected-error @+1 {{internal error: region has no arguments}}
func.func @noslot() attributes {test.interpret = [], test.result_type = i64} {
  return
}

// A value to store arrives as a pointer to a fresh slot that holds it. The
// slot outlives the call, so a pointer to it leaves as a reference into a
// snapshot of the memory...
// expected-remark @+1 {{results: 7 : i64, #interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr}}
func.func @store(%p: !llvm.ptr) -> (i64, !llvm.ptr) attributes {test.interpret = [#interp.store_to_mem<7 : i64> : !llvm.ptr]} {
  %v = llvm.load %p : !llvm.ptr -> i64
  return %v, %p : i64, !llvm.ptr
}

// ...which the next evaluation reads again, from wherever the snapshot's
// blobs now lie.
// expected-remark @+1 {{results: 7 : i64}}
func.func @reload(%p: !llvm.ptr) -> i64 attributes {test.interpret = [#interp.memref<{[(#interp.memory_handle<8, "0x0700000000000000">, stack, [], [])], []}, 0, 0> : !llvm.ptr]} {
  %v = llvm.load %p : !llvm.ptr -> i64
  return %v : i64
}
}
