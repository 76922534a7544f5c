; The records of an AIR file, checked one by one against what AIR readers
; expect; the file reads back with LLVM's reader and passes its verifier.
; RUN: zado-llvm-opt -passes=verify -emit=air %s -o %t.air
; RUN: od -A n -t x1 -N 20 -w20 %t.air | FileCheck %s --check-prefix=HEADER
; RUN: od -A n -t x1 -j 20 -N 4 %t.air | FileCheck %s --check-prefix=MAGIC
; RUN: wc -c < %t.air | awk '{ print $1 % 16 }' | FileCheck %s --check-prefix=PADDING
; RUN: llvm-bcanalyzer -dump %t.air | FileCheck %s
; RUN: opt -mtriple=x86_64-unknown-linux-gnu -passes=verify -disable-output %t.air
; RUN: llvm-dis %t.air -o - | FileCheck %s --check-prefix=READBACK

; HEADER: de c0 17 0b 00 00 00 00 14 00 00 00 {{.. .. .. ..}} ff ff ff ff
; MAGIC: 42 43 c0 de
; PADDING: {{^0$}}

; CHECK: <STRING abbrevid=4 {{.*}}/> record string = 'LLVM23.0.0git'
; CHECK-NEXT: <EPOCH abbrevid=5 op0=0/>
; The empty structure is type 0; pointers are written with pointees, opaque
; ones as pointers to it, unabbreviated outside address space 0.
; CHECK: <NUMENTRY op0=23/>
; CHECK-NEXT: <STRUCT_ANON abbrevid=6 op0=0/>
; CHECK-NEXT: <POINTER op0=0 op1=3/>
; CHECK: <POINTER abbrevid=4 op0=0 op1=0/>
; CHECK: <POINTER op0=3 op1=3/>
; Kinds AIR does not know are left out of attribute groups.
; CHECK: <PARAMATTR_GROUP_BLOCK_ID
; CHECK-NEXT: <ENTRY op0=1 op1=4294967295 op2=0 op3=18 op4=3 op5=97
; CHECK-NEXT: <ENTRY op0=2 op1=1 op2=0 op3=68/>
; The function record names the typed function type (its unused generic
; pointer points to float) and has 21 fields.
; CHECK: <FUNCTION op0=2 op1=1 op2=21 {{.*}} op20=0/>
; CHECK-NEXT: <VSTOFFSET
; Zero is an integer, never a null record.
; CHECK: <CONSTANTS_BLOCK
; CHECK-NEXT: <SETTYPE abbrevid=4 op0=5/>
; CHECK-NEXT: <INTEGER abbrevid=5 op0=0/>
; No metadata index, whatever the number of records.
; CHECK-NOT: INDEX_OFFSET
; CHECK: <FUNCTION_BLOCK
; CHECK: <WIDE_INTEGER op0=0/>
; CHECK: <FLOAT op0=0/>
; CHECK: <DATA op0=1065353216 op1=1065353216/>
; CHECK-NEXT: <NULL/>
; A cast states its typed destination; locations have five fields.
; CHECK: <INST_CAST abbrevid=10 op0=10 op1=18 op2=11/>
; CHECK-NEXT: <INST_LOAD abbrevid=4
; CHECK-NEXT: <DEBUG_LOC op0=2 op1=0 op2=10 op3=0 op4=0/>
; CHECK-NEXT: <INST_BINOP abbrevid=9 op0=1 op1=5 op2=0 op3=254/>
; CHECK-NEXT: <DEBUG_LOC_AGAIN/>
; CHECK-NEXT: <INST_BINOP abbrevid=9 op0=5 op1=4 op2=0 op3=2/>
; uitofp writes no nneg, zext does; comparisons carry no flags and only
; icmp is abbreviated.
; CHECK-NEXT: <INST_CAST abbrevid=10 op0=13 op1=2 op2=5/>
; CHECK-NEXT: <INST_CAST abbrevid=11 op0=11 op1=5 op2=1 op3=1/>
; CHECK-NEXT: <INST_CMP2 op0=4 op1=2 op2=4/>
; CHECK-NEXT: <INST_CMP2 abbrevid=18 op0=16 op1=2 op2=40/>
; CHECK: <INST_BINOP abbrevid=9 op0=18 op1=23 op2=0 op3=3/>
; CHECK: <INST_ATOMICRMW op0=12 op1=19 op2=1 op3=0 op4=2 op5=1 op6=3/>
; Branches are never abbreviated.
; CHECK-NEXT: <INST_BR op0=1 op1=2 op2=5/>
; CHECK: <INST_BR op0=2/>
; CHECK-NEXT: <INST_RET abbrevid=12/>
; CHECK: <STRTAB_BLOCK

; READBACK: @g = addrspace(3) global [4 x float] zeroinitializer, align 4
; READBACK: define void @k(ptr addrspace(1) noundef %p, i32 %n, ptr %q) #0
; READBACK: %u = uitofp i32 %n to float
; READBACK: %z = zext nneg i8 1 to i32
; READBACK: %lt = fcmp olt float %s, %u
; READBACK: %st = icmp slt i32 %n, %z
; READBACK: attributes #0 = { nounwind "air-buffer-no-alias" }

source_filename = "records.metal"
target triple = "air64-apple-macosx15.0.0"

@g = addrspace(3) global [4 x float] zeroinitializer, align 4
@h = global i32 0, align 4

define void @k(ptr addrspace(1) captures(none) noundef %p, i32 %n, ptr %q) #0 !dbg !3 {
entry:
  %c0 = bitcast ptr addrspace(1) %p to ptr addrspace(1)
  %v = load float, ptr addrspace(1) %c0, align 4, !dbg !6
  %s = fadd fast float %v, 0.0, !dbg !6
  %w = fadd nnan <2 x float> <float 1.0, float 1.0>, zeroinitializer
  %u = uitofp nneg i32 %n to float
  %z = zext nneg i8 1 to i32
  %lt = fcmp fast olt float %s, %u
  %st = icmp samesign slt i32 %n, %z
  %both = and i1 %lt, %st
  %sum = add nuw nsw i32 %n, 0
  %big = add i128 0, 1
  %pi = ptrtoint ptr @h to i64
  %old = atomicrmw add ptr addrspace(1) %c0, i32 1 monotonic, align 4
  br i1 %both, label %then, label %done
then:
  %c1 = bitcast ptr addrspace(1) %p to ptr addrspace(1)
  store float %s, ptr addrspace(1) %c1, align 4
  br label %done
done:
  ret void
}

attributes #0 = { nounwind memory(argmem: read) "air-buffer-no-alias" }

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!2}
!0 = distinct !DICompileUnit(language: DW_LANG_C, file: !1, emissionKind: FullDebug)
!1 = !DIFile(filename: "k.zelk", directory: "/")
!2 = !{i32 2, !"Debug Info Version", i32 3}
!3 = distinct !DISubprogram(name: "k", scope: !1, file: !1, line: 1, type: !4, unit: !0, spFlags: DISPFlagDefinition)
!4 = !DISubroutineType(types: !5)
!5 = !{}
!6 = !DILocation(line: 2, scope: !3)
