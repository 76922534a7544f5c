// A lit function that reads a variable before anything was stored to it.
module {
  lit.fn @uninit() {
    %x = lit.var.decl "x" var : !lit.ref<i32, mut o>
    %v = lit.ref.load %x : !lit.ref<i32, mut o>
    lit.ownership.use %x : !lit.ref<i32, mut o>
    zado.return
  }
}
