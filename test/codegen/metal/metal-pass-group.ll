; The Apple GPU group: seven entries, verification first and last; debug
; information is gone at the end and the module is in AIR form.
; RUN: zado-llvm-opt -passes=metal-apple-gpu-group -print-pipeline %s | FileCheck %s --check-prefix=PIPELINE
; RUN: zado-llvm-opt -passes=metal-apple-gpu-group %s | FileCheck %s
; RUN: not zado-llvm-opt -passes=metal-apple-gpu-group %S/Inputs/metal-double.ll 2>&1 | FileCheck %s --check-prefix=FAIL

; PIPELINE: metal-verifier,metal-module-rewrite,function(metal-instruction-rewrite),metal-air,metal-pointer-rewriter,metal-rewrite-debug-info,metal-verifier

; CHECK: target triple = "air64-apple-macosx15.0.0"
; CHECK-LABEL: define void @k(ptr addrspace(1)
; CHECK-NOT: !dbg
; CHECK: !air.kernel
; CHECK-NOT: DISubprogram
target triple = "air64-apple-macosx"

define void @k(ptr %out) "metal.kernel" !dbg !3 {
  store float 1.0, ptr %out, !dbg !6
  ret void, !dbg !6
}

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!2}
!0 = distinct !DICompileUnit(language: DW_LANG_C, file: !1, emissionKind: FullDebug)
!1 = !DIFile(filename: "k.zelk", directory: "/")
!2 = !{i32 2, !"Debug Info Version", i32 3}
!3 = distinct !DISubprogram(name: "k", scope: !1, file: !1, line: 1, type: !4, unit: !0, spFlags: DISPFlagDefinition)
!4 = !DISubroutineType(types: !5)
!5 = !{}
!6 = !DILocation(line: 2, scope: !3)

; A module that fails the first verification stops before any rewriting.
; FAIL: Function 'k' has Metal-unsupported instructions
; FAIL-NEXT: LLVM ERROR: Failed to verify LLVM IR for Metal
