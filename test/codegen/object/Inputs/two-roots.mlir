// Two exported functions that share an internal helper: two parts.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func internal @helper(%x: i32) -> i32 {
    %c = llvm.mlir.constant(5 : i32) : i32
    %r = llvm.add %x, %c : i32
    llvm.return %r : i32
  }
  llvm.func @main(%argc: i32, %argv: !llvm.ptr) -> i32 {
    %r = llvm.call @helper(%argc) : (i32) -> i32
    llvm.return %r : i32
  }
  llvm.func @other(%x: i32) -> i32 {
    %r = llvm.call @helper(%x) : (i32) -> i32
    llvm.return %r : i32
  }
}
