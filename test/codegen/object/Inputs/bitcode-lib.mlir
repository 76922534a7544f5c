// A module that calls a function a bitcode library would define.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>,
                   zado.llvm.bitcode.libs = #zado<llvm.bitcode.libs[<used = false, library = "LIBRARY">]>} {
  llvm.func @from_library() -> i32
  llvm.func @main() -> i32 {
    %r = llvm.call @from_library() : () -> i32
    llvm.return %r : i32
  }
}
