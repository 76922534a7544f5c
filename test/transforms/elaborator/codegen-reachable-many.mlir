// A module of many functions has its run-time code finished and its false
// `zado.codegen.reachable` markers found function by function on the
// context's threads: the same answers and reports as one walk.
// RUN: %python %S/Inputs/many-functions.py 300 | zado-opt --split-input-file --verify-diagnostics --elaborate-generators | FileCheck %s
// RUN: %python %S/Inputs/many-functions.py 300 | zado-opt --split-input-file --verify-diagnostics --elaborate-generators --mlir-disable-threading | FileCheck %s
// Of 1100 callees, main is long enough to be walked on the pass's own
// thread: the reports are the same.
// RUN: %python %S/Inputs/many-functions.py 1100 | zado-opt --split-input-file --verify-diagnostics --elaborate-generators | FileCheck %s

// CHECK-LABEL: zado.func @probe
// CHECK-NEXT: %[[NO:.*]] = zado.param.constant: scalar<bool> = <false>
// CHECK-NEXT: zado.return %[[NO]]
