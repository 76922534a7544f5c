// RUN: zado-opt --allow-unregistered-dialect %s -split-input-file -verify-diagnostics

zado.func @f(%a: i32) {
  // expected-error @+1 {{'zado.struct.create' op failed to verify that operand types match struct element types}}
  %0 = "zado.struct.create"(%a, %a) : (i32, i32) -> !zado.struct<(i32, i32, i32)>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{number of operands and types do not match: got 2 operands and 3 types}}
  %0 = zado.struct.create(%a, %a) : !zado.struct<(i32, i32, i32)>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{'result' must be parameterized struct type, but got 'i32'}}
  %0 = zado.struct.create(%a) : i32
  zado.return
}

// -----

zado.func @f(%s: !zado.struct<(i32, i32, i32)>) {
  // A negative index is read without sign.
  // expected-error @+1 {{'zado.struct.extract' op element index 18446744073709551615 out of bounds (>=3)}}
  %0 = zado.struct.extract %s[-1] : <(i32, i32, i32)>
  zado.return
}

// -----

zado.func @f(%s: !zado.struct<(i32, i32)>) {
  // expected-error @+1 {{'zado.struct.extract' op result type 'i64' does not match struct element type at index 0 : index: 'i32'}}
  %0 = "zado.struct.extract"(%s) <{index = 0 : index}> : (!zado.struct<(i32, i32)>) -> i64
  zado.return
}

// -----

zado.func @f(%s: !zado.struct<(i32, i32)>) {
  // expected-error @+1 {{'zado.struct.extract' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "zado.struct.extract"(%s) <{index = 0 : i64}> : (!zado.struct<(i32, i32)>) -> i32
  zado.return
}

// -----

zado.func @f(%a: i32, %s: !zado.struct<(i32, i32)>) {
  // expected-error @+2 {{element index out of bounds (2 >= 2)}}
  %0 = zado.struct.replace %a, %s[2] : !zado.struct<(i32, i32)>
  zado.return
}

// -----

zado.func @f(%a: i32, %s: !zado.struct<T>) {
  // expected-error @+2 {{cannot infer element type from parametric struct}}
  %0 = zado.struct.replace %a, %s[0] : !zado.struct<T>
  zado.return
}

// -----

zado.func @f(%a: i32, %s: !zado.struct<(i32)>) {
  // expected-error @+1 {{invalid kind of attribute specified}}
  %0 = zado.struct.replace %a, %s["x"] : !zado.struct<(i32)>
  zado.return
}

// -----

zado.func @f(%a: i32, %s: !zado.struct<(i32)>) {
  // expected-error @+1 {{'zado.struct.replace' op failed to verify that all of {container, result} have same type}}
  %0 = "zado.struct.replace"(%a, %s) <{index = 0 : index}> : (i32, !zado.struct<(i32)>) -> !zado.struct<(i64)>
  zado.return
}

// -----

zado.func @f(%p: !zado.pointer<!zado.struct<(i32, i64)>>) {
  // expected-error @+1 {{'zado.struct.gep' op struct field index 2 is out of bounds for struct with 2 elements}}
  %0 = "zado.struct.gep"(%p) <{index = 2 : index}> : (!zado.pointer<!zado.struct<(i32, i64)>>) -> !zado.pointer<i64>
  zado.return
}

// -----

zado.func @f(%p: !zado.pointer<!zado.struct<(i32, i64)>>) {
  // expected-error @+1 {{'zado.struct.gep' op result element type 'i32' does not match struct element type 'i64' at index 1}}
  %0 = zado.struct.gep %p[1] : <!zado.struct<(i32, i64)>> -> <i32>
  zado.return
}

// -----

zado.func @f(%p: !zado.pointer<i32>) {
  // expected-error @+2 {{parametric index requires explicit result type}}
  %0 = zado.struct.gep %p[0] : <i32>
  zado.return
}

// -----

zado.func @f(%p: !zado.pointer<i32>) {
  // A pointer to anything but a struct keeps its own type.
  %0 = zado.struct.gep %p[0] : <i32> -> <i32>
  // expected-error @+1 {{'zado.struct.gep' op constant index requires pointer to concrete struct type, got 'i32'}}
  %1 = zado.struct.gep %p[0] : <i32> -> <i64>
  zado.return
}

