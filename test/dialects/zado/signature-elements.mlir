// Signature lists with argument metadata: the markers give passing kinds, the
// annotations conventions and variadic kinds. The generic form shows what was
// read; the custom form must read back as printed.
// RUN: zado-opt -split-input-file %s --mlir-print-op-generic | FileCheck %s --strict-whitespace --check-prefix=READ
// RUN: zado-opt -split-input-file %s | FileCheck %s --strict-whitespace
// RUN: zado-opt -split-input-file %s | zado-opt -split-input-file | FileCheck %s --strict-whitespace
// RUN: zado-opt -split-input-file %s -o %t.text.mlir && zado-opt -split-input-file %t.text.mlir | diff %t.text.mlir -

// Every kind, in the one order markers allow.
// READ: pogs = #zado.pog_list<[<"A", inferred, not_vararg>, <"B", inferred, not_vararg>, <"C", pos, not_vararg>, <"D", pos_or_kw, not_vararg>, <"E", kw, not_vararg>, <"", implicit, not_vararg>]>
// CHECK: test.declsig <A, B, +, C, |, D, *, E, ?, F>
test.declsig <A, B, +, C, |, D, *, E, ?, F>

// -----
// `+` and `?` with nothing before `?`: every parameter is implicit and has
// no pog name unless one is given in brackets, which is not written back.
// READ: pogs = #zado.pog_list<[<"", implicit, not_vararg>, <"x", implicit, not_vararg>]>
// CHECK: test.declsig <?, a, b>
test.declsig <+, ?, a, ["x"] b>

// -----
// A quoted name after `*` is a parameter; the pog name stops at the first
// backquote.
// READ: pogs = #zado.pog_list<[<"a b", pos_or_kw, not_vararg>, <"k", kw, not_vararg>]>
// CHECK: test.declsig <*"a b`1", *, k>
test.declsig <*"a b`1", *, k>

// -----
// A pack parameter passes its pack as `read`; an argument pack as `read_mem`.
// READ: pogs = #zado.pog_list<[<"xs", pos_or_kw, pack_vararg, default *?>], >
// CHECK: test.declsig <xs pack_vararg = *?>
test.declsig <xs pack_vararg = #zado.unknown>

// -----
// READ: pogs = #zado.pog_list<[<"xs", pos, pos_vararg>],  read_mem>
// CHECK: test.funcsig <"xs": i32 pos_vararg, |>
test.funcsig <"xs": i32 pos_vararg, |>

// -----
// READ: pogs = #zado.pog_list<[<"", pos_or_kw, not_vararg>, <"k", kw, not_vararg>]>
// CHECK: test.funcsig <i32, *, "k": i64>
test.funcsig <i32, *, "k": i64>

// -----
// READ: pogs = #zado.pog_list<[]>
// CHECK: test.declsig{{ *$}}
test.declsig

// -----
// READ: pogs = #zado.pog_list<[]>
// CHECK: test.funcsig <>{{ *$}}
test.funcsig

// -----
// CHECK: test.declsig <A, |>
test.declsig <A, |>

// -----
// CHECK: test.declsig <A, +>
test.declsig <A, +>

// -----
// CHECK: test.declsig <*"a b", *, C>
test.declsig <*"a b", *, C>

// -----
// Pog names other than the declaration's name, variadics, defaults.
// CHECK: test.declsig <["x"]N: i32 pack_vararg = 3>
test.declsig <["x"] N: i32 pack_vararg = 3>

// -----
// CHECK: test.declsig <a, *, b, c>
test.declsig <a, *, b, c>

// -----
// Defaults: the declared type is not repeated, another type is.
// CHECK: test.declsig <N: i32 = 4, M = :i32 5>
test.declsig <N: i32 = 4, M = :i32 5>

// -----
// Constraints per parameter and for the whole body, read through the
// simplifier, so they come back in its form.
// CHECK: test.declsig <N {<eq(:scalar<index> from_builtin(N), 1), #loc>}, {<eq(:scalar<index> from_builtin(N), 2), #loc>}>
test.declsig <N {<eq(N, 1), loc(unknown)>}, {<eq(N, 2), loc(unknown)>}>

