/* Stands in for the compiler runtime library in the link step's tests. */
int zelk_test_compiler_rt_marker(void) { return 0; }
