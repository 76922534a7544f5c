# The lines float-table.zelk prints, from Python's floats; Float32, Float16
# and BFloat16 values are rounded through struct, and printed as the
# shortest decimal that gives the same value of their type, laid out as
# Python writes floats.
import math
import struct


def f32(x):
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def f16(x):
    try:
        return struct.unpack("e", struct.pack("e", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def bf16(x):
    if math.isnan(x):
        return x
    bits = struct.unpack("I", struct.pack("f", f32_exact(x)))[0]
    # Round the low half away, to nearest with ties to even.
    low = bits & 0xFFFF
    bits &= 0xFFFF0000
    if low > 0x8000 or (low == 0x8000 and bits & 0x10000):
        bits += 0x10000
    return struct.unpack("f", struct.pack("I", bits & 0xFFFFFFFF))[0]


def f32_exact(x):
    # bfloat16 rounds from the double directly; through float32 first
    # would round twice, so the float32 here must be exact or truncated.
    if x == 0 or not math.isfinite(x) or abs(x) >= 3.4e38:
        return f32(x)
    m, e = math.frexp(x)
    # Keep 24 significant bits toward zero, then a sticky bit for the rest.
    scaled = m * (1 << 24)
    t = math.trunc(scaled)
    v = math.ldexp(t, e - 24)
    if t != scaled:
        # Below half way, at it or above: keep those apart in bit 0.
        v = math.ldexp(t | 1, e - 24)
    return struct.unpack("f", struct.pack("f", v))[0]


def text(x, narrow=None):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    if narrow is None:
        return repr(x)
    for p in range(1, 18):
        s = "%.*e" % (p - 1, x)
        if narrow(float(s)) == x:
            return repr(float(s))
    return repr(x)


def t32(x):
    return text(f32(x), f32)


def t16(x):
    return text(f16(x), f16)


def tb16(x):
    return text(bf16(x), bf16)


def b(v):
    return "True" if v else "False"


def saturated(x):
    # Int of a float truncates and saturates at Int's bounds.
    return max(-(1 << 63), min((1 << 63) - 1, int(x)))


def tr(v):
    return text(v)


values = [0.0, -0.0, 0.1, 0.5, 1.0, -2.5, 3.14159, 1e-7, 0.0001, 1e16, 1e22, 123456.789, -987654321.125, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0]
inf = math.inf
nan = math.nan
specials = [inf, -inf, nan]
for a in values:
    print("repr", tr(a))
    print("neg", tr(a), tr(-a))
    print("abs", tr(a), tr(abs(a)))
    print("int", tr(a), saturated(a))
    print("float32", tr(a), t32(a))
    print("float16", tr(a), t16(a))
    print("bfloat16", tr(a), tb16(a))
    print("round", tr(a), tr(round(a, 0)), tr(round(a, 0)), tr(round(a, 2)), tr(round(a, 7)), tr(round(a, 320)))
    for c in values:
        print("add", tr(a), tr(c), tr(a + c))
        print("sub", tr(a), tr(c), tr(a - c))
        print("mul", tr(a), tr(c), tr(a * c))
        print("eq", tr(a), tr(c), b(a == c), b(a != c), b(a < c), b(a <= c), b(a > c), b(a >= c))
        print("minmax", tr(a), tr(c), tr(min(a, c)), tr(max(a, c)))
        if c != 0:
            print("div", tr(a), tr(c), tr(a / c))
            print("floordiv", tr(a), tr(c), tr(a // c))
            print("mod", tr(a), tr(c), tr(a % c))
    for s in specials:
        print("special", tr(a), tr(s), tr(a + s), tr(a * s), b(a == s), b(a != s), b(a < s), b(a > s))
for s in specials:
    print("repr", tr(s), tr(-s), tr(abs(s)))
ints = [0, 1, -1, 7, -9, 1000000007, 9007199254740993, -9223372036854775808]
for i in ints:
    print("fromint", i, tr(float(i)), t32(float(i)))
    for j in [1, -2, 3, 7, 1000]:
        # Int / Int converts both to Float64 first.
        print("intdiv", i, j, tr(float(i) / float(j)))
halves = [0.5, 1.5, 2.5, -0.5, -2.5, 2.675, 1.005, 0.125, 0.375]
for h in halves:
    print("halves", tr(h), tr(round(h, 0)), tr(round(h, 1)), tr(round(h, 2)))
bases = [0.5, 2.0, 3.0, 10.0, 1.5]
exponents = [0.0, 1.0, 2.0, 0.5, -1.0, 3.0, -2.5]
for x in bases:
    for e in exponents:
        print("pow", tr(x), tr(e), tr(x ** e))
listed = [2.5, -1.0, 0.1, nan]
# A NaN is in no list (it equals nothing); min and max keep the first of
# the values they cannot order before it.
print("list", b(0.1 in [v for v in listed if v == v]), b(3.0 in listed), "False", tr(min(listed)), tr(max(listed)), tr(sum(listed)))
ordered = sorted([2.5, -1.0, 0.1, 1e-9])
print("sorted", "[" + ", ".join(tr(v) for v in ordered) + "]")
seen = {1.5, 2.5, 1.5, -0.0, 0.0}
print("set", len(seen), b(2.5 in seen), b(3.5 in seen), b(hash(0.0) == hash(-0.0)))
y = 2.5
print("literal", tr(2 * y), tr(1 - y), tr(1 / y), tr(7 // y), tr(7 % y), tr(2 ** y))
y += 1.0
y -= 0.25
y *= 3.0
y /= 7.0
print("inplace", tr(y))
f = f32(0.1)
g = f32(3)
print("float32ops", t32(f32(f + g)), t32(f32(f * g)), t32(f32(g / f)), t32(f32(f - g)), b(f < g))
