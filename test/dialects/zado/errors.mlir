// Bad zado attributes, types and parameter operations are rejected with the
// documented messages.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{unknown attribute `nothing` in dialect `zado`}}
"test.hold"() {v = #zado.nothing} : () -> ()

// -----

// expected-error @+1 {{unknown type `nothing` in dialect `zado`}}
"test.types"() : () -> (!zado.nothing, i32)

// -----

// expected-error @+1 {{expected a trailing type}}
"test.hold"() {v = #zado.param_list<>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.hold"() {v = #zado.param_list<> : index} : () -> ()

// -----

// expected-error @+2 {{expected ::V::ZADO::CmpPredicate to be one of: eq, ne, lt, gt, le, ge}}
// expected-error @+1 {{failed to parse ZADO_CmpPredicateAttr parameter 'value' which is to be a `::V::ZADO::CmpPredicate`}}
"test.hold"() {v = #zado<cmp_pred eqq>} : () -> ()

// -----

// A constant with too few lanes stops where the next lane should be.
// expected-error @+1 {{expected ','}}
"test.hold"() {v = #zado.simd<1, 2, 3> : !zado.simd<4, si32>} : () -> ()

// -----

// expected-error @+1 {{integer value doesn't fit into 8 bits: 300}}
"test.hold"() {v = #zado<simd 300> : !zado.scalar<si8>} : () -> ()

// -----

// expected-error @+1 {{SIMD constant requires a concrete type}}
"test.hold"() {v = #zado.simd<1> : !zado.simd<N, si8>} : () -> ()

// -----

// expected-error @+1 {{func type with 'byref_error' argument must be 'throws'}}
"test.types"() : () -> !zado.func<(!zado.pointer<i8> byref_error) -> ()>

// -----

// expected-error @+1 {{'byref_result' argument must be the last argument}}
"test.types"() : () -> !zado.func<(!zado.pointer<i8> byref_result, i32) -> ()>

// -----

// expected-error @+1 {{argument #0 with convention 'mut' in func type should be a `!zado.pointer` but got: 'i32'}}
"test.types"() : () -> !zado.func<(i32 mut) -> ()>

// -----

// expected-error @+1 {{expected a valid input convention}}
"test.types"() : () -> !zado.func<(i32 sideways) -> ()>

// -----

// expected-error @+1 {{struct attribute type requires 2 elements but value has 0}}
"test.hold"() {v = #zado.struct<> : !zado.struct<(index, index)>} : () -> ()

// -----

// expected-error @+1 {{cannot parse elements of parametric struct}}
"test.hold"() {v = #zado.struct<1> : !zado.struct<F>} : () -> ()

// -----

// expected-error @+1 {{variant index 2 is out of bounds}}
"test.hold"() {v = #zado.variant<1, 2> : !zado.variant<index, i32>} : () -> ()

// -----

// expected-error @+1 {{environment value "A" is an integer not of `index` type}}
"test.hold"() {v = #zado.env<{A = 1 : i32}>} : () -> ()

// -----

// expected-error @+1 {{target parameter expected a target type}}
"test.hold"() {v = #zado.target<"x86_64">} : () -> ()

// -----

// expected-error @+1 {{`#zado.deferred` can only be used for non-typed attributes}}
"test.hold"() {v = #zado<deferred 1 : i32>} : () -> ()

// -----

// expected-error @+1 {{library attribute must be either StringAttr (for file paths) or DenseResourceElementsAttr (for package bitcode)}}
"test.hold"() {v = #zado.llvm.bitcode.lib<used = true, library = 3>} : () -> ()

// -----

// expected-error @+1 {{expected 2 or 3 symbols}}
"test.hold"() {v = #zado.mem_symbol_triple<@a : i32>} : () -> ()

// -----

// expected-error @+1 {{expected escaping, nonescaping, or trivial}}
"test.types"() : () -> !zado.closure<@p, "c">

// -----

// expected-error @+1 {{expected discharged mask to contain only '0' and '1'}}
"test.hold"() {v = #zado.bind_params<:<index> i32 G, 1 | "2">} : () -> ()

// -----

// expected-error @+1 {{unknown expression frobnicate}}
"test.hold"() {v = #zado.param_list<frobnicate(1)> : !zado.param_list<index>} : () -> ()

// -----

// expected-error @+1 {{not operator returns a single operand of `i1` or `simd<bool>`}}
"test.hold"() {v = #zado.param_list<not(N)> : !zado.param_list<index>} : () -> ()

// -----

// expected-error @+1 {{'zado.param.declare' op declares a parameter with type 'index' but parameter expression has type 'i32'}}
"zado.param.declare"() <{paramDecl = #zado<param.decl n : index>, value = 1 : i32}> : () -> ()

// -----

// expected-error @+1 {{'zado.param.constant' op parameter type 'i32' does not match result type 'index'}}
%0 = "zado.param.constant"() <{value = 1 : i32}> : () -> index

// -----

// expected-error @+1 {{operand type mismatch}}
"test.hold"() {v = #zado.param.expr<add, 1 : index, 2 : i32> : index} : () -> ()

// -----

// expected-error @+1 {{comparisons return simd<bool>}}
"test.hold"() {v = #zado.param.expr<eq, 1 : index, 2 : index> : index} : () -> ()

// -----

// expected-error @+1 {{shl must have two operands}}
"test.hold"() {v = #zado.param.expr<shl, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{'current_target' expected no operands}}
"test.hold"() {v = #zado.param.expr<current_target, 1 : index> : !zado.target} : () -> ()

// -----

// expected-error @+2 {{expected one of [add, mul, mul_no_wrap, and, or, xor, raz, min, shl, shr, div, mod, eq, lt, le, in, cond, current_target, target_has_feature, target_get_field, accelerator_arch, cross_compilation, get_env, get_sizeof, get_alignof, apply, apply_result_slot, rebind, ptr_bitcast, load_from_mem, variadic_ptr_map, variadic_ptrremove_map, attr_to_str, data_to_str, string_address, str_concat, function_get_arg_types, div_s, div_u, ceil_div_s, ceil_div_u, floor_div_s, rem_s, rem_u] for Parameter Operator Code, got: plus}}
// expected-error @+1 {{failed to parse ZADO_ParamOperatorAttr parameter 'opcode' which is to be a `POC`}}
"test.hold"() {v = #zado.param.expr<plus, 1 : index> : index} : () -> ()

// -----

// expected-error @+1 {{neg operator expects a single operand}}
"test.hold"() {v = #zado.param_list<neg(1, 2)> : !zado.param_list<index>} : () -> ()
