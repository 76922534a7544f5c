// No target description: the lowering cannot start.
module {
  llvm.func @main() -> i32 {
    %c = llvm.mlir.constant(0 : i32) : i32
    llvm.return %c : i32
  }
}
