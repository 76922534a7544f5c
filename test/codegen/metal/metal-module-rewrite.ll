; RUN: zado-llvm-opt -passes=metal-module-rewrite %s | FileCheck %s
; RUN: sed 's/air64-apple-macosx/x86_64-unknown-linux-gnu/' %s | zado-llvm-opt -passes=metal-module-rewrite | FileCheck %s --check-prefix=OTHER
; RUN: sed 's/air64-apple-macosx/air64x-apple-macosx/' %s | zado-llvm-opt -passes=metal-module-rewrite | FileCheck %s --check-prefix=OTHER

target triple = "air64-apple-macosx"

; A format global of the name is kept, whatever it holds; the other two
; are created in constant space.
; CHECK-DAG: @.zelk.log.subsystem = private addrspace(2) constant [5 x i8] c"zelk\00"
; CHECK-DAG: @.zelk.log.category = private addrspace(2) constant [6 x i8] c"print\00"
; CHECK-DAG: @.zelk.log.fmt = private constant [2 x i8] c"x\00"

@static_string_ = private constant [3 x i8] c"ab\00"
@static_string_zero = private constant [4 x i8] zeroinitializer
@static_string_ext = external constant [4 x i8]
@.zelk.log.fmt = private constant [2 x i8] c"x\00"

; Each function gets one copy per string, placed in first-use order, each
; store right after its alloca; a constant-expression use stays.
; CHECK-LABEL: define void @strings(
; CHECK-NEXT: [[C:%.*]] = alloca [3 x i8], align 16
; CHECK-NEXT: store [3 x i8] c"ab\00", ptr [[C]], align 1
; CHECK-NEXT: call void @use(ptr [[C]])
; CHECK-NEXT: call void @use(ptr [[C]])
; CHECK-NEXT: call void @use(ptr @static_string_zero)
; CHECK-NEXT: call void @use(ptr @static_string_ext)
; CHECK-NEXT: call void @use(ptr getelementptr (i8, ptr @static_string_, i64 1))
; OTHER-LABEL: define void @strings(
; OTHER-NEXT: call void @use(ptr @static_string_)
define void @strings() {
  call void @use(ptr @static_string_)
  call void @use(ptr @static_string_)
  call void @use(ptr @static_string_zero)
  call void @use(ptr @static_string_ext)
  call void @use(ptr getelementptr (i8, ptr @static_string_, i64 1))
  ret void
}

; CHECK-LABEL: define void @other(
; CHECK-NEXT: [[C2:%.*]] = alloca [3 x i8], align 16
; CHECK-NEXT: store [3 x i8] c"ab\00", ptr [[C2]]
; CHECK-NEXT: call void @use(ptr [[C2]])
define void @other() {
  call void @use(ptr @static_string_)
  ret void
}

; Logging: every byte of the 64-byte message is widened into the argument
; buffer, and the hook call becomes air.os_log; an existing format global is
; kept as it is.
; CHECK-LABEL: define void @log(ptr %msg)
; CHECK-NEXT: [[VA1:%zelk.log.va.*]] = alloca [64 x i32], align 4
; CHECK-NEXT: [[VA2:%zelk.log.va.*]] = alloca [64 x i32], align 4
; CHECK-NEXT: [[B0:%.*]] = getelementptr inbounds i8, ptr %msg, i64 0
; CHECK-NEXT: [[L0:%.*]] = load i8, ptr [[B0]], align 1
; CHECK-NEXT: [[W0:%.*]] = zext i8 [[L0]] to i32
; CHECK-NEXT: [[D0:%.*]] = getelementptr inbounds [64 x i32], ptr [[VA2]], i32 0, i32 0
; CHECK-NEXT: store i32 [[W0]], ptr [[D0]], align 4
; CHECK: getelementptr inbounds [64 x i32], ptr [[VA2]], i32 0, i32 63
; CHECK: call void @air.os_log(ptr addrspace(2) @.zelk.log.subsystem, ptr addrspace(2) @.zelk.log.category, i32 1, ptr addrspace(2) addrspacecast (ptr @.zelk.log.fmt to ptr addrspace(2)), ptr [[VA2]], i64 256)
; CHECK: getelementptr inbounds [64 x i32], ptr [[VA1]], i32 0, i32 63
; CHECK: call void @air.os_log(
; CHECK-NOT: __zelk_metal_os_log_64
; CHECK: ret void
define void @log(ptr %msg) {
  call void @__zelk_metal_os_log_64(ptr %msg)
  call void @__zelk_metal_os_log_64(ptr %msg)
  ret void
}
declare void @__zelk_metal_os_log_64(ptr)
declare void @use(ptr)

; Internal non-kernel functions are forced inline; kernels, private and
; external functions keep their attributes.
; CHECK: define internal void @helper() #[[INLINE:[0-9]+]]
; CHECK: define internal void @internal_kernel() #[[KEEP:[0-9]+]]
; CHECK: define private void @private_fn() #[[KEEP]]
; OTHER: define internal void @helper() #[[NOINL:[0-9]+]]
define internal void @helper() noinline {
  ret void
}
define internal void @internal_kernel() noinline "metal.kernel"="true" {
  ret void
}
define private void @private_fn() noinline "metal.kernel"="true" {
  ret void
}

; CHECK-NOT: __zelk_metal_os_log_64
; CHECK-DAG: declare void @air.os_log(ptr addrspace(2), ptr addrspace(2), i32, ptr addrspace(2), ptr, i64){{$}}
; CHECK-DAG: attributes #[[INLINE]] = { alwaysinline }
; CHECK-DAG: attributes #[[KEEP]] = { noinline "metal.kernel"="true" }
; OTHER: attributes #[[NOINL]] = { noinline }
