; The AIR conversion of one kernel with a helper, end to end.
; RUN: zado-llvm-opt -passes=metal-air %S/Inputs/air-kernel.ll | FileCheck %s
; RUN: zado-llvm-opt -passes=metal-air %s | FileCheck %s --check-prefix=DEFAULTS

; The triple takes the OS version of AIR 2.8; the layout comes back.
; CHECK: source_filename = "kernels/blur.metal"
; CHECK: target datalayout = "e-p:64:64-i64:64-n32:64"
; CHECK: target triple = "air64-apple-macosx26.0.0"
; CHECK: @tile = internal unnamed_addr addrspace(2) externally_initialized constant ptr addrspace(3) undef, align 8

; Buffers move to device space, scalars to constant space (read once at the
; entry); the thread positions are parameters passed down to the helper.
; Buffer access follows each argument's own attributes.
; CHECK: define void @k(ptr addrspace(1) readonly "air-buffer-no-alias" "nocapture" "noundef" "readonly" %in, ptr addrspace(1) "air-buffer-no-alias" "nocapture" "noundef" %out, ptr addrspace(2) "air-buffer-no-alias" "nocapture" "noundef" %n, ptr addrspace(2) "air-buffer-no-alias" "nocapture" "noundef" %scale, <3 x i32> %threadgroup_position_in_grid, <3 x i32> %thread_position_in_threadgroup, <3 x i32> %threads_per_threadgroup, <3 x i32> %threads_per_grid, i32 %thread_index_in_simdgroup) local_unnamed_addr #[[K:[0-9]+]]
; CHECK-NEXT: entry:
; CHECK-NEXT: %n.loaded = load i32, ptr addrspace(2) %n, align 4
; CHECK-NEXT: %scale.loaded = load float, ptr addrspace(2) %scale, align 4
; CHECK-NEXT: [[Y:%.*]] = extractelement <3 x i32> %thread_position_in_threadgroup, i64 1
; CHECK-NEXT: [[TID:%.*]] = zext i32 [[Y]] to i64
; CHECK-NEXT: [[GZ:%.*]] = extractelement <3 x i32> %threads_per_grid, i64 2
; CHECK-NEXT: [[V:%.*]] = call float @h(ptr addrspace(1) %in, i64 [[TID]], <3 x i32> %threadgroup_position_in_grid, <3 x i32> %thread_position_in_threadgroup, <3 x i32> %threads_per_threadgroup, <3 x i32> %threads_per_grid, i32 %thread_index_in_simdgroup)
; CHECK-NEXT: [[NEG:%.*]] = fsub float -0.000000e+00, [[V]]
; CHECK-NEXT: %s = fmul float [[NEG]], %scale.loaded
; CHECK-NEXT: [[P:%.*]] = getelementptr float, ptr addrspace(1) %out, i32 [[GZ]]
; CHECK-NEXT: store float %s, ptr addrspace(1) [[P]], align 4
; CHECK-NEXT: %tile.tg = load ptr addrspace(3), ptr addrspace(2) @tile, align 8
; CHECK-NEXT: %t = getelementptr [256 x float], ptr addrspace(3) %tile.tg, i32 0, i32 %thread_index_in_simdgroup
; CHECK: define float @h(ptr addrspace(1) %p, i64 %i, <3 x i32> %threadgroup_position_in_grid, <3 x i32> %thread_position_in_threadgroup, <3 x i32> %threads_per_threadgroup, <3 x i32> %threads_per_grid, i32 %thread_index_in_simdgroup) local_unnamed_addr #[[H:[0-9]+]]
; CHECK: load float, ptr addrspace(1)

; Kernel defaults give way to the kernel's own attributes.
; CHECK: attributes #[[K]] = { mustprogress nofree noinline norecurse nosync nounwind willreturn "air.max_work_group_size"="64threads" "approx-func-fp-math"="true" "frame-pointer"="none" "memory"="argmem: readwrite" "metal.kernel"="true" "metal.thread_args_added"="true" "metal.thread_index_in_simdgroup_idx"="8" "metal.thread_position_in_threadgroup_idx"="5" "metal.threadgroup_position_in_grid_idx"="4" "metal.threads_per_grid_idx"="7" "metal.threads_per_threadgroup_idx"="6" "min-legal-vector-width"="0" "no-builtins" "no-infs-fp-math"="true" "no-nans-fp-math"="true" "no-signed-zeros-fp-math"="true" "no-trapping-math"="true" "stack-protector-buffer-size"="8" "unsafe-fp-math"="true" }
; CHECK: attributes #[[H]] = { "memory"="argmem: readwrite" "metal.thread_args_added"="true" "metal.thread_index_in_simdgroup_idx"="6"

