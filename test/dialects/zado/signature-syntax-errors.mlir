// Errors of the shared signature syntax, read through the test dialect.
// RUN: zado-opt -split-input-file -verify-diagnostics %s
// A generator of anything but a function fails the callee form without a
// message of its own.
// RUN: echo 'test.callee <index>i32' | not zado-opt 2>&1 | count 0
// So does a signature whose extra parser fails.
// RUN: echo 'test.funcsig <i32> fail' | not zado-opt 2>&1 | count 0

// expected-error @+1 {{custom op 'test.signature' expected a signature type}}
test.signature i32

// -----
// Nothing follows the operation's name but the end of its block.
// expected-error @+1 {{custom op 'test.signature' expected '<' or '(' to begin a signature}}
module { test.signature }

// -----
// expected-error @+1 {{custom op 'test.generator' expected a generator type}}
test.generator i32

// -----
// expected-error @+1 {{custom op 'test.generator' expected '<' to begin a generator}}
module { test.generator }

// -----
// expected-error @+1 {{custom op 'test.signature' expected a valid input convention}}
test.signature (i32 frob) -> i32

// -----
// expected-error @+1 {{custom op 'test.generator_op' expected '(' to begin signature}}
module { test.generator_op <N> }

// -----
// expected-error @+1 {{custom op 'test.decls' expected valid keyword}}
test.decls <"N">

// -----
// expected-error @+1 {{custom op 'test.call' callee parameter type must be a func type generator type. Got 'index'}}
test.call [index : N]

// -----
// expected-error @+1 {{custom op 'test.witness' expected string}}
test.witness get : i32 = 5

// -----
// expected-error @+1 {{custom op 'test.declsig' '*' cannot precede '|' in signature}}
test.declsig <A, *, B, |, C>

// -----
// expected-error @+1 {{custom op 'test.declsig' only one '+' allowed in signature}}
test.declsig <A, +, B, +>

// -----
// expected-error @+1 {{custom op 'test.declsig' expected no result parameters}}
test.declsig <A -> B>

// -----
// expected-error @+1 {{custom op 'test.declsig' '?' cannot precede '+' in signature}}
test.declsig <?, a, +>

// -----
// expected-error @+1 {{custom op 'test.funcsig' only one '?' allowed in signature}}
test.funcsig <?, i32, ?>

// -----
// expected-error @+1 {{custom op 'test.declsig' expected '>' after body constraints}}
test.declsig <a, {<eq(1, 1), loc(unknown)>}, b>

// -----
// expected-error @+1 {{custom op 'test.funcsig' expected '>' after body constraints}}
test.funcsig <{<eq(1, 1), loc(unknown)>}, |>

// -----
// expected-error @+1 {{custom op 'test.declsig' expected string}}
test.declsig <[a] b>

// -----
// Results are plain declarations: markers there change nothing.
// expected-error @+1 {{custom op 'test.declsig' expected valid keyword}}
test.declsig <a -> +>

// -----
// expected-error @+1 {{custom op 'test.declsig' expected variadic kind, got: frob}}
test.declsig <a frob>

// -----
// expected-error @+1 {{expected ':'}}
test.funcsig <"a" i32>

// -----
// expected-error @+1 {{custom op 'test.conv' expected convention|variadicness, got: frob}}
test.conv frob

// -----
// expected-error @+1 {{custom op 'test.conv' expected variadic kind, got: frob}}
test.conv mut|frob

// -----
// expected-error @+1 {{custom op 'test.variadic' expected variadic kind, got: frob}}
test.variadic frob
