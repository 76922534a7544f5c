/*
 * Sorts three million generated numbers in place and prints a checksum of every thousandth one.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void quicksort(int64_t *xs, int64_t lo, int64_t hi) {
  if (lo >= hi)
    return;
  int64_t pivot = xs[(lo + hi) / 2];
  int64_t i = lo, j = hi;
  while (i <= j) {
    while (xs[i] < pivot)
      ++i;
    while (xs[j] > pivot)
      --j;
    /* Elements equal to the pivot are swapped too, so both indexes move on and the loop ends. */
    if (i <= j) {
      int64_t t = xs[i];
      xs[i] = xs[j];
      xs[j] = t;
      ++i;
      --j;
    }
  }
  /* Here j < i, and whatever lies between them equals the pivot. */
  quicksort(xs, lo, j);
  quicksort(xs, i, hi);
}

int main(void) {
  int64_t n = 3000000;
  int64_t *xs = malloc(sizeof(int64_t) * n);
  int64_t seed = 12345;
  for (int64_t k = 0; k < n; ++k) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    xs[k] = seed;
  }
  quicksort(xs, 0, n - 1);
  int64_t total = 0;
  for (int64_t i = 0; i < n; i += 1000)
    total = (total + xs[i]) % 1000000007;
  printf("%lld\n", (long long)total);
  free(xs);
  return 0;
}
