// `main` returns zero through the runtime library.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @zelk_test_runtime_add(i32, i32) -> i32
  llvm.func @main(%argc: i32, %argv: !llvm.ptr) -> i32 {
    %m = llvm.mlir.constant(-1 : i32) : i32
    %r = llvm.call @zelk_test_runtime_add(%argc, %m) : (i32, i32) -> i32
    llvm.return %r : i32
  }
}
