// Operator expressions are built in canonical form: each line is one case of
// the fold table, written expression first and canonical result in its CHECK.
// RUN: zado-opt %s | FileCheck %s --strict-whitespace
// RUN: zado-opt %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt --emit-bytecode %s | zado-opt | FileCheck %s --strict-whitespace
// RUN: zado-opt %s -o %t.text.mlir && zado-opt %t.text.mlir | diff %t.text.mlir -
// RUN: zado-opt --mlir-print-debuginfo %s -o %t.loc.mlir && zado-opt --mlir-print-debuginfo %t.loc.mlir | diff %t.loc.mlir -

// Sums of index values are computed in SIMD form and cast back to index.
// CHECK: = <to_builtin(:scalar<index> add(from_builtin(N), 1))>
%s0 = zado.param.constant = <add(N, 1)>
// CHECK: = <5>
%s1 = zado.param.constant = <add(2, 3)>
// Nested sums flatten, the constants gather last and fold.
// CHECK: = <to_builtin(:scalar<index> add(from_builtin(x), from_builtin(y), 7))>
%s2 = zado.param.constant = <add(x, add(y, 3), 4)>
// Like terms merge.
// CHECK: = <to_builtin(:scalar<index> mul(from_builtin(x), 2))>
%s3 = zado.param.constant = <add(x, x)>
// CHECK: = <to_builtin(:scalar<index> mul(from_builtin(x), 7))>
%s4 = zado.param.constant = <add(mul(x, 3), mul(x, 4))>
// Neutral and absorbing constants.
// CHECK: = <x>
%s5 = zado.param.constant = <add(x, 0)>
// CHECK: = <x>
%s6 = zado.param.constant = <mul(x, 1)>
// CHECK: = <0>
%s7 = zado.param.constant = <mul(x, 0)>
// A product distributes over a sum.
// CHECK: = <to_builtin(:scalar<index> add(mul(from_builtin(x), 2), 2))>
%s8 = zado.param.constant = <mul(add(x, 1), 2)>
// index sums fold only when 32 and 64 bits agree.
// CHECK: = <to_builtin(:scalar<index> add(2147483647, 1))>
%s9 = zado.param.constant = <add(2147483647, 1)>
// CHECK: = <2147483647>
%s10 = zado.param.constant = <add(2147483646, 1)>
// Signless integers have no SIMD form: built as written.
// CHECK: : i64 = <add(b, a)>
%s11 = zado.param.constant: i64 = <add(b, a)>
// Operand order is canonical.
// CHECK: = <to_builtin(:scalar<index> add(from_builtin(x), from_builtin(y)))>
%s12 = zado.param.constant = <add(y, x)>
// CHECK: = <to_builtin(:scalar<index> add(from_builtin(x), from_builtin(y)))>
%s13 = zado.param.constant = <add(x, y)>
// x - x cancels.
// CHECK: = <0>
%s14 = zado.param.constant = <sub(x, x)>
// neg builds the product with -1.
// CHECK: = <-3>
%s15 = zado.param.constant = <neg(3)>
// Comparisons of index values are scalar<bool>.
// CHECK: : scalar<bool> = <eq(:scalar<index> from_builtin(x), from_builtin(y))>
%s16 = zado.param.constant: !zado.scalar<bool> = <eq(x, y)>
// Signed integer lanes wrap at their width.
// CHECK: : si8 = <-128>
%s17 = zado.param.constant: si8 = <add(127, 1)>
// Boolean sums are exclusive or.
// CHECK: : simd<2, bool> = <false>
%s18 = zado.param.constant: !zado.simd<2, bool> = <add(#zado.simd<true, false>, #zado.simd<true, false>)>
// Float lanes add in their format.
// CHECK: : simd<2, f32> = <<"2", "4.5">>
%s19 = zado.param.constant: !zado.simd<2, f32> = <add(#zado.simd<"1.5", "4">, #zado.simd<"0.5", "0.5">)>
// Strings concatenate; rebind to its own type disappears.
// CHECK: : string = <"ab">
%s20 = zado.param.constant: !zado.string = <str_concat("a", "b")>
// CHECK: : type = <T>
%s21 = zado.param.constant: !zado.type = <rebind(:!zado.type T)>
// A conditional with equal branches is that branch; a constant condition
// picks one.
// CHECK: = <a>
%s22 = zado.param.constant = <cond(c, a, a)>
// CHECK: = <b>
%s23 = zado.param.constant = <cond(#zado<simd false>, a, b)>

// and, or, xor and raz: idempotent operands collapse, constants fold.
// CHECK: : si8 = <x>
%l0 = zado.param.constant: si8 = <and(x, x)>
// CHECK: : si8 = <to_builtin(:scalar<si8> xor(from_builtin(:si8 x), from_builtin(:si8 x)))>
%l1 = zado.param.constant: si8 = <xor(x, x)>
// CHECK: : si8 = <0>
%l2 = zado.param.constant: si8 = <and(x, 0)>
// CHECK: : si8 = <x>
%l3 = zado.param.constant: si8 = <and(x, -1)>
// CHECK: : si8 = <to_builtin(:scalar<si8> or(from_builtin(:si8 x), 7))>
%l4 = zado.param.constant: si8 = <or(x, 3, 4)>
// CHECK: : si8 = <127>
%l5 = zado.param.constant: si8 = <raz(x, 127)>
// CHECK: : si8 = <x>
%l6 = zado.param.constant: si8 = <raz(x, -128)>
// index maxima fold only when 32 and 64 bits agree.
// CHECK: = <to_builtin(:scalar<index> raz(4294967296, 1))>
%l7 = zado.param.constant = <raz(4294967296, 1)>
// CHECK: = <7>
%l8 = zado.param.constant = <raz(7, -3)>
// A common non-negative factor leaves the maximum; a negative one would turn
// it into a minimum, so it stays.
// CHECK: : si8 = <to_builtin(:scalar<si8> mul_no_wrap(raz(from_builtin(:si8 a), from_builtin(:si8 b)), 2))>
%l9 = zado.param.constant: si8 = <raz(mul_no_wrap(a, 2), mul_no_wrap(b, 2))>
// CHECK: : si8 = <to_builtin(:scalar<si8> raz(mul_no_wrap(from_builtin(:si8 a), -2), mul_no_wrap(from_builtin(:si8 b), -2)))>
%l10 = zado.param.constant: si8 = <raz(mul_no_wrap(a, -2), mul_no_wrap(b, -2))>
// CHECK: : scalar<bool> = <true>
%l11 = zado.param.constant: !zado.scalar<bool> = <xor(#zado<simd true>, #zado<simd false>)>
// Float lanes are not combined through their bit patterns.
// CHECK: : simd<2, f32> = <raz(<"1.5", "-2">, <"-1", "3">)>
%l12 = zado.param.constant: !zado.simd<2, f32> = <raz(#zado.simd<"1.5", "-2">, #zado.simd<"-1", "3">)>

// Comparisons fold on constants and on a value against itself.
// CHECK: : scalar<bool> = <true>
%c0 = zado.param.constant: !zado.scalar<bool> = <eq(x, x)>
// CHECK: : scalar<bool> = <false>
%c1 = zado.param.constant: !zado.scalar<bool> = <lt(x, x)>
// Not folded without a target: 4294967296 is 0 at 32 bits.
// CHECK: : scalar<bool> = <lt(:scalar<index> 1, 4294967296)>
%c2 = zado.param.constant: !zado.scalar<bool> = <lt(1, 4294967296)>
// CHECK: : scalar<bool> = <true>
%c3 = zado.param.constant: !zado.scalar<bool> = <lt(1, 4)>
// CHECK: : scalar<bool> = <false>
%c4 = zado.param.constant: !zado.scalar<bool> = <ne(2, 2)>
// CHECK: : scalar<bool> = <true>
%c5 = zado.param.constant: !zado.scalar<bool> = <lt(:si8 -1, 1)>
// CHECK: : scalar<bool> = <false>
%c6 = zado.param.constant: !zado.scalar<bool> = <lt(:ui8 255, 1)>
// NaN is not equal to itself.
// CHECK: : simd<2, bool> = <<true, false>>
%c7 = zado.param.constant: !zado.simd<2, bool> = <eq(:!zado.simd<2, f32> #zado.simd<"1", "nan">, #zado.simd<"1", "nan">)>
// A comparison whose fold has more lanes than its type stays as written.
// CHECK: : scalar<bool> = <eq(:simd<2, si32> V, V)>
%c7b = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.simd<2, si32> V, V)>
// CHECK: : scalar<bool> = <true>
%c8 = zado.param.constant: !zado.scalar<bool> = <gt(3, 2)>

// min, shifts, division and remainder; eq, lt, le and in.
// CHECK: zado.param.constant: si32 = <x>
%m0 = zado.param.constant: si32 = <min(x, x)>
// CHECK: zado.param.constant: ui8 = <7>
%m1 = zado.param.constant: ui8 = <min(7, 200)>
// CHECK: zado.param.constant: si8 = <-1>
%m2 = zado.param.constant: si8 = <min(-1, 1)>
// CHECK: zado.param.constant: ui8 = <0>
%m3 = zado.param.constant: ui8 = <min(x, 0)>
// CHECK: zado.param.constant: ui8 = <x>
%m4 = zado.param.constant: ui8 = <min(x, 255)>
// CHECK: zado.param.constant = <to_builtin(:scalar<index> min(4294967296, 1))>
%m5 = zado.param.constant = <min(4294967296, 1)>
// CHECK: zado.param.constant: si32 = <to_builtin(:scalar<si32> mul(from_builtin(:si32 x), 8))>
%m6 = zado.param.constant: si32 = <shl(x, 3)>
// CHECK: zado.param.constant: si32 = <0>
%m7 = zado.param.constant: si32 = <shl(x, 40)>
// CHECK: zado.param.constant: si32 = <20>
%m8 = zado.param.constant: si32 = <shl(5, 2)>
// CHECK: zado.param.constant: si8 = <x>
%m9 = zado.param.constant: si8 = <shr(x, 0)>
// CHECK: zado.param.constant: si8 = <-64>
%m10 = zado.param.constant: si8 = <shr(-128, 1)>
// CHECK: zado.param.constant: ui8 = <64>
%m11 = zado.param.constant: ui8 = <shr(128, 1)>
// CHECK: zado.param.constant = <to_builtin(:scalar<index> shr(8, 32))>
%m12 = zado.param.constant = <shr(8, 32)>
// CHECK: zado.param.constant: si32 = <-3>
%m13 = zado.param.constant: si32 = <div(-7, 2)>
// CHECK: zado.param.constant: si32 = <x>
%m14 = zado.param.constant: si32 = <div(x, 1)>
// CHECK: zado.param.constant: si32 = <to_builtin(:scalar<si32> div(from_builtin(:si32 x), 0))>
%m15 = zado.param.constant: si32 = <div(x, 0)>
// CHECK: zado.param.constant: scalar<f32> = <"+Inf">
%m16 = zado.param.constant: !zado.scalar<f32> = <div(#zado<simd "1">, #zado<simd "0">)>
// CHECK: zado.param.constant: si32 = <4>
%m17 = zado.param.constant: si32 = <ceil_div_s(7, 2)>
// CHECK: zado.param.constant: si32 = <-4>
%m18 = zado.param.constant: si32 = <floor_div_s(-7, 2)>
// CHECK: zado.param.constant: si32 = <0>
%m19 = zado.param.constant: si32 = <mod(x, x)>
// CHECK: zado.param.constant: si32 = <0>
%m20 = zado.param.constant: si32 = <mod(mul(a, b), b)>
// CHECK: zado.param.constant: si32 = <-1>
%m21 = zado.param.constant: si32 = <rem_s(-7, 2)>
// CHECK: zado.param.constant = <to_builtin(:scalar<index> div_u(4294967300, 2))>
%m22 = zado.param.constant = <div_u(4294967300, 2)>
// CHECK: zado.param.constant: scalar<bool> = <eq(:scalar<si32> from_builtin(:si32 a), from_builtin(:si32 b))>
%m23 = zado.param.constant: !zado.scalar<bool> = <eq(:si32 b, a)>
// CHECK: zado.param.constant: scalar<bool> = <true>
%m24 = zado.param.constant: !zado.scalar<bool> = <le(:si8 x, 127)>
// CHECK: zado.param.constant: scalar<bool> = <lt(:scalar<si32> from_builtin(:si32 x), 6)>
%m25 = zado.param.constant: !zado.scalar<bool> = <le(:si32 x, 5)>
// CHECK: zado.param.constant: scalar<bool> = <ne(:scalar<si32> from_builtin(:si32 x), 2147483647)>
%m26 = zado.param.constant: !zado.scalar<bool> = <lt(:si32 x, 2147483647)>
// CHECK: zado.param.constant: scalar<bool> = <ge(:scalar<si32> from_builtin(:si32 x), 4)>
%m27 = zado.param.constant: !zado.scalar<bool> = <lt(:si32 3, x)>
// CHECK: zado.param.constant: scalar<bool> = <false>
%m28 = zado.param.constant: !zado.scalar<bool> = <in(x, [])>
// CHECK: zado.param.constant: scalar<bool> = <false>
%m29 = zado.param.constant: !zado.scalar<bool> = <in(:si32 3, [1, 2])>
// CHECK: zado.param.constant: scalar<bool> = <true>
%m30 = zado.param.constant: !zado.scalar<bool> = <in(:si32 3, [1, 3])>
// CHECK: zado.param.constant: scalar<bool> = <true>
%m31 = zado.param.constant: !zado.scalar<bool> = <in(x, [y, x])>
// CHECK: zado.param.constant: scalar<bool> = <in(:scalar<index> from_builtin(x), [from_builtin(a), from_builtin(b)])>
%m32 = zado.param.constant: !zado.scalar<bool> = <in(x, [b, a, b])>
// A bool is at most true: le against a constant true holds (no "lt 2").
// CHECK: zado.param.constant: scalar<bool> = <true>
%m33 = zado.param.constant: !zado.scalar<bool> = <le(:i1 c, 1)>
// CHECK: zado.param.constant: scalar<bool> = <eq(:scalar<index> from_builtin(a), from_builtin(x))>
%m34 = zado.param.constant: !zado.scalar<bool> = <in(x, [a])>

// Target queries fold on a concrete target description.
// CHECK: zado.param.constant: i1 = <1>
%t0 = zado.param.constant: i1 = <target_has_feature(#zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k", features = "+avx2,-sse4a"> : !zado.target, "avx2")>
// CHECK: zado.param.constant: i1 = <0>
%t1 = zado.param.constant: i1 = <target_has_feature(#zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k", features = "+avx2,-sse4a"> : !zado.target, "sse4a")>
// CHECK: zado.param.constant: string = <"linux">
%t2 = zado.param.constant: !zado.string = <target_get_field(#zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target, "os")>
// CHECK: zado.param.constant = <32>
%t3 = zado.param.constant = <target_get_field(#zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k", index_bit_width = 32> : !zado.target, "index_bit_width")>
// An unknown field stays symbolic, typed index.
// CHECK: zado.param.constant = <target_get_field(current_target(), "nothing")>
%t4 = zado.param.constant = <target_get_field(current_target(), "nothing")>

// Division cancels common factors and reduces coefficients by their gcd.
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(mul_no_wrap(from_builtin(:si64 y), 3), 2))>
%d0 = zado.param.constant: si64 = <div(mul_no_wrap(6, x, y), mul_no_wrap(4, x))>
// CHECK: zado.param.constant: si64 = <x>
%d1 = zado.param.constant: si64 = <div(mul_no_wrap(x, x), x)>
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(mul_no_wrap(from_builtin(:si64 x), 3), 2))>
%d2 = zado.param.constant: si64 = <div(mul_no_wrap(-6, x), -4)>
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(mul_no_wrap(from_builtin(:si64 x), 3), -2))>
%d3 = zado.param.constant: si64 = <div(mul_no_wrap(6, x), -4)>
// CHECK: zado.param.constant: si64 = <3>
%d4 = zado.param.constant: si64 = <div(add(x, mul_no_wrap(2, x)), x)>
// A sum is divided term by term only when every term divides.
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(add(from_builtin(:si64 x), 3), from_builtin(:si64 x)))>
%d5 = zado.param.constant: si64 = <div(add(x, 3), x)>
// Wrapping products are not decomposed.
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(mul(from_builtin(:si64 x), from_builtin(:si64 y)), from_builtin(:si64 x)))>
%d6 = zado.param.constant: si64 = <div(mul(x, y), x)>
// CHECK: zado.param.constant: si64 = <to_builtin(:scalar<si64> div(0, mul_no_wrap(from_builtin(:si64 x), 4)))>
%d7 = zado.param.constant: si64 = <div(0, mul_no_wrap(4, x))>
// A lane whose coefficients are both zero is left as it is (no gcd of 0 and 0).
// CHECK: zado.param.constant: simd<2, si64> = <div(mul_no_wrap(x, <0, 3>), <0, 2>)>
%d8 = zado.param.constant: !zado.simd<2, si64> = <div(mul_no_wrap(#zado.simd<0, 6>, x), #zado.simd<0, 4>)>
// Unsigned ceiling division does not overflow near the top of the range.
// CHECK: zado.param.constant: ui8 = <128>
%d9 = zado.param.constant: ui8 = <ceil_div_u(255, 2)>

// Conditionals: the then-branch knows the compared constant; equal or unequal
// branches make the comparison irrelevant.
// CHECK: zado.param.constant = <cond(eq(:scalar<index> from_builtin(x), 4), 5, b)>
%e0 = zado.param.constant = <cond(eq(x, 4), add(x, 1), b)>
// CHECK: zado.param.constant = <b>
%e1 = zado.param.constant = <cond(eq(b, a), a, b)>
// CHECK: zado.param.constant = <a>
%e2 = zado.param.constant = <cond(ne(a, b), a, b)>
// Sizes and alignments of concrete types on a concrete target.
// CHECK: zado.param.constant = <8>
%e3 = zado.param.constant = <get_sizeof(i64, #zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target)>
// CHECK: zado.param.constant = <2>
%e4 = zado.param.constant = <get_alignof(i16, #zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target)>
// CHECK: zado.param.constant = <get_sizeof(T, current_target())>
%e5 = zado.param.constant = <get_sizeof(T, current_target())>
// A struct's type value names its instance, which has no layout; its
// as-written form is the struct's layout and answers for it.
// CHECK: zado.param.constant = <16>
%e6 = zado.param.constant = <get_sizeof(#zado.type<typevalue<#zado.instref<@S>>, !zado.struct<(index, i32)>> : !zado.type, #zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target)>
// CHECK: zado.param.constant = <4>
%e7 = zado.param.constant = <get_alignof(#zado.type<typevalue<#zado.instref<@S>>, !zado.struct<(i32, i8)>> : !zado.type, #zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target)>
// An instance whose layout is not known yet keeps the question.
// CHECK: zado.param.constant = <get_sizeof(#type_value{{[0-9]*}}, #zado.target
%e8 = zado.param.constant = <get_sizeof(#zado.type<typevalue<#zado.instref<@S>>, !zado.struct<(T)>> : !zado.type, #zado.target<triple = "x86_64-unknown-linux-gnu", arch = "k"> : !zado.target)>

// Equality of values that are not both constants.
// CHECK: zado.param.constant: scalar<bool> = <false>
%q0 = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.string "a", "b")>
// Type values equal up to how they were written.
// CHECK: zado.param.constant: scalar<bool> = <true>
%q1 = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.type i32, [i32, si32])>
// CHECK: zado.param.constant: scalar<bool> = <true>
%q2 = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.type T, upcast(:!zado.type T))>
// CHECK: zado.param.constant: scalar<bool> = <eq(:string a, b)>
%q3 = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.string a, b)>
// CHECK: zado.param.constant: scalar<bool> = <false>
%q4 = zado.param.constant: !zado.scalar<bool> = <in(:!zado.string "x", ["a", "b"])>
// CHECK: zado.param.constant: scalar<bool> = <false>
%q5 = zado.param.constant: !zado.scalar<bool> = <eq(:!zado.type i32, i64)>

// Maps over literal lists of type values.
// CHECK: zado.param.constant: param_list<type> = <[pointer<i32, 3>, pointer<i8, 3>]>
%v0 = zado.param.constant: !zado.param_list<!zado.type> = <variadic_ptr_map(:!zado.param_list<!zado.type> [i32, i8], 3)>
// CHECK: zado.param.constant: param_list<type> = <[i32, i8]>
%v1 = zado.param.constant: !zado.param_list<!zado.type> = <variadic_ptrremove_map(:!zado.param_list<!zado.type> [pointer<i32>, pointer<i8, 2>])>
// CHECK: zado.param.constant: param_list<type> = <[i32, i64]>
%v2 = zado.param.constant: !zado.param_list<!zado.type> = <function_get_arg_types(:!zado.type (i32, i64) -> ())>

// Interpreter pointers: a bitcast retypes the pointer; a load through a
// concrete pointer is uninitialised memory, through a store the stored value.
// CHECK: zado.param.constant: pointer<i32> = <16>
%w0 = zado.param.constant: !zado.pointer<i32> = <ptr_bitcast(:!zado.pointer<i8> #interp.pointer<16>)>
// CHECK: zado.param.constant: pointer<i32> = <ptr_bitcast(:pointer<i8> P)>
%w1 = zado.param.constant: !zado.pointer<i32> = <ptr_bitcast(:!zado.pointer<i8> P)>
// CHECK: zado.param.constant: i32 = <#interp.uninitmem>
%w2 = zado.param.constant: i32 = <load_from_mem(:!zado.pointer<i32> #interp.pointer<16>)>
// CHECK: zado.param.constant: i64 = <7>
%w3 = zado.param.constant: i64 = <load_from_mem(:!zado.pointer<i64> #interp.store_to_mem<7 : i64>)>
// CHECK: zado.param.constant: i64 = <load_from_mem(:pointer<i64> P)>
%w4 = zado.param.constant: i64 = <load_from_mem(:!zado.pointer<i64> P)>
