; The f32 denormal mode set through LLVM's option reaches every function of
; an NVPTX module, declarations included, and the code the back end emits.

; RUN: zado-llvm-opt -O0 -denormal-fp-math-f32=preserve-sign %s | FileCheck %s --check-prefix=PS
; RUN: zado-llvm-opt -O2 -denormal-fp-math-f32=preserve-sign %s | FileCheck %s --check-prefix=PS2
; RUN: zado-llvm-opt -O0 -denormal-fp-math-f32=ieee %s | FileCheck %s --check-prefix=IEEE
; RUN: zado-llvm-opt -O0 %s | FileCheck %s --check-prefix=UNSET

target triple = "nvptx64-nvidia-cuda"

; PS: declare float @decl(float) #[[PS:[0-9]+]]
; PS2: declare float @decl(float) #[[PS2:[0-9]+]]
; IEEE: declare float @decl(float){{$}}
declare float @decl(float)

; PS: define float @add(float %x, float %y) #[[PS]]
; PS2: define float @add(float %x, float %y) #[[PS2]]
; IEEE: define float @add(float %x, float %y) {
; UNSET: define float @add(float %x, float %y) {
define float @add(float %x, float %y) {
  %r = fadd float %x, %y
  %s = call float @decl(float %r)
  ret float %s
}

; A function that has the mode already keeps its default mode.
; PS: define float @dynamic(float %x) #[[KEPT:[0-9]+]]
; PS2: define float @dynamic(float returned %x) #[[KEPT2:[0-9]+]]
; IEEE: define float @dynamic(float %x) #[[RESET:[0-9]+]]
define float @dynamic(float %x) #0 {
  ret float %x
}

attributes #0 = { "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="preserve-sign,preserve-sign" }

; PS-DAG: attributes #[[PS]] = { "denormal-fp-math-f32"="preserve-sign,preserve-sign" }
; PS-DAG: attributes #[[KEPT]] = { "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="preserve-sign,preserve-sign" }
; PS2-DAG: attributes #[[PS2]] = { "denormal-fp-math-f32"="preserve-sign,preserve-sign" }
; PS2-DAG: attributes #[[KEPT2]] = { {{.*}} "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="preserve-sign,preserve-sign" }
; IEEE: attributes #[[RESET]] = { "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="ieee,ieee" }
; UNSET: attributes #0 = { "denormal-fp-math"="dynamic,dynamic" "denormal-fp-math-f32"="preserve-sign,preserve-sign" }

; The NVPTX back end flushes f32 denormals where the mode says so.
; RUN: zado-llvm-opt -O0 -denormal-fp-math-f32=preserve-sign --emit=asm %s | FileCheck %s --check-prefix=FTZ
; RUN: zado-llvm-opt -O0 --emit=asm %s | FileCheck %s --check-prefix=NOFTZ
; FTZ: add.rn.ftz.f32
; NOFTZ: add.rn.f32

; Only NVPTX pipelines carry the pass; named, it runs on any module.
; RUN: zado-llvm-opt -O0 -denormal-fp-math-f32=preserve-sign \
; RUN:   --target-triple=x86_64-unknown-linux-gnu %s | FileCheck %s --check-prefix=X86
; RUN: zado-llvm-opt -passes=zado-set-function-attributes -denormal-fp-math-f32=preserve-sign \
; RUN:   --target-triple=x86_64-unknown-linux-gnu %s | FileCheck %s --check-prefix=PS
; X86: define float @add(float %x, float %y) {