// -----

zado.func @f(%p: !zado.pointer<i32>) {
  // expected-error @+1 {{'zado.struct.gep' op expected pointer to struct or parametric type, got 'i32'}}
  %0 = zado.struct.gep %p[N] : <i32> -> <i32>
  zado.return
}

// -----

zado.func @f(%s: i32) {
  // expected-error @+1 {{'zado.struct.load_indirect' op operand #0 must be parameterized struct type, but got 'i32'}}
  %0 = "zado.struct.load_indirect"(%s) : (i32) -> !zado.struct<(i32)>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+2 {{variant index is out of bounds: 2}}
  %0 = zado.variant.create %a, 2 : <i32, i64>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{'zado.variant.create' op variant index 2 is out of bounds in range [0, 2)}}
  %0 = "zado.variant.create"(%a) <{index = 2 : index}> : (i32) -> !zado.variant<i32, i64>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // A negative index is out of bounds, printed as its unsigned 32-bit value.
  // expected-error @+1 {{'zado.variant.create' op variant index 4294967295 is out of bounds in range [0, 2)}}
  %0 = "zado.variant.create"(%a) <{index = -1 : index}> : (i32) -> !zado.variant<i32, i64>
  zado.return
}

// -----

zado.func @f(%a: i32) {
  // expected-error @+1 {{'zado.variant.create' op variant element at index 1 expected type 'i64' but operand has type 'i32'}}
  %0 = "zado.variant.create"(%a) <{index = 1 : index}> : (i32) -> !zado.variant<i32, i64>
  zado.return
}

// -----

zado.func @f(%v: !zado.variant<i32, i64>) {
  // The result type stands in the place of the operand's.
  // expected-error @+1 {{'zado.variant.get' op variant element at index 0 expected type 'i32' but operand has type 'i64'}}
  %0 = "zado.variant.get"(%v) <{index = 0 : index}> : (!zado.variant<i32, i64>) -> i64
  zado.return
}

// -----

zado.func @f(%v: !zado.variant<i32, i64>) {
  // expected-error @+1 {{'zado.variant.is' op result #0 must be !zado.scalar<bool>, but got 'i1'}}
  %0 = "zado.variant.is"(%v) <{index = 0 : index}> : (!zado.variant<i32, i64>) -> i1
  zado.return
}

// -----

zado.func @f(%v: !zado.variant<i32, i64>) {
  // expected-error @+1 {{'zado.variant.is' op attribute 'index' failed to satisfy constraint: index attribute}}
  %0 = "zado.variant.is"(%v) <{index = 0 : i64}> : (!zado.variant<i32, i64>) -> !zado.scalar<bool>
  zado.return
}

// -----

zado.func @f() -> i32 {
  // expected-error @+1 {{'zado.return' op expected 1 operands, but given 0}}
  zado.return
}

// -----

zado.func @f(%a: i64) -> i32 {
  // expected-error @+1 {{'zado.return' op operand #0 has type 'i64' but expected 'i32'}}
  zado.return %a : i64
}

// -----

// expected-note @+1 {{see invalid parent here}}
"test.wrap"() ({
  // expected-error @+1 {{'zado.return' op expected parent operation to be a control-flow operation but got 'test.wrap'}}
  zado.return
}) : () -> ()

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.unreachable' op must be the last operation in the parent block}}
  zado.unreachable
  "test.t"() : () -> ()
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.unreachable' op attribute 'isAfterUnreachableCall' failed to satisfy constraint: bool attribute}}
  zado.unreachable {isAfterUnreachableCall = 1 : i64}
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.source_loc' op attribute 'inlineCount' failed to satisfy constraint: TypedAttr instance index}}
  %0:3 = "zado.source_loc"() <{inlineCount = 0 : i64}> : () -> (index, index, !zado.string)
  zado.return
}

// -----

zado.func @f() {
  // expected-error @+1 {{'zado.source_loc' op result #0 must be index, but got 'i64'}}
  %0:3 = "zado.source_loc"() <{inlineCount = 0 : index}> : () -> (i64, index, !zado.string)
  zado.return
}
