// Ill-formed list generation, reduction, concatenation and casts are
// rejected when they are read.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{expected 'index' type for count, got: 'i32'}}
"test.hold"() {v = #zado.param_list.tabulate<3 : i32, #zado.unknown : !zado.generator<<index> i32>> : !zado.param_list<i32>} : () -> ()

// -----

// expected-error @+1 {{expected generator to have GeneratorType, got: 'i32'}}
"test.hold"() {v = #zado.param_list.tabulate<3 : index, 1 : i32> : !zado.param_list<i32>} : () -> ()

// -----

// expected-error @+1 {{expected generator to take single index parameter, got 2 parameter(s)}}
"test.hold"() {v = #zado.param_list.tabulate<3 : index, #zado.unknown : !zado.generator<<index, index> i32>> : !zado.param_list<i32>} : () -> ()

// -----

// expected-error @+1 {{expected generator to take single index parameter, got 1 parameter(s)}}
"test.hold"() {v = #zado.param_list.tabulate<3 : index, #zado.unknown : !zado.generator<<i32> i32>> : !zado.param_list<i32>} : () -> ()

// -----

// expected-error @+1 {{expected generator body type to match variadic element type: 'i32', got: 'i64'}}
"test.hold"() {v = #zado.param_list.tabulate<3 : index, #zado.unknown : !zado.generator<<index> i64>> : !zado.param_list<i32>} : () -> ()

// -----

// expected-error @+1 {{expected a GeneratorAttr that takes 3 argument}}
"test.hold"() {v = #zado.param_list.reduce<0 : index, #zado.unknown : !zado.param_list<index>, #zado.unknown : !zado.generator<<index, index> index>> : index} : () -> ()

// -----

// expected-error @+1 {{expected a GeneratorAttr that takes ['index' ,'!zado.param_list<index>', index] for the mapper, but got ['!zado.param_list<index>', 'index', 'index']}}
"test.hold"() {v = #zado.param_list.reduce<0 : index, #zado.unknown : !zado.param_list<index>, #zado.unknown : !zado.generator<<!zado.param_list<index>, index, index> index>> : index} : () -> ()

// -----

// expected-error @+1 {{expected a GeneratorAttr with an output type of'index', but got 'i32'}}
"test.hold"() {v = #zado.param_list.reduce<0 : index, #zado.unknown : !zado.param_list<index>, #zado.unknown : !zado.generator<<index, !zado.param_list<index>, index> i32>> : index} : () -> ()

// -----

// expected-error @+1 {{expected to concat a variadic of variadic values}}
"test.hold"() {v = #zado.param_list.concat<#zado.unknown : index> : !zado.param_list<index>} : () -> ()

// -----

// expected-error @+1 {{mismatch between variadics to concatenate and output type, expected output type: '!zado.param_list<index>', got:'!zado.param_list<i32>'}}
"test.hold"() {v = #zado.param_list.concat<#zado.unknown : !zado.param_list<!zado.param_list<i32>>> : !zado.param_list<index>} : () -> ()

// -----

// expected-error @+1 {{must be casting from a variadic type to a variadic type}}
"test.hold"() {v = #zado.upcast<#zado.unknown : !zado.param_list<!zado.non_struct_type>> : !zado.type} : () -> ()

// -----

// expected-error @+1 {{must be casting from a variadic type to a variadic type}}
"test.hold"() {v = #zado.downcast<:!zado.type T> : !zado.param_list<!zado.type>} : () -> ()

// -----

// The casts written inside an expression are checked as the attributes are.
// expected-error @+1 {{must be casting from a variadic type to a variadic type}}
"test.hold"() {v = #zado.param_list.get<upcast(:!zado.param_list<!zado.type> L), 1> : !zado.type} : () -> ()

// -----

// expected-error @+1 {{must be casting from a variadic type to a variadic type}}
"test.hold"() {v = #zado.get_witness<downcast(:!zado.param_list<!zado.type> L), "T", "e"> : !zado.type} : () -> ()
