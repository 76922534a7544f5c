#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Prints x as print() of a Float64 does for a value between 1e-4 and 1e16
   that is not a whole number: the shortest digits that read back as x. */
static void print_shortest(double x) {
  char text[32];
  for (int precision = 1; precision <= 17; ++precision) {
    snprintf(text, sizeof text, "%.*g", precision, x);
    if (strtod(text, NULL) == x)
      break;
  }
  puts(text);
}

/* The same power method as spectral.zelk, over arrays of double. */
static double a_entry(int64_t i, int64_t j) {
  return 1.0 / (double)((i + j) * (i + j + 1) / 2 + i + 1);
}

static void times(const double *v, double *out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int64_t j = 0; j < n; ++j)
      s += a_entry(i, j) * v[j];
    out[i] = s;
  }
}

static void times_transposed(const double *v, double *out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int64_t j = 0; j < n; ++j)
      s += a_entry(j, i) * v[j];
    out[i] = s;
  }
}

static void times_ata(const double *v, double *tmp, double *out, int64_t n) {
  times(v, tmp, n);
  times_transposed(tmp, out, n);
}

int main(void) {
  int64_t n = 2000;
  double *u = malloc(n * sizeof(double));
  double *v = malloc(n * sizeof(double));
  double *tmp = malloc(n * sizeof(double));
  for (int64_t i = 0; i < n; ++i) {
    u[i] = 1.0;
    v[i] = 0.0;
    tmp[i] = 0.0;
  }
  for (int k = 0; k < 10; ++k) {
    times_ata(u, tmp, v, n);
    times_ata(v, tmp, u, n);
  }
  double vbv = 0.0, vv = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    vbv += u[i] * v[i];
    vv += v[i] * v[i];
  }
  /* The square of the norm. */
  print_shortest(vbv / vv);
  free(u);
  free(v);
  free(tmp);
  return 0;
}