// -----
// CHECK: test.declsig <{<true, #loc>}>
test.declsig <{<eq(1, 1), loc(unknown)>}>

// -----
// CHECK: test.declsig{{ *$}}
test.declsig <() -> ()>

// -----
// CHECK: test.declsig{{ *$}}
test.declsig <>

// -----
// CHECK: test.declsig <xs pos_vararg = *?>
test.declsig <xs pos_vararg = #zado.unknown>

// -----
// Argument lists: names are optional and the markers are the same.
// CHECK: test.funcsig <"a": i32, i64, |, "c": index = 3, *, "k": i1 kw_vararg>
test.funcsig <"a": i32, i64, |, "c": index = 3, *, "k": i1 kw_vararg>

// -----
// CHECK: test.funcsig <"n": index {<eq(:scalar<index> from_builtin(n), 1), #loc>}, {<eq(:scalar<index> from_builtin(n), 2), #loc>}>
test.funcsig <"n": index {<eq(n, 1), loc(unknown)>}, {<eq(n, 2), loc(unknown)>}>

// -----
// CHECK: test.funcsig <{<true, #loc>}>
test.funcsig <{<eq(1, 1), loc(unknown)>}>

// -----
// CHECK: test.funcsig <>{{ *$}}
test.funcsig <>

// -----
// An empty list may print as nothing.
// CHECK: test.funcsig omit_empty{{ *$}}
test.funcsig omit_empty <>

// -----
// The signature's extra parser reads what follows the list.
// CHECK: test.funcsig <i32> done
test.funcsig <i32> done

// -----
// Defaults and constraints of a built generator refer to its parameters by
// position; the declaration list writes them with the declarations' names.
// CHECK: test.declsig <N, B: scalar<bool> = :index N {<B, #loc>}, {<B, #loc>}>
"test.declsig"() <{decls = #zado<param.decls[N : index, B : !zado.scalar<bool>]>, pogs = #zado.pog_list<[<"N", pos_or_kw, not_vararg>, <"B", pos_or_kw, not_vararg, default #zado.param.index.ref<0, 0> : index, {<#zado.param.index.ref<0, 1> : !zado.scalar<bool>, loc(unknown)>}>] {<#zado.param.index.ref<0, 1> : !zado.scalar<bool>, loc(unknown)>}>}> : () -> ()

// -----
// Annotations: the argument's convention, the variadic kind and the pack's
// convention (9: none).
// READ: parts = array<i32: 0, 0, 9>
// CHECK: test.conv{{ *$}}
test.conv

// -----
// READ: parts = array<i32: 0, 3, 9>
// CHECK: test.conv  kw_vararg
test.conv kw_vararg

// -----
// A pack alone passes the pack as `read` and the argument in memory.
// READ: parts = array<i32: 1, 1, 0>
// CHECK: test.conv  read_mem|pos_vararg
test.conv pos_vararg

// -----
// The written convention goes to the pack; the argument is in memory.
// READ: parts = array<i32: 1, 1, 5>
// CHECK: test.conv  read_mem|pos_vararg
test.conv mut|pos_vararg

// -----
// READ: parts = array<i32: 2, 3, 9>
// CHECK: test.conv  owned|kw_vararg
test.conv owned|kw_vararg

// -----
// READ: parts = array<i32: 2, 0, 9>
// CHECK: test.conv  owned{{ *$}}
test.conv owned|

// -----
// READ: parts = array<i32: 1, 2, 0>
// CHECK: test.conv  read_mem|pack_vararg
test.conv pack_vararg

// -----
// READ: parts = array<i32: 3, 2, 3>
// CHECK: test.conv  owned_in_mem|pack_vararg
test.conv owned_in_mem|pack_vararg

// -----
// READ: parts = array<i32: 5, 0, 9>
// CHECK: test.conv  mut{{ *$}}
test.conv mut

// -----
// READ: variadic = 3 : i32
// CHECK: test.variadic |kw_vararg
test.variadic
