// The C side of c-abi-calls.mlir: makers return structs of each C ABI class,
// takers print what they received.
#include <stdio.h>

struct S3 { char a, b, c; };
struct D2 { double a, b; };
struct M { long a; double b; };
struct F3 { float a, b, c; };
struct F2 { float a, b; };
struct L2 { long a, b; };
struct Big { long a, b, c; };

struct S3 make_s3(void) { return (struct S3){1, 2, 3}; }
struct D2 make_d2(void) { return (struct D2){1.5, 2.5}; }
struct M make_m(void) { return (struct M){-7, 0.25}; }
struct F3 make_f3(void) { return (struct F3){1.0f, 2.0f, 3.0f}; }
struct F2 make_f2(void) { return (struct F2){4.0f, 5.0f}; }
struct L2 make_l2(void) { return (struct L2){11, 12}; }
struct Big make_big(void) { return (struct Big){100, 200, 300}; }

void take_s3(struct S3 s) { printf("s3 %d %d %d\n", s.a, s.b, s.c); }
void take_d2(struct D2 s) { printf("d2 %.2f %.2f\n", s.a, s.b); }
void take_m(struct M s) { printf("m %ld %.2f\n", s.a, s.b); }
void take_f3(struct F3 s) { printf("f3 %.1f %.1f %.1f\n", s.a, s.b, s.c); }
void take_f2(struct F2 s) { printf("f2 %.1f %.1f\n", s.a, s.b); }
void take_big(struct Big s) { printf("big %ld %ld %ld\n", s.a, s.b, s.c); }

// Five integers leave one register: the pair goes on the stack, the last
// integer still takes the sixth register.
void take_after_five(long a, long b, long c, long d, long e, struct L2 s,
                     long last) {
  printf("five %ld %ld %ld %ld %ld pair %ld %ld last %ld\n", a, b, c, d, e,
         s.a, s.b, last);
}

// A result through memory and an argument through memory in one call.
struct Big pass_big(struct D2 d, struct Big b) {
  return (struct Big){b.a + (long)d.a, b.b + (long)d.b, b.c};
}
