target triple = "air64-apple-macosx"
define void @k() "metal.kernel" "air.max_work_group_size"="lots" {
  ret void
}
