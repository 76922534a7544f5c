// A post-elaboration program whose `main` returns its argument count plus
// one, computed by a function of the runtime library.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  llvm.func @zelk_test_runtime_add(i32, i32) -> i32
  llvm.func @main(%argc: i32, %argv: !llvm.ptr) -> i32 {
    %c = "zado.param.constant"() <{value = 1 : index}> : () -> index
    %one = builtin.unrealized_conversion_cast %c : index to i64
    %t = llvm.trunc %one : i64 to i32
    %r = llvm.call @zelk_test_runtime_add(%argc, %t) : (i32, i32) -> i32
    llvm.return %r : i32
  }
}
