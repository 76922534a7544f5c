// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(outline-closures-new)' %s

// The symbol that should be the closure's struct generator is not one.
// expected-error @below {{missing struct generator op for closure "c"}}
module {
zado.generator @"f::c"() {
  zado.return
}
zado.generator @f(%a: i32) {
  %c = zado.closure.init(%a) () {
    zado.return
  } : (i32), !zado.closure<@f, "c" trivial> {captureNames = ["a"], captureTypes = [i32]}
  zado.return
}
}

// -----

// Every value the body uses from outside must be a capture.
zado.struct.generator @"f::c" = !zado.struct_inst<"f::c">
// expected-error @below {{value is a capture of closure c but is not in the capture list}}
zado.generator @f(%a: i32, %b: i32) {
  // expected-error @below {{value is a capture of closure c but is not in the capture list}}
  %x = "test.value"() : () -> i32
  %c = zado.closure.init(%a) () {
    "test.use"(%a, %b, %x) : (i32, i32, i32) -> ()
    zado.return
  } : (i32), !zado.closure<@f, "c" trivial> {captureNames = ["a"], captureTypes = [i32]}
  zado.return
}

// -----

// Without a `call` witness nothing could call the outlined body.
zado.struct.generator @"f::c" = !zado.struct_inst<"f::c">
zado.generator @f(%a: i32) {
  // expected-error @below {{closure struct generator @"f::c" has no `call` witness}}
  %c = zado.closure.init(%a) () {
    zado.return
  } : (i32), !zado.closure<@f, "c" trivial> {captureNames = ["a"], captureTypes = [i32]}
  zado.return
}

// -----

// A capture without a copy function leaves the closure without a copy
// method, so its copy witness names nothing; a closure type whose closure
// was never outlined has no struct. Both are reported, the rewrite of the
// rest completes and the pass fails.
// expected-error @below {{no symbol found for closure symbol #zado.closure.symbol<@f, "m", #zado.closure_method<copy>>}}
// expected-error @below {{no type found for closure type '!zado.closure<@f, "gone" trivial>'}}
module {
zado.struct.generator @"f::m" = !zado.struct_inst<"f::m"> {
  zado.conformance @closure {
    zado.witness "call" : !zado.generator<() -> ()> = #zado.closure.symbol<@f, "m", #zado.closure_method<call>, <>> : !zado.generator<() -> ()>
    zado.witness "copy" : !zado.generator<() -> ()> = #zado.closure.symbol<@f, "m", #zado.closure_method<copy>, <>> : !zado.generator<() -> ()>
  }
}
zado.generator @f(%p: !zado.pointer<i32>, %g: !zado.closure<@f, "gone" trivial>) {
  %m = zado.closure.init(%p[@mv, @dl]) () {
    zado.return
  } : (!zado.pointer<i32>), !zado.pointer<!zado.closure<@f, "m" nonescaping>> {captureNames = ["p"], captureTypes = [i32]}
  zado.return
}
}

// -----

// A module without any closure to outline still reports a closure type that
// was never outlined.
// expected-error @below {{no type found for closure type '!zado.closure<@f, "gone" trivial>'}}
module {
zado.generator @plain(%x: i32) {
  zado.return
}
zado.generator @f(%g: !zado.pointer<!zado.closure<@f, "gone" trivial>>) {
  zado.return
}
}
