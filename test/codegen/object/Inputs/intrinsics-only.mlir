// Only intrinsics are declared: the (missing) library is never read.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>,
                   zado.llvm.bitcode.libs = #zado<llvm.bitcode.libs[<used = false, library = "/nonexistent/lib.bc">]>} {
  llvm.func @main(%x: f64) -> f64 {
    %r = llvm.intr.sqrt(%x) : (f64) -> f64
    llvm.return %r : f64
  }
}
