// RUN: not zado-opt --allow-unregistered-dialect --split-input-file --pass-pipeline='builtin.module(synth-debuginfo)' %s 2>&1 | FileCheck %s

// A module without a file location fails before touching any function;
// so does a function whose operation with regions has none.
// CHECK: <unknown>:0: error: did not find a FileLineColLoc
// CHECK-NEXT: <unknown>:0: error: loc(fused<#debuginfo.subprogram<{{.*}}linkageName = "h"{{.*}}>>[unknown]): did not find a FileLineColLoc
// CHECK: "hlcf.if"

module {
  zado.func @g() {
    zado.return loc("a.zelk":2:1)
  } loc("a.zelk":1:1)
} loc(unknown)

// -----

module {
  zado.func @h(%c: !zado.scalar<bool>) {
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.yield
    } loc(unknown)
    zado.return loc("a.zelk":2:1)
  } loc("a.zelk":1:1)
} loc("a.zelk":1:1)
