// A post-elaboration program whose `main` calls a closure that captured the
// argument count: it returns the count plus 40.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  llvm.func internal @add(%a: i32, %b: i32) -> i32 {
    %r = llvm.add %a, %b : i32
    llvm.return %r : i32
  }
  llvm.func @main(%argc: i32, %argv: !llvm.ptr) -> i32 {
    %cl = zado.create_closure[(i32, i32) -> i32: @add](%argc)
    %c = llvm.mlir.constant(40 : i32) : i32
    %r = zado.call_indirect %cl(%c) : (i32) capturing -> i32
    llvm.return %r : i32
  }
}
