; Address spaces flow from kernel arguments through selects, allocas,
; aggregates, loops and calls; uses that keep a generic pointer get a cast,
; and every caller of a rewritten function is updated.
; RUN: zado-llvm-opt -passes=metal-air %S/Inputs/air-pointers.ll | FileCheck %s

; CHECK-LABEL: define ptr @outside(ptr %x)
; CHECK-NEXT: [[X1:%.*]] = addrspacecast ptr %x to ptr addrspace(1)
; CHECK-NEXT: [[Y1:%.*]] = call ptr addrspace(1) @pass(ptr addrspace(1) [[X1]])
; CHECK-NEXT: [[Y:%.*]] = addrspacecast ptr addrspace(1) [[Y1]] to ptr
; CHECK-NEXT: ret ptr [[Y]]

; CHECK: define void @k(ptr addrspace(1) "air-buffer-no-alias" "nocapture" "noundef" %a, ptr addrspace(1) "air-buffer-no-alias" "nocapture" "noundef" %b, ptr addrspace(2) "air-buffer-no-alias" "nocapture" "noundef" %c, ptr addrspace(1) "air-buffer-no-alias" "nocapture" "noundef" %s, ptr addrspace(3) "air-buffer-no-alias" "nocapture" "noundef" %t, <3 x i32> %v,
; CHECK-NEXT: entry:
; CHECK-NEXT: %c.loaded = load i1, ptr addrspace(2) %c, align 1
; CHECK-NEXT: [[S:%.*]] = load { ptr addrspace(1), i32 }, ptr addrspace(1) %s, align 8
; CHECK-NEXT: %slot = alloca ptr addrspace(1), align 8
; CHECK-NEXT: [[SEL:%.*]] = select i1 %c.loaded, ptr addrspace(1) %a, ptr addrspace(1) %b
; CHECK-NEXT: store ptr addrspace(1) [[SEL]], ptr %slot, align 8
; CHECK-NEXT: [[RE:%.*]] = load ptr addrspace(1), ptr %slot, align 8
; CHECK-NEXT: [[M:%.*]] = extractvalue { ptr addrspace(1), i32 } [[S]], 0
; CHECK-NEXT: [[R:%.*]] = call ptr addrspace(1) @pass(ptr addrspace(1) [[RE]])
; CHECK-NEXT: [[RG:%.*]] = addrspacecast ptr addrspace(1) [[R]] to ptr
; CHECK-NEXT: %old = call i32 @air.atomic.global.add.s.i32(ptr [[RG]], i32 1)
; CHECK-NEXT: %same = icmp eq ptr [[RG]], null
; CHECK: loop:
; CHECK-NEXT: [[P:%.*]] = phi ptr addrspace(1) [ %a, %entry ], [ [[NEXT:%.*]], %loop ]
; CHECK-NEXT: [[NEXT]] = getelementptr i32, ptr addrspace(1) [[P]], i64 1
; CHECK-NEXT: store i32 %old, ptr addrspace(1) [[P]], align 4
; CHECK: exit:
; CHECK-NEXT: [[MG:%.*]] = addrspacecast ptr addrspace(1) [[M]] to ptr
; CHECK-NEXT: call void @opaque(ptr [[MG]])

; CHECK-LABEL: define ptr addrspace(1) @pass(ptr addrspace(1) %q)
; CHECK-NEXT: ret ptr addrspace(1) %q
