// RUN: zado-opt %s -split-input-file -verify-diagnostics

lit.fn @f() {
  // expected-error @+1 {{'lit.loop' op region #1 ('elseRegion') failed to verify constraint: region with 1 blocks}}
  "lit.loop"() ({
    lit.loop.break.else
  }, {
  }) : () -> ()
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.loop.yield' op expects parent op 'lit.loop'}}
  lit.loop.yield
}

// -----

lit.fn @f() {
  lit.loop {
    // expected-error @+1 {{'lit.loop.continue' op must be the last operation in the parent block}}
    lit.loop.continue
    lit.break
  } else {
    lit.loop.yield
  }
  lit.end_fn
}

// -----

// A raise outside a try region of a function that does not raise.
lit.fn @f() {
  // expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region of a `lit.try` operation or a throwing function}}
  lit.raise
  lit.end_fn
}

// -----

// The except region of a try is no place to raise to it.
lit.fn @f() {
  lit.try {
    lit.try.yield
  } except {
    // expected-error @+1 {{'lit.raise' op must be nested inside the 'try' region}}
    lit.raise
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

lit.fn @f(%a: !lit.ref<i32, mut o>) {
  // expected-error @+1 {{'lit.try' op operand group starting at #0 requires 0 or 1 element, but found 2}}
  "lit.try"(%a, %a) ({
    lit.try.yield
  }, {
    lit.try.yield
  }, {
    lit.try.yield
  }) : (!lit.ref<i32, mut o>, !lit.ref<i32, mut o>) -> ()
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.try' op unexpected empty block}}
  lit.try {
    lit.try.yield
  } except {
  ^bb0:
  } else {
    lit.try.yield
  }
  lit.end_fn
}

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.try.raise' op requires attribute 'label'}}
  "lit.try.raise"() : () -> ()
}

// -----

lit.fn @f(%v: i32) {
  // expected-error @+1 {{'lit.try' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
  "lit.try"(%v) ({
    lit.try.yield
  }, {
    lit.try.yield
  }, {
    lit.try.yield
  }) : (i32) -> ()
  lit.end_fn
}

// -----

// A yield ends a block of the try itself; nested in a conditional it does
// not, where a raise to the try's label still may.
lit.fn @f(%c: !zado.scalar<bool>) {
  lit.try "l" {
    hlcf.if %c {
      lit.try.raise "l"
    } else {
      hlcf.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.try {
    hlcf.if %c {
      // expected-error @+1 {{'lit.try.yield' op expects parent op 'lit.try'}}
      lit.try.yield
    } else {
      hlcf.yield
    }
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  }
  lit.end_fn
}
