/*
 * Multiplies two generated 800 by 800 matrices stored row by row and prints a weighted checksum of
 * the product.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  int64_t n = 800;
  int64_t *a = malloc(sizeof(int64_t) * n * n);
  int64_t *b = malloc(sizeof(int64_t) * n * n);
  int64_t *c = malloc(sizeof(int64_t) * n * n);
  for (int64_t i = 0; i < n * n; ++i) {
    a[i] = (i * 7 + 3) % 101;
    b[i] = (i * 13 + 5) % 97;
    c[i] = 0;
  }
  for (int64_t i = 0; i < n; ++i)
    for (int64_t k = 0; k < n; ++k) {
      /* The i, k, j order walks b and c along rows, so the inner loop touches consecutive memory. */
      int64_t aik = a[i * n + k];
      for (int64_t j = 0; j < n; ++j)
        c[i * n + j] += aik * b[k * n + j];
    }
  int64_t total = 0;
  for (int64_t i = 0; i < n * n; ++i)
    total = (total + c[i] * (i % 11 + 1)) % 1000000007;
  printf("%lld\n", (long long)total);
  free(a);
  free(b);
  free(c);
  return 0;
}
