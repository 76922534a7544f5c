// Canonicalisation of the parameter value operations.
// RUN: zado-opt --allow-unregistered-dialect --canonicalize %s | FileCheck %s --strict-whitespace

// A concrete value needs no fresh materialisation: it becomes a constant of
// the same value and type.
// CHECK-LABEL: "test.concrete"
// CHECK-NEXT: %[[C:.*]] = zado.param.constant: i64 = <9>
// CHECK-NEXT: "test.use"(%[[C]])
"test.concrete"() ({
  %0 = zado.param.materialize: i64 = <9>
  "test.use"(%0) : (i64) -> ()
  "test.end"() : () -> ()
}) : () -> ()

// A value that still refers to a declared parameter stays materialised.
// CHECK-LABEL: "test.symbolic"
// CHECK-NEXT: zado.param.materialize = <N>
"test.symbolic"() ({
  %0 = zado.param.materialize = <N>
  "test.use"(%0) : (index) -> ()
  "test.end"() : () -> ()
}) : () -> ()

// Neither a constant nor a fresh materialisation that nobody uses is kept:
// the allocation a materialisation reports is of its own result.
// CHECK-LABEL: "test.unused"
// CHECK-NEXT: "test.end"
"test.unused"() ({
  %0 = zado.param.constant = <3>
  %1 = zado.param.materialize = <M>
  "test.end"() : () -> ()
}) : () -> ()
