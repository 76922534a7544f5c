// Declarations become flat zado generators and struct generators under
// their mangled names; origin parameters leave the generators and every
// binding of them.
// RUN: zado-opt --lower-lit --split-input-file --verify-diagnostics %s | FileCheck %s
// RUN: zado-opt --lower-lit=debug-info-language=C --split-input-file --verify-diagnostics %s | FileCheck %s

// A top-level function keeps its name and place. Markers and imports go,
// calls of symbols become zado calls, and only attributes of a dialect
// travel with the function.
// CHECK-LABEL: zado.generator @top(%arg0: i32) -> i32
// CHECK-SAME:    zelk.note = 1 : i32
// CHECK-NOT:     plain
// CHECK-NEXT:    %[[R:.*]] = zado.call @callee(%arg0)
// CHECK-NEXT:    zado.return %[[R]] : i32
// CHECK-NEXT:  }
// CHECK-NEXT:  zado.generator @next
lit.fn @top(%v: i32) -> i32 attributes {zelk.note = 1 : i32, plain = 2 : i32} {
  lit.ownership.use %v : i32
  lit.unresolved_import @d as @h
  %r = lit.call @callee(%v) : !zado.generator<!lit.generator<("x": i32) -> i32>>
  zado.return %r : i32
}
lit.fn @next() {
  zado.return
}

// -----

// Declarations of a package's file module move before the package under
// qualified names; methods get the struct's parameters in front of theirs;
// a trait requirement without a body makes no generator, a default method
// does; the package is gone.
// CHECK-LABEL: module
// CHECK-NEXT:  zado.generator @"pkg::m::S::get"<T: type>(%arg0: i32) -> i32
// CHECK:       zado.struct.generator @"pkg::m::S"<T: type> : struct_inst<"pkg::m::S"[T]<:type T>(x: i32)> = type
// CHECK-NEXT:  zado.generator @"pkg::m::free"()
// CHECK:       zado.generator @"pkg::m::Tr::dflt"<_Self: type>()
// CHECK-NOT:   req
// CHECK:       "test.after"
// CHECK-NOT:   lit.
lit.package @pkg {
  lit.file_module @m {
    lit.struct.decl @S<T: type> register_passable {
      lit.struct.field x : i32
      lit.alias.decl x: i32 = <4>
      lit.fn @get(%v: i32) -> i32 {
        zado.return %v : i32
      }
    }
    lit.fn @free() {
      zado.return
    }
    lit.trait.decl @Tr<_Self: type> {
      lit.fn @req() {
        zado.unreachable
      }
      lit.fn @dflt() {
        zado.return
      }
    }
  }
}
"test.after"() : () -> ()

// -----

