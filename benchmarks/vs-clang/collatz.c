/*
 * Finds the start below two million with the longest Collatz chain and prints it with that length.
 */
#include <stdint.h>
#include <stdio.h>

static int64_t chain_length(int64_t start) {
  int64_t n = start, steps = 1;
  while (n != 1) {
    if (n % 2 == 0)
      n = n / 2;
    else
      n = 3 * n + 1;
    ++steps;
  }
  return steps;
}

int main(void) {
  int64_t best = 1, best_len = 1;
  for (int64_t i = 1; i < 2000000; ++i) {
    int64_t l = chain_length(i);
    /* The strict comparison keeps the smallest start on a tie. */
    if (l > best_len) {
      best_len = l;
      best = i;
    }
  }
  printf("%lld\n%lld\n", (long long)best, (long long)best_len);
  return 0;
}
