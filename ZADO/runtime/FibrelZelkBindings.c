/*===- FibrelZelkBindings.c - The task-runtime bindings of programs -------===*
 *
 * Executables and shared libraries that `zelk build` links name this library
 * (and its folder as their run-time search path) by default. The programs
 * this compiler generates call nothing in it yet; it exists so that the
 * default link line finds the library it names.
 *
 *===----------------------------------------------------------------------===*/

/* An ISO C translation unit must declare something. */
__attribute__((visibility("default"))) int ZADO_FibrelZelkBindings_Version(void) {
  return 1;
}
