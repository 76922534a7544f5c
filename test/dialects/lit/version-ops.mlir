// The language version components exist only in the generic form and are
// index scalars; unused ones are pure and go.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --canonicalize %s | FileCheck %s --strict-whitespace --check-prefix=DCE
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK-LABEL: test.version
// CHECK: "lit.zelk.version.major"() : () -> !zado.scalar<index>
// CHECK: "lit.zelk.version.minor"() : () -> !zado.scalar<index>
// CHECK: "lit.zelk.version.patch"() : () -> !zado.scalar<index>
// DCE-LABEL: test.version
// DCE: test.use
// DCE-NOT: lit.zelk.version
// DCE: test.end
"test.version"() ({
  %a = "lit.zelk.version.major"() : () -> !zado.scalar<index>
  %b = "lit.zelk.version.minor"() : () -> !zado.scalar<index>
  %c = "lit.zelk.version.patch"() : () -> !zado.scalar<index>
  "test.use"(%a, %b, %c) : (!zado.scalar<index>, !zado.scalar<index>, !zado.scalar<index>) -> ()
  %d = "lit.zelk.version.major"() : () -> !zado.scalar<index>
  "test.end"() : () -> ()
}) : () -> ()
