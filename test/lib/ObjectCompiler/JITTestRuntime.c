/* A stand-in for the compiler runtime in JIT tests: programs call this to
   show that their external symbols resolve through the runtime library. */
int zelk_test_runtime_add(int a, int b) { return a + b; }
