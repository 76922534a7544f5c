; What AIR cannot hold is an error, and nothing is written.
; RUN: rm -rf %t && split-file %s %t
; RUN: not zado-llvm-opt -passes=verify -emit=air %t/linux.ll -o %t/linux.air 2>&1 | FileCheck %s --check-prefix=TRIPLE
; RUN: not zado-llvm-opt -passes=verify -emit=air %t/fneg.ll -o %t/fneg.air 2>&1 | FileCheck %s --check-prefix=FNEG
; RUN: not zado-llvm-opt -passes=verify -emit=air %t/invoke.ll -o %t/invoke.air 2>&1 | FileCheck %s --check-prefix=INVOKE
; RUN: not zado-llvm-opt -passes=verify -emit=air %t/eltypes.ll -o %t/eltypes.air 2>&1 | FileCheck %s --check-prefix=ELTYPES
; RUN: not test -s %t/linux.air
; RUN: zado-llvm-opt -passes=verify -emit=air %t/macho.ll -o %t/macho.air
; RUN: od -A n -t x1 -j 16 -N 4 %t/macho.air | FileCheck %s --check-prefix=CPU

; TRIPLE: error: cannot write AIR for target 'x86_64-unknown-linux-gnu': AIR is for Apple targets
; FNEG: error: cannot write 'fneg' in function 'f' as AIR
; INVOKE: error: cannot write 'invoke' in function 'g' as AIR
; ELTYPES: error: function 'h' has malformed "arg_eltypes" metadata: parameter index 3 is outside the parameter list
; An Apple target other than AIR writes its CPU type into the wrapper.
; CPU: 07 00 00 01

;--- linux.ll
target triple = "x86_64-unknown-linux-gnu"
define void @f() {
  ret void
}

;--- fneg.ll
target triple = "air64-apple-macosx15.0.0"
define float @f(float %x) {
  %n = fneg float %x
  ret float %n
}

;--- invoke.ll
target triple = "air64-apple-macosx15.0.0"
declare void @may_throw()
declare i32 @personality(...)
define void @g() personality ptr @personality {
  invoke void @may_throw() to label %ok unwind label %bad
ok:
  ret void
bad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
}

;--- eltypes.ll
target triple = "air64-apple-macosx15.0.0"
declare !arg_eltypes !0 void @h(ptr)
!0 = !{i32 3, float poison}

;--- macho.ll
target triple = "x86_64-apple-macosx14.0.0"
define void @f() {
  ret void
}
