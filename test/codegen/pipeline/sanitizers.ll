; The sanitizers instrument the functions marked for them, register globals
; through an array (no section garbage collection of their metadata) and emit
; no ODR indicators. NVPTX code is never instrumented.

; RUN: zado-llvm-opt -O0 --sanitize=address %s | FileCheck %s --check-prefix=ASAN
; RUN: zado-llvm-opt -O2 --sanitize=address %s | FileCheck %s --check-prefix=ASAN
; RUN: zado-llvm-opt -O0 --sanitize=thread %s | FileCheck %s --check-prefix=TSAN
; RUN: zado-llvm-opt -O0 --sanitize=address,thread %s | FileCheck %s --check-prefix=BOTH
; RUN: zado-llvm-opt -O0 --sanitize=address,thread \
; RUN:   --target-triple=nvptx64-nvidia-cuda %s | FileCheck %s --check-prefix=NVPTX

target triple = "x86_64-unknown-linux-gnu"

; ASAN-NOT: __odr_asan
; ASAN-NOT: section "asan_globals"
@counter = global i32 0

; ASAN-LABEL: define {{.*}}i32 @checked(
; ASAN: call void @__asan_report_load4(
; TSAN-LABEL: define {{.*}}i32 @checked(
; TSAN: call void @__tsan_func_entry(
; TSAN: call void @__tsan_read4(
define i32 @checked(ptr %p) sanitize_address sanitize_thread {
  %v = load i32, ptr %p
  store i32 %v, ptr @counter
  ret i32 %v
}

; ASAN-LABEL: define {{.*}}i32 @unchecked(
; ASAN-NOT: __asan_report
; ASAN: ret i32
; TSAN-LABEL: define {{.*}}i32 @unchecked(
; TSAN-NOT: __tsan_read
; TSAN: ret i32
define i32 @unchecked(ptr %p) {
  %v = load i32, ptr %p
  ret i32 %v
}

; ASAN: call void @__asan_register_globals(
; ASAN-NOT: __odr_asan
; TSAN: define internal void @tsan.module_ctor()

; The thread sanitizer runs after the address sanitizer, over its constructor.
; BOTH-LABEL: define internal void @asan.module_ctor()
; BOTH: call void @__tsan_func_entry(
; BOTH: call void @__asan_register_globals(

; NVPTX-NOT: __asan
; NVPTX-NOT: __tsan
