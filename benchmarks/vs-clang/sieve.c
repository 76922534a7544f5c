/*
 * Counts the primes up to 50 million with a sieve of Eratosthenes.
 */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int64_t count_primes(int64_t limit) {
  bool *composite = calloc((size_t)limit + 1, sizeof(bool));
  int64_t count = 0;
  for (int64_t i = 2; i <= limit; ++i) {
    if (!composite[i]) {
      ++count;
      /* Smaller multiples of i have a smaller prime factor and are already marked: 7 starts at 49. */
      for (int64_t j = i * i; j <= limit; j += i)
        composite[j] = true;
    }
  }
  free(composite);
  return count;
}

int main(void) {
  printf("%lld\n", (long long)count_primes(50000000));
  return 0;
}
