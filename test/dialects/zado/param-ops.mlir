// The parameter value operations read and print in their short form, name
// their results after their types, and survive bytecode unchanged.
// RUN: zado-opt --allow-unregistered-dialect %s | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect --emit-bytecode %s | zado-opt --allow-unregistered-dialect | FileCheck %s --strict-whitespace
// RUN: zado-opt --allow-unregistered-dialect %s -o %t.text.mlir && zado-opt --allow-unregistered-dialect %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --allow-unregistered-dialect --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// An index constant prints without its type and is named after its value.
// CHECK: %index7 = zado.param.constant = <7>
%a = zado.param.constant = <7>
// CHECK: %index-3 = zado.param.constant = <-3>
%b = zado.param.constant = <-3>
// CHECK: %index = zado.param.constant = <N>
%c = zado.param.constant = <N>
// Other types are written after a colon; a type with a keyword names the
// result after it.
// CHECK: %dtype = zado.param.constant: dtype = <si32>
%d = zado.param.constant: !zado.dtype = <#zado.dtype.constant<si32>>
// CHECK: %0 = zado.param.constant: i32 = <5>
%e = zado.param.constant: i32 = <5>
// CHECK: %1 = zado.param.materialize: i64 = <9>
%f = zado.param.materialize: i64 = <9>
// CHECK: %2 = zado.param.materialize = <M>
%g = zado.param.materialize = <M>
// Attributes other than the value stay in the dictionary.
// CHECK: %index1 = zado.param.constant = <1> {note = "kept"}
%h = zado.param.constant = <1> {note = "kept"}

// A declaration of type index shows only its name; a name that is no bare
// identifier is quoted.
// CHECK: zado.param.declare n = <4>
zado.param.declare n = <4>
// CHECK: zado.param.declare "two words": i32 = <4>
zado.param.declare "two words": i32 = <4>
// CHECK: zado.param.declare t: type = <i32>
zado.param.declare t: !zado.type = <#zado.type<i32> : !zado.type>

"test.use"(%a, %b, %c, %d, %e, %f, %g, %h) : (index, index, index, !zado.dtype, i32, i64, index, index) -> ()
