/*
 * Runs a modular recurrence 200 million times and prints the final value.
 */
#include <stdint.h>
#include <stdio.h>

int main(void) {
  int64_t h = 1;
  for (int64_t i = 0; i < 200000000; ++i)
    h = (h * 31 + i) % 1000000007;
  printf("%lld\n", (long long)h);
  return 0;
}
