#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The same growing string as the Zelk program: appended piece by piece,
   reallocated by doubling. */
int main(void) {
  const char *words[3] = {"alpha", "be", "gam"};
  size_t lengths[3] = {5, 2, 3};
  size_t cap = 16, len = 0;
  char *s = malloc(cap);
  for (int64_t i = 0; i < 10000000; ++i) {
    size_t w = (size_t)(i % 3);
    if (len + lengths[w] > cap) {
      while (len + lengths[w] > cap)
        cap *= 2;
      s = realloc(s, cap);
    }
    memcpy(s + len, words[w], lengths[w]);
    len += lengths[w];
  }
  printf("%zu\n", len);
  free(s);
  return 0;
}
