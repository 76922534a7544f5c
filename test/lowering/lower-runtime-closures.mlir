// Function values become addresses or closures of a wrapper and a capture
// slot, and calls of function values become indirect calls.
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-runtime-closures | FileCheck %s
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-runtime-closures --mlir-print-debuginfo --mlir-print-local-scope | FileCheck %s --check-prefix=DBG
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-runtime-closures --reconcile-unrealized-casts | zado-translate --split-input-file --mlir-to-llvmir | FileCheck %s --check-prefix=IR
// RUN: zado-opt %s -split-input-file -verify-diagnostics --lower-runtime-closures=lifetime-markers=false | FileCheck %s --check-prefix=BARE

// Without lifetime markers a capture slot is a bare alloca in the entry block.
// BARE-NOT: lifetime

// A capturing closure: the wrapper loads the captures and calls the callee
// with them before its own argument; the call of the closure passes the
// context pointer first. A closure without captures is the address.
// CHECK-LABEL: llvm.func internal @make
// CHECK: %[[ONE:.*]] = llvm.mlir.constant(1 : i8) : i8
// CHECK-NEXT: %[[SLOT:.*]] = llvm.alloca %[[ONE]] x !llvm.struct<(i64, f32)> : (i8) -> !llvm.ptr
// CHECK-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// CHECK: %[[W:.*]] = llvm.mlir.addressof @closure_wrapper_fn_0 : !llvm.ptr
// CHECK: %[[C0:.*]] = llvm.insertvalue %[[W]], %{{.*}}[0] : !llvm.struct<(ptr, ptr)>
// CHECK: %[[F0:.*]] = llvm.getelementptr %[[SLOT]][0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i64, f32)>
// CHECK-NEXT: llvm.store %arg0, %[[F0]]
// CHECK: %[[F1:.*]] = llvm.getelementptr %[[SLOT]][0, 1]
// CHECK-NEXT: llvm.store %arg1, %[[F1]]
// CHECK: %[[CL:.*]] = llvm.insertvalue %[[SLOT]], %[[C0]][1] : !llvm.struct<(ptr, ptr)>
// CHECK: %[[FN:.*]] = llvm.extractvalue %[[CL]][0]
// CHECK: %[[CTX:.*]] = llvm.extractvalue %[[CL]][1]
// CHECK: %[[R:.*]] = llvm.call tail %[[FN]](%[[CTX]], %arg2) {fastmathFlags = #llvm.fastmath<contract>} : !llvm.ptr, (!llvm.ptr, i32) -> f64
// CHECK: llvm.mlir.addressof @plain : !llvm.ptr
// CHECK: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.return %[[R]]
// CHECK-LABEL: llvm.func internal @closure_wrapper_fn_0(%arg0: !llvm.ptr, %arg1: i32) -> f64
// CHECK-NEXT: %[[G0:.*]] = llvm.getelementptr %arg0[0, 0] : (!llvm.ptr) -> !llvm.ptr, !llvm.struct<(i64, f32)>
// CHECK-NEXT: %[[L0:.*]] = llvm.load %[[G0]] : !llvm.ptr -> i64
// CHECK-NEXT: %[[G1:.*]] = llvm.getelementptr %arg0[0, 1]
// CHECK-NEXT: %[[L1:.*]] = llvm.load %[[G1]] : !llvm.ptr -> f32
// CHECK-NEXT: %[[V:.*]] = llvm.call @callee(%[[L0]], %[[L1]], %arg1) {fastmathFlags = #llvm.fastmath<contract>} : (i64, f32, i32) -> f64
// CHECK-NEXT: llvm.return %[[V]] : f64
// IR-LABEL: define internal double @make(
// IR: call void @llvm.lifetime.start.p0(ptr
// IR-LABEL: define internal double @closure_wrapper_fn_0(ptr %0, i32 %1)
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @callee(i64, f32, i32) -> f64
  llvm.func @plain(i32) -> i32
  llvm.func internal @make(%a: i64, %b: f32, %c: i32) -> f64 {
    %cl = zado.create_closure[(i64, f32, i32) -> f64: @callee](%a, %b)
    %r = zado.call_indirect tail %cl(%c) : (i32) capturing -> f64
    %p = zado.create_closure[(i32) -> i32: @plain]()
    llvm.return %r : f64
  }
}

