// RUN: zado-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected only `lit.file_module`, `lit.package`, `lit.unresolved_import`, or `lit.unresolved_wildcard_import` in its body}}
lit.package @p {
  lit.import @i real @i {}
  // expected-note @+1 {{see operation defined here}}
  lit.fn @f() {
    lit.end_fn
  }
}

// -----

// expected-error @+1 {{'lit.file_module' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
"lit.file_module"() <{sym_name = "m"}> ({}) : () -> ()

// -----

lit.file_module @m {
  // expected-note @+1 {{see existing symbol definition here}}
  lit.fn @f() {
    lit.end_fn
  }
  // expected-error @+1 {{redefinition of symbol named 'f'}}
  lit.fn @f() {
    lit.end_fn
  }
}

// -----

// expected-error @+1 {{specified `declNameLoc` without `declName`}}
lit.unresolved_import @m as @n declNameLoc(loc("x.zelk":1:1))

// -----

// expected-error @+1 {{requires attribute 'realModuleName'}}
"lit.import"() ({}) : () -> ()

// -----

// expected-error @+1 {{requires attribute 'importName'}}
"lit.unresolved_import"() : () -> ()

// -----

// expected-error @+1 {{attribute 'declNameLoc' failed to satisfy constraint: }}
lit.unresolved_import @m -> @d as @n {declNameLoc = "here"}

// -----

// expected-error @+1 {{Invalid attribute `declNameLoc` in property conversion: "here"}}
"lit.unresolved_import"() <{moduleName = "m", importName = "n", declName = "d", declNameLoc = "here"}> : () -> ()

// -----

// expected-error @+1 {{attribute 'externLLVMBitcodeModules' failed to satisfy constraint: }}
lit.package @p attributes {externLLVMBitcodeModules = "bits"} {}

// -----

// expected-error @+1 {{Invalid attribute `allowAll` in property conversion: "yes"}}
"lit.import"() <{sym_name = "m", realModuleName = "m", allowAll = "yes"}> ({
^bb0:
}) : () -> ()

// -----

"test.region"() ({
  // expected-error @+1 {{symbol's parent must have the SymbolTable trait}}
  lit.import @m real @m {}
}) : () -> ()

// -----

// expected-error @+1 {{invalid kind of attribute specified}}
lit.unresolved_import @m as @n importNameLoc("x")

// -----

// expected-error @+1 {{expected valid '@'-identifier for symbol name}}
lit.package {}

// -----

// The location clauses come in one order only.
// expected-error @+1 {{custom op 'declNameLoc' is unknown}}
lit.unresolved_import @m -> @d as @n importNameLoc(loc("x.zelk":1:1)) declNameLoc(loc("x.zelk":1:1))
