"test.hold"() {x.index = #V.primitives_array<index: 1>} : () -> ()
