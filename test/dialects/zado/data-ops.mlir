// Struct, variant, rebind, return, unreachable and source-location
// operations read and print in their custom form and survive bytecode.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: zado.func @structs
zado.func @structs(%a: i32, %p: !zado.pointer<!zado.struct<(i32, i64)>>, %q: !zado.pointer<!zado.struct<T>>, %sp: !zado.struct<(!zado.pointer<i32>, !zado.pointer<i64>)>) -> i32 {
  // CHECK-NEXT: %0 = zado.struct.create(%arg0, %arg0) : !zado.struct<(i32, i32)>
  %s = zado.struct.create(%a, %a) : !zado.struct<(i32, i32)>
  // CHECK-NEXT: %1 = zado.struct.create() : !zado.struct<()>
  %e0 = zado.struct.create() : !zado.struct<()>
  // The container type is written short and read in either form.
  // CHECK-NEXT: %2 = zado.struct.extract %0[1] : <(i32, i32)>
  %e = zado.struct.extract %s[1] : !zado.struct<(i32, i32)>
  // A parametric index gives a parametric element.
  // CHECK-NEXT: %3 = zado.struct.extract %0[N] : <(i32, i32)>
  %en = zado.struct.extract %s[N] : <(i32, i32)>
  // CHECK-NEXT: %4 = zado.struct.replace %arg0, %0[0] : !zado.struct<(i32, i32)>
  %r = zado.struct.replace %a, %s[0] : !zado.struct<(i32, i32)>
  // The field pointer's type is implied by a constant index into a concrete
  // struct, and written otherwise.
  // CHECK-NEXT: %5 = zado.struct.gep %arg1[1] : <struct<(i32, i64)>>
  %g = zado.struct.gep %p[1] : <!zado.struct<(i32, i64)>>
  // CHECK-NEXT: %6 = zado.struct.gep %arg1[N] : <struct<(i32, i64)>> -> <i64>
  %gn = zado.struct.gep %p[N] : <!zado.struct<(i32, i64)>> -> <i64>
  // CHECK-NEXT: %7 = zado.struct.gep %arg2[0] : <struct<T>> -> <A>
  %gp = zado.struct.gep %q[0] : <!zado.struct<T>> -> <!zado.param<A>>
  // CHECK-NEXT: %8 = zado.struct.load_indirect %arg3 : <(pointer<i32>, pointer<i64>)>
  %li = zado.struct.load_indirect %sp : <(!zado.pointer<i32>, !zado.pointer<i64>)>
  // CHECK-NEXT: "test.use"(%8) : (!zado.struct<(i32, i64)>) -> ()
  "test.use"(%li) : (!zado.struct<(i32, i64)>) -> ()
  // CHECK-NEXT: %9 = zado.rebind %arg0 : i32 to i64
  %rb = zado.rebind %a : i32 to i64
  // CHECK-NEXT: zado.return %2 : i32
  zado.return %e : i32
}

// CHECK-LABEL: zado.func @variants
zado.func @variants(%a: i32, %v: !zado.variant<i32, i64>) {
  // The created variant's text ends in a blank.
  // CHECK-NEXT: %0 = zado.variant.create %arg0, 0 : <i32, i64> {{$}}
  %c = zado.variant.create %a, 0 : <i32, i64>
  // CHECK-NEXT: %1 = zado.variant.get %arg1, 1 : <i32, i64>{{$}}
  %x = zado.variant.get %v, 1 : !zado.variant<i32, i64>
  // CHECK-NEXT: %2 = zado.variant.is %arg1, 1 : <i32, i64>{{$}}
  %i = zado.variant.is %v, 1 : <i32, i64>
  // CHECK-NEXT: "test.use"(%1, %2) : (i64, !zado.scalar<bool>) -> ()
  "test.use"(%x, %i) : (i64, !zado.scalar<bool>) -> ()
  // CHECK-NEXT: %line, %col, %fileName = zado.source_loc[-1]
  %l:3 = zado.source_loc[-1]
  // CHECK-NEXT: zado.return{{$}}
  zado.return
}

// A flagged end keeps its flag; a false one prints nothing.
// CHECK-LABEL: zado.func @ends
// CHECK-NEXT: zado.unreachable {isAfterUnreachableCall = true}
zado.func @ends() {
  zado.unreachable {isAfterUnreachableCall = true}
}
// CHECK-LABEL: zado.func @plain_end
// CHECK-NEXT: zado.unreachable{{$}}
zado.func @plain_end() {
  zado.unreachable {isAfterUnreachableCall = false}
}
