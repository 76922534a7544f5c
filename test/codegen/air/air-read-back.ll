; Modules in AIR form, as the Apple GPU pass group leaves them, read back
; from their AIR file as the very module that was written.
; RUN: zado-llvm-opt -passes=metal-apple-gpu-group %S/../metal/Inputs/air-kernel.ll -o %t.kernel.ll
; RUN: zado-llvm-opt -passes=verify -emit=air %t.kernel.ll -o %t.kernel.air
; RUN: llvm-dis %t.kernel.air -o %t.kernel.dis.ll
; RUN: sed 1d %t.kernel.ll > %t.kernel.want
; RUN: sed 1d %t.kernel.dis.ll > %t.kernel.got
; RUN: diff %t.kernel.want %t.kernel.got
; RUN: zado-llvm-opt -passes=metal-apple-gpu-group %S/../metal/Inputs/air-pointers.ll -o %t.pointers.ll
; RUN: zado-llvm-opt -passes=verify -emit=air %t.pointers.ll -o %t.pointers.air
; RUN: llvm-dis %t.pointers.air -o %t.pointers.dis.ll
; RUN: sed 1d %t.pointers.ll > %t.pointers.want
; RUN: sed 1d %t.pointers.dis.ll > %t.pointers.got
; RUN: diff %t.pointers.want %t.pointers.got
; RUN: zado-llvm-opt -passes=verify -emit=air %s -o %t.air
; RUN: llvm-dis %t.air -o %t.dis.ll
; RUN: zado-llvm-opt -passes=verify %s -o %t.printed.ll
; RUN: sed 1d %t.printed.ll > %t.want
; RUN: sed 1d %t.dis.ll > %t.got
; RUN: diff %t.want %t.got
source_filename = "air-read-back.ll"
target triple = "air64-apple-macosx15.0.0"

%pair = type { i32, float }
%opaque = type opaque

$fold = comdat any

@table = internal addrspace(2) constant [3 x i32] [i32 1, i32 2, i32 3], align 4
@name = private unnamed_addr constant [6 x i8] c"hello\00", align 1
@pairs = global [2 x %pair] [%pair { i32 1, float 2.000000e+00 }, %pair zeroinitializer], comdat($fold), section "data", align 16
@wide = global i128 -1
@ext = external global %opaque
@alias = alias i32, ptr @g
@g = global i32 7

define internal i32 @helper(ptr addrspace(2) %t, i32 %i) #0 {
entry:
  %0 = bitcast ptr addrspace(2) %t to ptr addrspace(2)
  %p = getelementptr inbounds [3 x i32], ptr addrspace(2) %0, i32 0, i32 %i
  %1 = bitcast ptr addrspace(2) %p to ptr addrspace(2)
  %v = load i32, ptr addrspace(2) %1, align 4
  switch i32 %v, label %other [
    i32 1, label %one
    i32 7, label %other
  ]

one:                                              ; preds = %entry
  br label %other

other:                                            ; preds = %one, %entry, %entry
  %r = phi i32 [ %v, %entry ], [ 1, %one ], [ %v, %entry ]
  %s = select i1 true, i32 %r, i32 0
  %vec = insertelement <4 x i32> poison, i32 %s, i64 0
  %shuf = shufflevector <4 x i32> %vec, <4 x i32> poison, <4 x i32> zeroinitializer
  %e = extractelement <4 x i32> %shuf, i64 3
  %agg = insertvalue %pair undef, i32 %e, 0
  %x = extractvalue %pair %agg, 0
  ret i32 %x
}

define void @kernel(ptr addrspace(1) %out) {
entry:
  %slot = alloca i32, align 4
  %0 = bitcast ptr %slot to ptr
  %r = call i32 @helper(ptr addrspace(2) @table, i32 2)
  store volatile i32 %r, ptr %0, align 4
  %1 = bitcast ptr addrspace(1) %out to ptr addrspace(1)
  %old = cmpxchg ptr addrspace(1) %1, i32 0, i32 %r syncscope("singlethread") acq_rel monotonic, align 4
  fence seq_cst
  %l = load atomic i32, ptr %0 acquire, align 4
  %f = sitofp i32 %l to float
  %d = fdiv arcp float %f, 3.000000e+00
  %t = trunc nuw i32 %l to i8
  %sh = lshr exact i32 %l, 1
  %or = or disjoint i32 %sh, 1
  ret void
}

attributes #0 = { alwaysinline nounwind }