; The module's own "wchar_size" is kept; "Debug Info Version" goes.
; CHECK: !llvm.module.flags = !{![[F0:[0-9]+]], ![[F1:[0-9]+]], !{{[0-9]+}}, !{{[0-9]+}}, !{{[0-9]+}}, !{{[0-9]+}}, !{{[0-9]+}}, !{{[0-9]+}}, ![[F8:[0-9]+]]}
; CHECK: !air.kernel = !{![[KE:[0-9]+]]}
; CHECK: ![[F0]] = !{i32 1, !"wchar_size", i32 4}
; CHECK: ![[F1]] = !{i32 1, !"SDK Version", [2 x i32] [i32 15, i32 5]}
; CHECK: ![[F8]] = !{i32 7, !"air.max_samplers", i32 16}
; CHECK: ![[KE]] = !{ptr @k, !{{[0-9]+}}, ![[ARGS:[0-9]+]], ![[WG:[0-9]+]]}
; CHECK: ![[ARGS]] = !{![[A0:[0-9]+]], ![[A1:[0-9]+]], ![[A2:[0-9]+]], ![[A3:[0-9]+]], ![[A4:[0-9]+]], !{{[0-9]+}}, !{{[0-9]+}}, !{{[0-9]+}}, ![[A8:[0-9]+]]}
; CHECK: ![[A0]] = !{i32 0, !"air.buffer", !"air.location_index", i32 0, i32 1, !"air.read", !"air.address_space", i32 1, !"air.arg_type_name", !"float", !"air.arg_name", !"in"}
; CHECK: ![[A1]] = !{i32 1, !"air.buffer", !"air.location_index", i32 1, i32 1, !"air.read_write", !"air.address_space", i32 1, !"air.arg_type_name", !"float", !"air.arg_name", !"out"}
; CHECK: ![[A2]] = !{i32 2, !"air.buffer", !"air.location_index", i32 2, i32 1, !"air.read", !"air.address_space", i32 2, !"air.arg_type_name", !"int", !"air.arg_name", !"n"}
; CHECK: ![[A3]] = !{i32 3, !"air.buffer", !"air.location_index", i32 3, i32 1, !"air.read", !"air.address_space", i32 2, !"air.arg_type_name", !"float", !"air.arg_name", !"scale"}
; CHECK: ![[A4]] = !{i32 4, !"air.threadgroup_position_in_grid", !"air.arg_type_name", !"uint3", !"air.arg_name", !"threadgroup_position_in_grid", !"air.arg_unused"}
; CHECK: ![[A8]] = !{i32 8, !"air.thread_index_in_simdgroup", !"air.arg_type_name", !"uint", !"air.arg_name", !"thread_index_in_simdgroup"}
; CHECK: ![[WG]] = !{!"air.max_work_group_size", i32 64}
; CHECK: !{!"Metal", i32 3, i32 1, i32 0}
; CHECK: !{!"kernels/blur.metal"}
; CHECK: !{!"Apple metal version 32023.620 (metalfe-32023.620)"}
; CHECK: !{i32 2, i32 8, i32 0}
; CHECK: !{!"air.global_binding", ptr addrspace(2) @tile, ![[TD:[0-9]+]]}
; CHECK: ![[TD]] = !{i32 -1, !"air.buffer", !"air.location_index", i32 0, i32 1, !"air.read_write", !"air.address_space", i32 3, !"air.arg_type_size", i32 4, !"air.arg_type_align_size", i32 4, !"air.arg_type_name", !"void", !"air.arg_name", !"tile"}
; CHECK-NOT: metal.air_

; Without features the versions are the defaults; an empty source name is
; replaced; a lifetime marker and its declaration go; a device pointer cast
; to generic is read directly; a cast from threadgroup space stays.
; DEFAULTS: source_filename = "debug_gpu_status.metal"
; DEFAULTS: target triple = "air64-apple-macosx15.0.0"
; DEFAULTS-LABEL: define void @casts(
; DEFAULTS-NEXT: %a = alloca i32
; DEFAULTS-NEXT: [[G:%.*]] = getelementptr float, ptr addrspace(1) %d, i64 4
; DEFAULTS-NEXT: %x = load volatile float, ptr addrspace(1) [[G]], align 16
; DEFAULTS-NEXT: [[G2:%.*]] = getelementptr float, ptr addrspace(1) %d, i64 1
; DEFAULTS-NEXT: [[BACK:%.*]] = addrspacecast ptr addrspace(1) [[G2]] to ptr
; DEFAULTS-NEXT: store atomic float %x, ptr addrspace(1) %d monotonic, align 4
; DEFAULTS-NEXT: %l = addrspacecast ptr addrspace(3) %t to ptr
; DEFAULTS-NEXT: call void @use(ptr %l)
; DEFAULTS-NEXT: call void @use(ptr [[BACK]])
; DEFAULTS-NEXT: ret void
; DEFAULTS-NOT: llvm.lifetime
; DEFAULTS: !{!"Metal", i32 3, i32 2, i32 0}
; DEFAULTS: !{i32 2, i32 7, i32 0}
source_filename = ""
target triple = "air64-apple-macosx"

define void @casts(ptr addrspace(1) %d, ptr addrspace(3) %t) {
  %a = alloca i32
  call void @llvm.lifetime.start.p0(ptr %a)
  %c = addrspacecast ptr addrspace(1) %d to ptr
  %g = getelementptr inbounds float, ptr %c, i64 4
  %x = load volatile float, ptr %g, align 16
  %g2 = getelementptr float, ptr %c, i64 1
  store atomic float %x, ptr %c monotonic, align 4
  %unused = addrspacecast ptr addrspace(1) %d to ptr
  %l = addrspacecast ptr addrspace(3) %t to ptr
  call void @use(ptr %l)
  call void @use(ptr %g2)
  call void @llvm.lifetime.end.p0(ptr %a)
  ret void
}
declare void @use(ptr)

; A work-group limit that is not a 32-bit number is an error.
; RUN: not zado-llvm-opt -passes=metal-air %S/Inputs/air-bad-workgroup.ll 2>&1 | FileCheck %s --check-prefix=WORKGROUP
; WORKGROUP: LLVM ERROR: kernel 'k' has attribute "air.max_work_group_size" whose value 'lots' is not a 32-bit decimal number
