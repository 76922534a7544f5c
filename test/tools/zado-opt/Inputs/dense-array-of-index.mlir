"test.hold"() {v = array<index: 1>} : () -> ()
