; Functions whose values need floating point wider than 32 bits are reported,
; one detail line and one summary line each, before the compilation stops.
; RUN: not zado-llvm-opt -passes=metal-verifier %s -o /dev/null 2>&1 | FileCheck %s
; RUN: zado-llvm-opt -passes=metal-verifier %S/Inputs/metal-supported.ll | FileCheck %s --check-prefix=SUPPORTED

; CHECK: function's return type 'double' is not supported
; CHECK-NEXT: Function 'decl' has Metal-unsupported instructions
declare double @decl(float)

; CHECK-NEXT: function's return type 'double' is not supported
; CHECK-NEXT: Function 'vector_of_double' has Metal-unsupported instructions
declare <4 x double> @vector_of_double()

; CHECK-NEXT: argument '' has unsupported type 'double'
; CHECK-NEXT: Function 'unnamed_arg' has Metal-unsupported instructions
declare void @unnamed_arg(double)

; The result is looked at before the operands, and only the first finding of
; a function is reported.
; CHECK-NEXT: instruction '  %s = fadd double 1.000000e+00, 2.000000e+00' returns unsupported type 'double'
; CHECK-NEXT: Function 'two_findings' has Metal-unsupported instructions
define void @two_findings(ptr %p) {
  %s = fadd double 1.0, 2.0
  store double %s, ptr %p
  ret void
}

; CHECK-NEXT: instruction '  store double 1.000000e+00, ptr %p, align 8' uses unsupported type 'double'
; CHECK-NEXT: Function 'store_double' has Metal-unsupported instructions
define void @store_double(ptr %p) {
  store double 1.0, ptr %p
  ret void
}

; CHECK-NEXT: instruction '  %t = fptrunc double 1.000000e+00 to float' uses unsupported type 'double'
; CHECK-NEXT: Function 'fptrunc' has Metal-unsupported instructions
define float @fptrunc() {
  %t = fptrunc double 1.0 to float
  ret float %t
}

; The innermost offending component of an aggregate is named.
; CHECK-NEXT: function's return type 'double' is not supported
; CHECK-NEXT: Function 'nested' has Metal-unsupported instructions
declare { i32, [2 x <4 x double>] } @nested()

; CHECK-NEXT: LLVM ERROR: Failed to verify LLVM IR for Metal
; CHECK-NOT: Function

; SUPPORTED: define float @ok