// Origin parameters leave the methods and their bindings (the struct keeps
// its own for the conversion of its types); a binding whose length does not
// match is left alone, and origin values become the empty struct.
// CHECK-LABEL: module
// CHECK-NEXT:  zado.generator @"R::m"<T: type, n>(%arg0: i32)
// CHECK:       zado.struct.generator @R<T: type, o: struct<()>> : struct_inst<"R"[T, o]
// CHECK:       "test.hold"() {c = #zado.symbol.constant<@"R::m"<i32, 3>> : {{.*}}, d = #zado.symbol.constant<@"R::m"<i32, 3>> : {{.*}}, e = #zado.struct<> : !zado.struct<()>}
lit.struct.decl @R<T: type, o: !lit.origin<true>> {
  lit.struct.field x : i32
  lit.fn @m<n: index>[mut a](%v: i32) {
    zado.return
  }
}
lit.fn @user() {
  "test.hold"() {c = #zado.symbol.constant<@"R::m"<i32, :!lit.origin<true> #lit.any.origin, 3>> : !zado.generator<!lit.generator<(i32) -> ()>>, d = #zado.symbol.constant<@"R::m"<i32, 3>> : !zado.generator<!lit.generator<(i32) -> ()>>, e = #lit.static.origin : !lit.origin<false>} : () -> ()
  zado.return
}

// -----

// A struct of origins only is erased with the parameters of its type; a
// struct that contains itself is not one, and asking does not recurse
// forever, but it has no layout: the pass refuses it at its declaration.
// expected-error @+1 {{struct has recursive reference to itself}}
lit.struct.decl @Self {
  lit.struct.field s : !lit.struct<@Self>
}
lit.struct.decl @Origins {
  lit.struct.field o : !lit.origin<true>
}
lit.fn @g<a: !lit.struct<@Self>, b: !lit.struct<@Origins>>() {
  zado.return
}

// -----

// Two structs that hold each other are reported once, at the first met
// again; a pointer field breaks a cycle.
// CHECK-LABEL: zado.struct.generator @P
// CHECK-LABEL: zado.generator @h<b: struct<(pointer<none>) memoryOnly>>()
lit.struct.decl @P {
  lit.struct.field next : !zado.pointer<!lit.struct<@P>>
}
lit.fn @h<a: !lit.struct<@Origins>, b: !lit.struct<@P>>() {
  zado.return
}
lit.struct.decl @Origins {
  lit.struct.field o : !lit.origin<true>
  lit.struct.field s : !lit.origin.set
}

// -----

// expected-error @+1 {{struct has recursive reference to itself}}
lit.struct.decl @A {
  lit.struct.field b : !lit.struct<@B>
}
lit.struct.decl @B {
  lit.struct.field a : !lit.ref<!lit.struct<@A>, mut *[0,0]>
}

// -----

// An extension hands its methods and conformances to its struct.
// CHECK-LABEL: zado.struct.generator @S
// CHECK-NEXT:    zado.conformance @own
// CHECK-NEXT:    } attributes {immediateParents = #V<symbols[]>}{{$}}
// CHECK-NEXT:    zado.conformance @extra
// CHECK-NEXT:    } attributes {immediateParents = #V<symbols[]>}{{$}}
// CHECK-NEXT:  }{{$}}
// CHECK-NEXT:  zado.generator @"ext::f"()
// CHECK-NOT:   lit.extension.decl
lit.struct.decl @S memory_only {
  lit.struct.field x : i32
  zado.conformance @own {}
}
lit.extension.decl @ext attributes {targetStructName = "S", targetStruct = @S} {
  lit.fn @f() {
    zado.return
  }
  zado.conformance @extra {}
}

// -----

// expected-error @+1 {{cannot find extension target struct}}
lit.extension.decl @ext attributes {targetStructName = "Missing", targetStruct = @Missing} {
}

// -----

lit.struct.decl @S memory_only {
  lit.struct.field x : i32
  // expected-error @+1 {{unsupported op in lit lowering}}
  "test.member"() : () -> ()
}

// -----

// Two declarations that mangle alike are an error, never a silent rename
// that sends references to the wrong one.
lit.file_module @m {
  // expected-error @+1 {{mangled name 'm::f' collides with another declaration}}
  lit.fn @f() {
    zado.return
  }
}
// expected-note @+1 {{the other declaration is here}}
lit.fn @"m::f"() {
  zado.return
}

// -----

lit.fn @f() {
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  zado.return
}

// -----

// Each equality is reported once, in the first function that holds it,
// however the functions are shared among threads.
lit.fn @eq1() {
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  zado.return
}
lit.fn @eq2() {
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  zado.return
}
lit.fn @eq3() {
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"b"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  zado.return
}
lit.fn @eq4() {
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"b"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  zado.return
}

// -----

// An operation reports the equalities that no earlier operation held,
// whichever of its attributes holds them and however deep.
lit.fn @eqs() {
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {v = #lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {x = [#lit.origin.eq<#zado.param.decl.ref<"a"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>, #lit.origin.eq<#zado.param.decl.ref<"b"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>], y = #lit.origin.eq<#zado.param.decl.ref<"b"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>} : () -> ()
  // expected-error @+1 {{origin equality may only be tested in 'where' clauses}}
  "test.hold"() {a = #lit.origin.eq<#zado.param.decl.ref<"b"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>, b = [#lit.origin.eq<#zado.param.decl.ref<"c"> : !lit.origin<false>, #lit.static.origin : !lit.origin<false>>]} : () -> ()
  zado.return
}

// -----

// Generator types and values lose their origin parameters; one left with
// none is what it generates.
// CHECK-LABEL: zado.generator @gens
// CHECK-NEXT:  "test.hold"() {a = !zado.generator<<index>index>, b = index, c = !zado.generator<<index>index>}
// CHECK-NEXT:  "test.hold"() {a = #zado.gen<*(0,0)> : !zado.generator<<index>index>, b = 5 : index, c = #zado.gen<*(0,0)> : !zado.generator<<index>index>}
lit.fn @gens() {
  "test.hold"() {a = !zado.generator<<!lit.origin<true>, index> index>, b = !zado.generator<<!lit.origin<true>> index>, c = !zado.generator<<index> index>} : () -> ()
  "test.hold"() {a = #zado.gen<*(0,1)> : !zado.generator<<!lit.origin<true>, index> index>, b = #zado.gen<5> : !zado.generator<<!lit.origin<true>> index>, c = #zado.gen<*(0,0)> : !zado.generator<<index> index>} : () -> ()
  zado.return
}
