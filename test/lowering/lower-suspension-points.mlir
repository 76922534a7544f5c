// RUN: zado-opt %s -split-input-file -verify-diagnostics --pass-pipeline='builtin.module(llvm.func(lower-suspension-points))' | FileCheck %s

// Two suspension points: each body returns in place, the code after each
// becomes a resumption block, and the new entry block switches on the
// resume index (default: the old entry). The completing return tail-calls
// the continuation first, read from the frame header's members 2 and 3
// (member indices of the frame struct, not byte offsets); the returns made
// for suspending do not.
// CHECK-LABEL: llvm.func @resume
// CHECK-SAME: (%[[H:.*]]: !llvm.ptr)
// CHECK-NEXT: %[[IDX:.*]] = llvm.getelementptr %[[H]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i32, ptr, ptr, ptr, ptr, ptr, struct<()>, i64)>
// CHECK-NEXT: %[[I:.*]] = llvm.load %[[IDX]] : !llvm.ptr -> i32
// CHECK-NEXT: llvm.switch %[[I]] : i32, ^[[START:.*]] [
// CHECK-NEXT: 1: ^[[AFTER1:[a-z0-9]+]],
// CHECK-NEXT: 2: ^[[AFTER2:[a-z0-9]+]],
// CHECK-NEXT: 0: ^[[START]]
// CHECK: ^[[START]]:
// CHECK-NEXT: "test.before"(%[[H]])
// CHECK-NEXT: "test.suspending"() {n = 1
// CHECK-NEXT: llvm.return
// CHECK: ^[[AFTER1]]:
// CHECK-NEXT: "test.between"
// CHECK-NEXT: "test.suspending"() {n = 2
// CHECK-NEXT: llvm.return
// CHECK: ^[[AFTER2]]:
// CHECK-NEXT: "test.after"
// CHECK-NEXT: %[[FA:.*]] = llvm.getelementptr %[[H]][0, 2]
// CHECK-NEXT: %[[F:.*]] = llvm.load %[[FA]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT: %[[AA:.*]] = llvm.getelementptr %[[H]][0, 3]
// CHECK-NEXT: %[[A:.*]] = llvm.load %[[AA]] : !llvm.ptr -> !llvm.ptr
// CHECK-NEXT: llvm.call musttail %[[F]](%[[A]]) : !llvm.ptr, (!llvm.ptr) -> ()
// CHECK-NEXT: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @resume(%frame: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr, ptr, ptr, struct<()>, i64)>} {
    "test.before"(%frame) : (!llvm.ptr) -> ()
    co.suspend {
      "test.suspending"() {n = 1} : () -> ()
      co.suspend.end
    }
    "test.between"() : () -> ()
    co.suspend {
      "test.suspending"() {n = 2} : () -> ()
      co.suspend.end
    }
    "test.after"() : () -> ()
    llvm.return
  }
}

// -----

// Without suspension points there is no dispatch, but completing still
// calls the continuation. Functions that are not resume functions only get
// their constant-size allocas hoisted (in reverse order of the walk); a
// run-time size stays.
// CHECK-LABEL: llvm.func @no_suspension
// CHECK-NOT: llvm.switch
// CHECK: llvm.call musttail
// CHECK-NEXT: llvm.return
// CHECK-LABEL: llvm.func @hoisting(%{{.*}}: i64)
// CHECK-NEXT: %[[C2:.*]] = llvm.mlir.constant(2 : i64) : i64
// CHECK-NEXT: llvm.alloca %[[C2]] x i64
// CHECK-NEXT: %[[C1:.*]] = llvm.mlir.constant(1 : i64) : i64
// CHECK-NEXT: llvm.alloca %[[C1]] x i32
// CHECK-NEXT: "test.first"
// CHECK-NEXT: llvm.alloca %arg0 x i8
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @no_suspension(%frame: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr, ptr, ptr, ptr, ptr, struct<()>, i64)>} {
    llvm.return
  }
  llvm.func @hoisting(%n: i64) {
    "test.first"() : () -> ()
    %0 = llvm.alloca %n x i8 : (i64) -> !llvm.ptr
    %1 = llvm.mlir.constant(1 : i64) : i64
    %2 = llvm.alloca %1 x i32 : (i64) -> !llvm.ptr
    "test.region"() ({
      %3 = llvm.mlir.constant(2 : i64) : i64
      %4 = llvm.alloca %3 x i64 : (i64) -> !llvm.ptr
      "test.use"(%4) : (!llvm.ptr) -> ()
    }) : () -> ()
    "test.use"(%0, %2) : (!llvm.ptr, !llvm.ptr) -> ()
    llvm.return
  }
}

// -----

// A musttail call needs matching prototypes.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  // expected-error @+1 {{a resume function must have the type void(ptr) to tail-call its continuation}}
  llvm.func @wrong_type(%frame: !llvm.ptr) -> i32 attributes {coroutineType = !llvm.struct<(i32)>} {
    %0 = llvm.mlir.constant(0 : i32) : i32
    llvm.return %0 : i32
  }
}

// -----

// A frame type without the header the lowering reads is refused at the
// function, before any address into it is made.
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  // expected-error @+1 {{the coroutine frame type '!llvm.struct<(i32, ptr)>' lacks the header a resume function reads: an i32 resume index, then at members 2 and 3 the continuation and its argument}}
  llvm.func @short_frame(%frame: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32, ptr)>} {
    llvm.return
  }
  // expected-error @+1 {{the coroutine frame type '!llvm.struct<(i64, ptr, ptr, ptr)>' lacks the header}}
  llvm.func @wide_index(%frame: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i64, ptr, ptr, ptr)>} {
    llvm.return
  }
}

// -----

// A resume function needs the target; other functions do not.
module {
  // expected-error @+1 {{could not find an enclosing target specification}}
  llvm.func @resume_without_target(%frame: !llvm.ptr) attributes {coroutineType = !llvm.struct<(i32)>} {
    llvm.return
  }
  llvm.func @plain() {
    llvm.return
  }
}
