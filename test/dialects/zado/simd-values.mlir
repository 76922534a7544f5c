// Inside parameter expressions a SIMD constant is written by its lanes alone:
// the expected type gives the dtype and the lane count. Equal lanes are
// written once and fill every lane when read back.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// CHECK: = zado.param.constant: simd<2, bool> = <<true, false>>
%0 = zado.param.constant: !zado.simd<2, bool> = <<true, false>>
// CHECK: = zado.param.constant: simd<4, si8> = <-3>
%1 = zado.param.constant: !zado.simd<4, si8> = <<-3, -3, -3, -3>>
// CHECK: = zado.param.constant: simd<2, f32> = <<"2", "4.5">>
%2 = zado.param.constant: !zado.simd<2, f32> = <add(<"1.5", "4">, "0.5")>
// CHECK: = zado.param.constant: simd<0, si8> = <<>>
%3 = zado.param.constant: !zado.simd<0, si8> = <<>>
// The general attribute form is still read.
// CHECK: = zado.param.constant: scalar<index> = <7>
%4 = zado.param.constant: !zado.scalar<index> = <#zado<simd 7>>
// A name is not read as a literal; the constant beside it is.
// CHECK: = zado.param.constant: scalar<ui8> = <add(from_builtin(:ui8 N), 1)>
%5 = zado.param.constant: !zado.scalar<ui8> = <add(from_builtin(:ui8 N), 1)>
// Parameters named like the bool literals stay parameters.
// CHECK: = zado.param.constant: scalar<bool> = <*"true">
%6 = zado.param.constant: !zado.scalar<bool> = <*"true">
// CHECK: = zado.param.constant: scalar<bool> = <and(b, *"false")>
%7 = zado.param.constant: !zado.scalar<bool> = <and(*"false", b)>
