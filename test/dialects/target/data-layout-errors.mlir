// RUN: zado-opt %s -split-input-file -verify-diagnostics

// Each malformed layout reports the layout parser's message at the string,
// then the attribute's own message for the parameter.

// expected-error @+2 {{trailing separator in datalayout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "e-">} {}

// -----

// expected-error @+2 {{expected token before separator in data layout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "-e">} {}

// -----

// expected-error @+2 {{expected token before separator in data layout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i64::64">} {}

// -----

// expected-error @+2 {{trailing separator in datalayout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i64:64:">} {}

// -----

// expected-error @+2 {{i8 must be naturally aligned}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i8:16">} {}

// -----

// expected-error @+2 {{number of bits must be a byte width multiple}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i32:12">} {}

// -----

// expected-error @+2 {{ABI alignment must be a power of 2}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i32:24">} {}

// -----

// expected-error @+2 {{ABI alignment specification cannot be zero}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i32:0">} {}

// -----

// expected-error @+2 {{missing alignment specification}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i32">} {}

// -----

// expected-error @+2 {{not an integer}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "f32:x">} {}

// -----

// expected-error @+2 {{not an integer}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "v128:64:x-vx:8">} {}

// -----

// expected-error @+2 {{not an integer}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "i4294967296:8">} {}

// -----

// expected-error @+2 {{missing pointer size specification}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p">} {}

// -----

// expected-error @+2 {{missing pointer ABI alignment specification}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p:64">} {}

// -----

// expected-error @+2 {{invalid pointer size of 0 bytes}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p:0:64">} {}

// -----

// expected-error @+2 {{pointer ABI alignment must be a power of 2}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p:64:24">} {}

// -----

// expected-error @+2 {{pointer ABI alignment must be a power of 2}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p:64:0">} {}

// -----

// expected-error @+2 {{number of bits must be a byte width multiple}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p:64:12">} {}

// -----

// expected-error @+2 {{not an integer}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p1:x:8">} {}

// -----

// Address spaces index the pointer table, so they are bounded before it grows.
// expected-error @+2 {{address space must be less than 65536}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p65536:64:64">} {}

// -----

// expected-error @+2 {{address space must be less than 65536}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "p2147483647:64:64">} {}

// -----

// expected-error @+2 {{not an integer}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "A">} {}

// -----

// expected-error @+2 {{unknown specifier in data layout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "x">} {}

// -----

// expected-error @+2 {{unknown specifier in data layout string}}
// expected-error @+1 {{failed to parse V_TargetInfoAttr parameter 'data_layout' which is to be a `DataLayout`}}
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "e-7:8">} {}

// -----

// Specifications that only LLVM uses are accepted and kept verbatim.
module attributes {x.a = #V.target<triple = "a", arch = "", data_layout = "ni:1:2-n8:16:32:64-S128-m:e-G1-Fn32-e:x-A5-p:12:8-p20:32:32-i64:64:128-i64:128-P1-a:0:64">} {}
