; The three code-generation set-ups: a whole module in one run, a split unit
; to numbered machine functions, and generated machine functions printed.

target triple = "x86_64-unknown-linux-gnu"

define available_externally i32 @inlined_elsewhere(i32 %x) {
  ret i32 %x
}

declare void @external()

define i32 @first(i32 %x) {
  call void @external()
  ret i32 %x
}

define i32 @second(i32 %x) {
  %y = add i32 %x, 1
  ret i32 %y
}

; RUN: zado-llvm-opt -O0 --emit=asm %s | FileCheck %s --check-prefix=ASM
; ASM: first:
; ASM: callq external@PLT
; ASM: second:

; Code generation runs at the level asked: -O0 allocates registers with the
; fast allocator, -O2 with the greedy one.
; RUN: zado-llvm-opt -O0 --emit=asm %s -o /dev/null -debug-pass=Structure 2>&1 \
; RUN:   | FileCheck %s --check-prefix=LEVEL0
; RUN: zado-llvm-opt -O2 --emit=asm %s -o /dev/null -debug-pass=Structure 2>&1 \
; RUN:   | FileCheck %s --check-prefix=LEVEL2
; LEVEL0:     Fast Register Allocator
; LEVEL0-NOT: Greedy Register Allocator
; LEVEL2:     Greedy Register Allocator

; Units number their machine functions from the number they are given, in
; module order; available_externally functions get no machine code.
; RUN: zado-llvm-opt -O0 --emit=machine-functions %s | FileCheck %s --check-prefix=UNIT0
; RUN: zado-llvm-opt -O0 --emit=machine-functions --first-function-number=1000 %s \
; RUN:   | FileCheck %s --check-prefix=UNIT1
; UNIT0:      first: 0
; UNIT0-NEXT: second: 1
; UNIT1:      first: 1000
; UNIT1-NEXT: second: 1001

; Printing generated machine functions gives the same code; on x86 the
; symbol-sharing pass follows the printer, on other triples it does not.
; RUN: zado-llvm-opt -O0 --emit=split-asm %s | FileCheck %s --check-prefix=ASM
; RUN: zado-llvm-opt -O0 --emit=split-obj %s -o %t.o
; RUN: llvm-nm %t.o | FileCheck %s --check-prefix=SYMBOLS
; SYMBOLS: U external
; SYMBOLS: T first
; SYMBOLS: T second
; RUN: zado-llvm-opt -O0 --emit=split-obj %s -o /dev/null -debug-pass=Structure 2>&1 \
; RUN:   | FileCheck %s --check-prefix=SHARING
; RUN: zado-llvm-opt -O0 --emit=split-obj --target-triple=aarch64-unknown-linux-gnu %s \
; RUN:   -o /dev/null -debug-pass=Structure 2>&1 | FileCheck %s --check-prefix=NO-SHARING
; RUN: zado-llvm-opt -O0 --emit=split-obj --target-triple=i686-pc-linux-gnu %s \
; RUN:   -o /dev/null -debug-pass=Structure 2>&1 | FileCheck %s --check-prefix=NO-SHARING
; SHARING:      X86 Assembly Printer
; SHARING-NEXT: Unnamed pass: implement Pass::getPassName()
; NO-SHARING:     Assembly Printer
; NO-SHARING-NOT: Unnamed pass

; A print set-up that fails (NVPTX writes no objects) is reported.
; RUN: not zado-llvm-opt -O0 --emit=split-obj --target-triple=nvptx64-nvidia-cuda %s \
; RUN:   -o /dev/null 2>&1 | FileCheck %s --check-prefix=PRINT-FAILED
; PRINT-FAILED: error: failed to add to ObjectFile Print pass
