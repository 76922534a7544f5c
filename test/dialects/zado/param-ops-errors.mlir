// Checks of the parameter value operations.
// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{'zado.param.constant' op parameter type 'i32' does not match result type 'index'}}
%0 = "zado.param.constant"() <{value = 1 : i32}> : () -> index

// -----

// expected-error @+1 {{'zado.param.materialize' op parameter type 'index' does not match result type 'i64'}}
%0 = "zado.param.materialize"() <{value = 1 : index}> : () -> i64

// -----

// expected-error @+1 {{'zado.param.constant' op requires attribute 'value'}}
%0 = "zado.param.constant"() : () -> index

// -----

// expected-error @+1 {{Invalid attribute `value` in property conversion: [1]}}
%0 = "zado.param.constant"() <{value = [1]}> : () -> index

// -----

// expected-error @+1 {{'zado.param.declare' op requires attribute 'paramDecl'}}
"zado.param.declare"() <{value = 1 : index}> : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `paramDecl` in property conversion: 1 : index}}
"zado.param.declare"() <{paramDecl = 1 : index, value = 1 : index}> : () -> ()

// -----

// expected-error @+1 {{'zado.param.declare' op declares a parameter with type 'index' but parameter expression has type 'i32'}}
"zado.param.declare"() <{paramDecl = #zado<param.decl n : index>, value = 1 : i32}> : () -> ()

// -----

// expected-error @+1 {{expected a ZADO type}}
%0 = zado.param.constant: = <1>

// -----

// expected-error @+1 {{'zado.param.constant' op attribute 'value' failed to satisfy constraint: TypedAttr instance}}
%0 = zado.param.constant = <1> {value = [1]}
