; RUN: zado-llvm-opt -passes=metal-instruction-rewrite %s | FileCheck %s
; RUN: sed 's/air64-apple-macosx/x86_64-unknown-linux-gnu/' %s | zado-llvm-opt -passes=metal-instruction-rewrite | FileCheck %s --check-prefix=OTHER

target triple = "air64-apple-macosx"

; CHECK-LABEL: define void @heap(
; CHECK-NEXT: store ptr null, ptr %slot
; CHECK-NEXT: call void @use(ptr null)
; CHECK-NEXT: call void %fp(i64 4)
; CHECK-NEXT: ret void
; OTHER-LABEL: define void @heap(
; OTHER-NEXT: %m = call ptr @malloc(i64 4)
define void @heap(ptr %slot, ptr %fp) {
  %m = call ptr @malloc(i64 4)
  store ptr %m, ptr %slot
  call void @use(ptr %m)
  call void @free(ptr %m)
  call void %fp(i64 4)
  ret void
}

; Class tests are exact: a sign-specific infinity is not any infinity, and
; masks that no single comparison answers test the bits.
; CHECK-LABEL: define void @fpclass(
; CHECK-NEXT: [[ABS:%.*]] = call float @llvm.fabs.f32(float %x)
; CHECK-NEXT: %any_inf = fcmp oeq float [[ABS]], 0x7FF0000000000000
; CHECK-NEXT: %neg_inf = fcmp oeq float %x, 0xFFF0000000000000
; CHECK-NEXT: %pos_inf = fcmp oeq float %x, 0x7FF0000000000000
; CHECK-NEXT: %nan = fcmp uno float %x, %x
; CHECK-NEXT: %zero = fcmp oeq float %x, 0.000000e+00
; CHECK-NEXT: [[ORD:%.*]] = fcmp ord float %x, %x
; CHECK-NEXT: [[ABS2:%.*]] = call float @llvm.fabs.f32(float %x)
; CHECK-NEXT: [[FIN:%.*]] = fcmp one float [[ABS2]], 0x7FF0000000000000
; CHECK-NEXT: %finite = and i1 [[ORD]], [[FIN]]
; CHECK-NEXT: %not_nan = fcmp ord float %x, %x
; CHECK-NEXT: [[BITS:%.*]] = bitcast float %x to i32
; CHECK-NEXT: [[MAG:%.*]] = and i32 [[BITS]], 2147483647
; CHECK-NEXT: [[Z:%.*]] = icmp eq i32 [[MAG]], 0
; CHECK-NEXT: [[NEG:%.*]] = icmp slt i32 [[BITS]], 0
; CHECK-NEXT: %neg_zero = and i1 [[Z]], [[NEG]]
; CHECK: %snan = and i1
; CHECK: %unused = call i1 @llvm.is.fpclass.f32(float %x, i32 3)
define void @fpclass(float %x, i32 %mask) {
  %any_inf = call i1 @llvm.is.fpclass.f32(float %x, i32 516)
  %neg_inf = call i1 @llvm.is.fpclass.f32(float %x, i32 4)
  %pos_inf = call i1 @llvm.is.fpclass.f32(float %x, i32 512)
  %nan = call i1 @llvm.is.fpclass.f32(float %x, i32 3)
  %zero = call i1 @llvm.is.fpclass.f32(float %x, i32 96)
  %finite = call i1 @llvm.is.fpclass.f32(float %x, i32 504)
  %not_nan = call i1 @llvm.is.fpclass.f32(float %x, i32 1020)
  %neg_zero = call i1 @llvm.is.fpclass.f32(float %x, i32 32)
  %snan = call i1 @llvm.is.fpclass.f32(float %x, i32 1)
  %unused = call i1 @llvm.is.fpclass.f32(float %x, i32 3)
  call void @sink(i1 %any_inf, i1 %neg_inf, i1 %pos_inf, i1 %nan, i1 %zero, i1 %finite, i1 %not_nan, i1 %neg_zero, i1 %snan)
  ret void
}

; CHECK-LABEL: define float @reductions(
; CHECK-NEXT: [[E0:%.*]] = extractelement <4 x float> %v, i64 0
; CHECK-NEXT: [[A0:%.*]] = fadd float -0.000000e+00, [[E0]]
; CHECK-NEXT: [[E1:%.*]] = extractelement <4 x float> %v, i64 1
; CHECK-NEXT: [[A1:%.*]] = fadd float [[A0]], [[E1]]
; CHECK: %sum = fadd float
; CHECK-NEXT: %one = extractelement <1 x i32> %w, i64 0
; CHECK: %max = call i32 @llvm.smax.i32(
; CHECK: %steps = add <4 x i32> <i32 0, i32 1, i32 2, i32 3>, %w4
define float @reductions(<4 x float> %v, <1 x i32> %w, <2 x i32> %s, <4 x i32> %w4) {
  %sum = call float @llvm.vector.reduce.fadd.v4f32(float -0.0, <4 x float> %v)
  %one = call i32 @llvm.vector.reduce.add.v1i32(<1 x i32> %w)
  %max = call i32 @llvm.vector.reduce.smax.v2i32(<2 x i32> %s)
  %step = call <4 x i32> @llvm.stepvector.v4i32()
  %steps = add <4 x i32> %step, %w4
  call void @sinki(i32 %one, i32 %max, <4 x i32> %steps)
  ret float %sum
}

; CHECK-LABEL: define <4 x i32> @interleave(
; CHECK-COUNT-4: extractelement <2 x i32>
; CHECK: %i = insertelement <4 x i32> {{.*}}, i64 3
; CHECK-LABEL: define { <2 x i32>, <2 x i32> } @deinterleave(
; CHECK: insertvalue { <2 x i32>, <2 x i32> } poison
; CHECK: %d = insertvalue
define <4 x i32> @interleave(<2 x i32> %a, <2 x i32> %b) {
  %i = call <4 x i32> @llvm.vector.interleave2.v4i32(<2 x i32> %a, <2 x i32> %b)
  ret <4 x i32> %i
}
define { <2 x i32>, <2 x i32> } @deinterleave(<4 x i32> %v) {
  %d = call { <2 x i32>, <2 x i32> } @llvm.vector.deinterleave2.v4i32(<4 x i32> %v)
  ret { <2 x i32>, <2 x i32> } %d
}

; Lane Z stores only when its mask bit is set; the blocks are ordered B,
; cont.0 .. cont.3, store.3 .. store.0.
; CHECK-LABEL: define void @scatter(
; CHECK: [[M0:%.*]] = extractelement <4 x i1> %m, i64 0
; CHECK-NEXT: br i1 [[M0]], label %store.0, label %cont.0
; CHECK: cont.0:
; CHECK: cont.1:
; CHECK: cont.2:
; CHECK: cont.3:
; CHECK-NEXT: ret void
; CHECK: store.3:
; CHECK-NEXT: [[V3:%.*]] = extractelement <4 x i32> %v, i64 3
; CHECK-NEXT: [[P3:%.*]] = extractelement <4 x ptr> %p, i64 3
; CHECK-NEXT: store i32 [[V3]], ptr [[P3]], align 4
; CHECK-NEXT: br label %cont.3
; CHECK: store.2:
; CHECK: store.1:
; CHECK: store.0:
define void @scatter(<4 x i32> %v, <4 x ptr> %p, <4 x i1> %m) {
  call void @llvm.masked.scatter.v4i32.v4p0(<4 x i32> %v, <4 x ptr> align 16 %p, <4 x i1> %m)
  ret void
}

; Unreachable blocks are left as they are.
; CHECK-LABEL: define i32 @unreachable(
; CHECK: call i32 @llvm.vector.reduce.add.v2i32
define i32 @unreachable(<2 x i32> %v) {
  ret i32 0
dead:
  %r = call i32 @llvm.vector.reduce.add.v2i32(<2 x i32> %v)
  ret i32 %r
}

; CHECK-NOT: declare ptr @malloc
; CHECK-NOT: declare void @free
declare ptr @malloc(i64)
declare void @free(ptr)
declare void @use(ptr)
declare void @sink(i1, i1, i1, i1, i1, i1, i1, i1, i1)
declare void @sinki(i32, i32, <4 x i32>)
