// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics %s

// expected-error @+1 {{expected integer value}}
"test.hold"() {v = #zado.struct<{7, x}> : !zado.struct<(!zado.variant<index, i32>)>} : () -> ()

// -----

// expected-error @+1 {{variant attribute value type 'index' does not match type at index 1 which is 'i32'}}
"test.hold"() {v = #zado.struct<{7, 1}> : !zado.struct<(!zado.variant<index, i32>)>} : () -> ()

// -----

// expected-error @+1 {{variant index 2 is out of bounds}}
"test.hold"() {v = #zado.struct<{7, 2}> : !zado.struct<(!zado.variant<index, i32>)>} : () -> ()

// -----

// expected-error @+1 {{integer value too large}}
"test.hold"() {v = #zado.struct<18446744073709551616> : !zado.struct<(!zado.pointer<index>)>} : () -> ()

// -----

// expected-error @+1 {{expected '('}}
"test.hold"() {v = #zado.struct<store_to_mem 5> : !zado.struct<(!zado.pointer<index>)>} : () -> ()
