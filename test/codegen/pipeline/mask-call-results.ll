; With AVX-512 a vector of i1 lives in a mask register, and x86's selection
; at -O0 cannot carry one returned by a call into another block ("Cannot emit
; physreg copy instruction"): such a result goes through a stack slot. The
; module builds at -O0 to assembly and objects, whole and in split units.
; RUN: zado-llvm-opt -O0 --emit=asm %s | FileCheck %s
; RUN: zado-llvm-opt -O0 --emit=obj %s -o %t.o
; RUN: zado-llvm-opt -O0 --emit=split-obj %s -o %t.split.o
; RUN: zado-llvm-opt -O2 --emit=obj %s -o %t.o2

target triple = "x86_64-unknown-linux-gnu"

declare <4 x i1> @mask4()
declare <2 x i1> @mask2()
declare <64 x i1> @mask64()
declare { <4 x i1>, i32 } @pair()

; CHECK-LABEL: used_in_next_block:
; CHECK: callq mask4@PLT
; CHECK: kmov
define void @used_in_next_block(ptr %out) #0 {
  %mask = call <4 x i1> @mask4()
  br label %next
next:
  store <4 x i1> %mask, ptr %out
  ret void
}

; CHECK-LABEL: through_phi:
define <2 x i1> @through_phi(i1 %c) #0 {
entry:
  %mask = call <2 x i1> @mask2()
  br i1 %c, label %join, label %other
other:
  br label %join
join:
  %m = phi <2 x i1> [ %mask, %entry ], [ zeroinitializer, %other ]
  ret <2 x i1> %m
}

; CHECK-LABEL: wide_and_compared:
define <64 x i1> @wide_and_compared() #1 {
  %mask = call <64 x i1> @mask64()
  br label %next
next:
  %inverse = icmp eq <64 x i1> %mask, zeroinitializer
  ret <64 x i1> %inverse
}

; CHECK-LABEL: member_of_aggregate:
define void @member_of_aggregate(ptr %out) #0 {
  %both = call { <4 x i1>, i32 } @pair()
  br label %next
next:
  %mask = extractvalue { <4 x i1>, i32 } %both, 0
  store <4 x i1> %mask, ptr %out
  ret void
}

; A use in the call's own block needs no slot.
; CHECK-LABEL: same_block:
; CHECK-NOT: kmov{{.*}}(%rsp)
; CHECK: retq
define void @same_block(ptr %out) #0 {
  %mask = call <4 x i1> @mask4()
  store <4 x i1> %mask, ptr %out
  ret void
}

attributes #0 = { "target-cpu"="znver4" }
attributes #1 = { "target-cpu"="x86-64" "target-features"="+avx512f,+avx512bw" }
