; RUN: zado-llvm-opt -passes=metal-pointer-rewriter %s | FileCheck %s
; RUN: not zado-llvm-opt -passes=metal-pointer-rewriter %S/Inputs/metal-bad-eltypes.ll 2>&1 | FileCheck %s --check-prefix=BAD
; BAD: LLVM ERROR: function 'f' has malformed "arg_eltypes" metadata: parameter 1 is not a pointer

@g = global i32 0
@table = global [2 x ptr] zeroinitializer

; CHECK-LABEL: define i32 @accesses(
; CHECK-NEXT: %a = alloca i32
; CHECK-NEXT: [[A:%.*]] = bitcast ptr %a to ptr
; CHECK-NEXT: %l = alloca i64
; CHECK-NEXT: call void @llvm.lifetime.start.p0(ptr %l)
; CHECK-NEXT: [[G1:%.*]] = bitcast ptr @g to ptr
; CHECK-NEXT: [[G2:%.*]] = bitcast ptr [[G1]] to ptr
; CHECK-NEXT: %v = load i32, ptr [[G2]]
; CHECK-NEXT: [[A2:%.*]] = bitcast ptr [[A]] to ptr
; CHECK-NEXT: store ptr %p, ptr [[A2]]
; CHECK-NEXT: [[P:%.*]] = bitcast ptr %p to ptr
; CHECK-NEXT: %e = getelementptr i32, ptr [[P]], i64 1
; CHECK-NEXT: [[E:%.*]] = bitcast ptr %e to ptr
; CHECK-NEXT: [[E2:%.*]] = bitcast ptr [[E]] to ptr
; CHECK-NEXT: %w = load i32, ptr [[E2]]
; CHECK-NEXT: [[G3:%.*]] = bitcast ptr @g to ptr
; CHECK-NEXT: [[AGG0:%.*]] = insertvalue { ptr, i32 } undef, ptr [[G3]], 0
; CHECK-NEXT: [[AGG:%.*]] = insertvalue { ptr, i32 } [[AGG0]], i32 1, 1
; CHECK-NEXT: call void @take({ ptr, i32 } [[AGG]])
; CHECK-NEXT: [[VA:%.*]] = bitcast ptr %list to ptr
; CHECK-NEXT: call void @llvm.va_start.p0(ptr [[VA]])
define i32 @accesses(ptr %p, ptr %list, ...) {
  %a = alloca i32
  %l = alloca i64
  call void @llvm.lifetime.start.p0(ptr %l)
  %v = load i32, ptr @g
  store ptr %p, ptr %a
  %e = getelementptr i32, ptr %p, i64 1
  %w = load i32, ptr %e
  call void @take({ ptr, i32 } { ptr @g, i32 1 })
  call void @llvm.va_start.p0(ptr %list)
  ret i32 %v
}

; A constant expression feeding a phi is materialised in the incoming block.
; CHECK-LABEL: define ptr @phi(
; CHECK: a:
; CHECK-NEXT: [[T1:%.*]] = bitcast ptr @table to ptr
; CHECK-NEXT: [[T2:%.*]] = bitcast ptr [[T1]] to ptr
; CHECK-NEXT: [[CE:%.*]] = getelementptr i8, ptr [[T2]], i64 8
; CHECK-NEXT: [[CE2:%.*]] = bitcast ptr [[CE]] to ptr
; CHECK-NEXT: br label %join
; CHECK: %r = phi ptr [ [[CE2]], %a ], [ null, %0 ]
define ptr @phi(i1 %c) {
  br i1 %c, label %a, label %join
a:
  br label %join
join:
  %r = phi ptr [ getelementptr (i8, ptr @table, i64 8), %a ], [ null, %0 ]
  ret ptr %r
}

; The element-type metadata is gone after use.
; CHECK: declare void @take({ ptr, i32 }){{$}}
declare !arg_eltypes !0 void @take({ ptr, i32 })
!0 = !{}
