target triple = "x86_64-unknown-linux-gnu"
define i32 @from_library() {
  ret i32 7
}
define i32 @unused_by_the_program() {
  ret i32 1
}
