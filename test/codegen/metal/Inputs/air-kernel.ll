source_filename = "kernels/blur.zelk"
target datalayout = "e-p:64:64-i64:64-n32:64"
target triple = "air64-apple-macosx"

@tile = external addrspace(3) global [256 x float]

define void @k(ptr readonly %in, ptr %out, i32 %n, float %scale) #0 {
entry:
  %tid = call i64 @air.thread_position_in_threadgroup.y()
  %gid = call i32 @air.threads_per_grid.z()
  %lane = call i32 @air.thread_index_in_simdgroup()
  %v = call float @h(ptr %in, i64 %tid)
  %f = freeze float %v
  %neg = fneg float %f
  %s = fmul float %neg, %scale
  %p = getelementptr float, ptr %out, i32 %gid
  store float %s, ptr %p
  %t = getelementptr [256 x float], ptr addrspace(3) @tile, i32 0, i32 %lane
  store float %s, ptr addrspace(3) %t
  ret void
}

define internal float @h(ptr %p, i64 %i) #1 {
  %x = call i32 @air.threads_per_grid.x()
  %q = getelementptr float, ptr %p, i64 %i
  %v = load float, ptr %q
  ret float %v
}

declare i64 @air.thread_position_in_threadgroup.y()
declare i32 @air.threads_per_grid.z()
declare i32 @air.threads_per_grid.x()
declare i32 @air.thread_index_in_simdgroup()

attributes #0 = { noinline "metal.kernel"="true" "frame-pointer"="none" "target-cpu"="apple-m1" "target-features"="+metal3_1,+air2_8" "air.max_work_group_size"="64threads" "air.kernel" }
attributes #1 = { "target-features"="+metal3_1,+air2_8" }

!llvm.module.flags = !{!0, !1}
!0 = !{i32 2, !"Debug Info Version", i32 3}
!1 = !{i32 1, !"wchar_size", i32 4}