// -----

// A closure made in one block and called in another stays callable: its
// slot lives from the function's entry to each of its returns.
// CHECK-LABEL: llvm.func internal @later
// BARE-LABEL: llvm.func internal @later
// BARE-NEXT: llvm.mlir.constant(1 : i8)
// BARE-NEXT: llvm.alloca
// BARE-NEXT: llvm.br ^bb1
// CHECK: %[[SLOT:.*]] = llvm.alloca
// CHECK-NEXT: llvm.intr.lifetime.start %[[SLOT]]
// CHECK: ^bb1:
// CHECK-NOT: lifetime.end
// CHECK: ^bb2:
// CHECK: llvm.call %{{.*}}(%{{.*}}) : !llvm.ptr, (!llvm.ptr) -> i64
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.return
// CHECK: ^bb3:
// CHECK-NEXT: llvm.intr.lifetime.end %[[SLOT]]
// CHECK-NEXT: llvm.return
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @get(i64) -> i64
  llvm.func internal @later(%a: i64, %c: i1) -> i64 {
    llvm.br ^bb1
  ^bb1:
    %cl = zado.create_closure[(i64) -> i64: @get](%a)
    llvm.cond_br %c, ^bb2, ^bb3
  ^bb2:
    %r = zado.call_indirect %cl() : () capturing -> i64
    llvm.return %r : i64
  ^bb3:
    llvm.return %a : i64
  }
}

// -----

// A C-convention function value is called as C passes arguments: the
// three-word struct comes back through a hidden slot.
// CHECK-LABEL: llvm.func internal @c_value
// CHECK: %[[SLOT:.*]] = llvm.alloca %{{.*}} x !llvm.struct<(i64, i64, i64)>
// CHECK: llvm.call %arg0(%[[SLOT]]) : !llvm.ptr, (!llvm.ptr {llvm.sret = !llvm.struct<(i64, i64, i64)>}) -> ()
// CHECK-NOT: musttail
// CHECK: llvm.load %[[SLOT]]
// IR-LABEL: define internal void @c_value(
// IR: call void %0(ptr sret({ i64, i64, i64 })
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func internal @c_value(%p: !llvm.ptr) {
    %f = builtin.unrealized_conversion_cast %p : !llvm.ptr to !zado.generator<() cabi -> !zado.struct<(i64, i64, i64)>>
    %s = zado.call_indirect musttail %f() : () cabi -> !zado.struct<(i64, i64, i64)>
    llvm.return
  }
}

// -----

#target = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>
module attributes {V.target_info = #target} {
  llvm.func internal @not_llvm(%a: i64) {
    // expected-error @+1 {{Callee does not reference llvm function}}
    %cl = zado.create_closure[(i64) -> i64: @missing](%a)
    llvm.return
  }
}

// -----

// A wrapper made in code with debug information gets a subprogram of its
// own, named after the enclosing one, at the closure's source location.
// DBG-LABEL: llvm.func internal @debugged
// DBG-LABEL: llvm.func internal @closure_wrapper_fn_0
// DBG: } loc(fused<#debuginfo.subprogram<{{.*}}sourceName = <"closure_wrapper_fn.0" from <"f">>, linkageName = "closure_wrapper_fn_0"{{.*}}>["a.zelk":3:5])
#file = #debuginfo.file<"a.zelk" in "">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_Zelk, file = #file, producer = "Zelk", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <"f">, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", simd_bit_width = 256>} {
  llvm.func @get(i64) -> i64
  llvm.func internal @debugged(%a: i64) {
    %cl = zado.create_closure[(i64) -> i64: @get](%a) loc(fused<#sp>["a.zelk":3:5])
    llvm.return
  }
}
