// The C side of c-abi-callees.mlir: C code calls functions of a lowered
// module with struct arguments and results of each C ABI class.
#include <stdio.h>

struct S3 { char a, b, c; };
struct D2 { double a, b; };
struct L2 { long a, b; };
struct Big { long a, b, c; };

struct S3 make_s3(char x);
struct D2 scale_d2(struct D2 s, double k);
struct Big add_big(struct Big b, long *extra);
long after_five(long a, long b, long c, long d, long e, struct L2 s, long last);

int main(void) {
  struct S3 s = make_s3(4);
  printf("s3 %d %d %d\n", s.a, s.b, s.c);
  struct D2 d = scale_d2((struct D2){1.5, -2.0}, 3.0);
  printf("d2 %.2f %.2f\n", d.a, d.b);
  long extra = 5;
  struct Big b = add_big((struct Big){10, 20, 30}, &extra);
  printf("big %ld %ld %ld\n", b.a, b.b, b.c);
  printf("five %ld\n", after_five(1, 2, 3, 4, 5, (struct L2){100, 1000}, 10000));
  return 0;
}
