target triple = "air64-apple-macosx"
define void @k(ptr %out) "metal.kernel" {
  store double 1.0, ptr %out
  ret void
}
