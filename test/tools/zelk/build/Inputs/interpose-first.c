#include <stdio.h>

/* Defined by the library too: the library's own call to it stays its own. */
long zl_e0(long x) { (void)x; return 1000000; }
long zl_e1(long x);

int main(void) {
  printf("%ld\n", zl_e1(5));
  return 0;
}
