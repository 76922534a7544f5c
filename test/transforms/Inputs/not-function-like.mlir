// A pass that works on function bodies, scheduled on a module.
// expected-error @+1 {{'hoist-trivial-invariants' must be nested on a function-like operation}}
module {
}
