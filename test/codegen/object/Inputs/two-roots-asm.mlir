// Two exported functions and module-level assembly defining a symbol.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>,
                   llvm.module_asm = [".globl zelk_asm_marker", ".set zelk_asm_marker, 42"]} {
  llvm.func @main(%argc: i32, %argv: !llvm.ptr) -> i32 {
    %c = llvm.mlir.constant(5 : i32) : i32
    llvm.return %c : i32
  }
  llvm.func @other(%x: i32) -> i32 {
    llvm.return %x : i32
  }
}
