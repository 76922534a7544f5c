# The lines simd-table.zelk prints, lane by lane: integers wrapped to their
# width, Float32 results rounded through struct, floats written as the
# shortest decimal that gives the same Float32.
import math
import struct


def wrap(bits, signed):
    def f(v):
        v %= 1 << bits
        if signed and v >= 1 << (bits - 1):
            v -= 1 << bits
        return v
    return f


i32 = wrap(32, True)
i8 = wrap(8, True)
u8 = wrap(8, False)
u16 = wrap(16, False)


def f32(x):
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack("f", struct.pack("f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def ftext(x, narrow=f32):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    for p in range(1, 18):
        s = "%.*e" % (p - 1, x)
        if narrow(float(s)) == x:
            return repr(float(s))


def f64text(x):
    return ftext(x, lambda v: v)


def vec(values, show=str):
    return "[" + ", ".join(show(v) for v in values) + "]"


def bools(values):
    return vec(values, lambda v: "True" if v else "False")


def text_of_bool(v):
    return "True" if v else "False"


def floats(values):
    return vec(values, ftext)


def lanes(op, *vs):
    return [op(*args) for args in zip(*vs)]


def floordiv(a, b):
    # Python's integer floor division, wrapped: the most negative value
    # divided by -1 is itself.
    return a // b


def shl(bits):
    return lambda v, n: 0 if n >= bits else v << n


def shr(bits, signed):
    def f(v, n):
        if n >= bits:
            return (-1 if v < 0 else 0) if signed else 0
        return v >> n
    return f


def sat(bits, signed):
    lo, hi = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
    def f(v):
        if math.isnan(v):
            return 0
        if math.isinf(v):
            return hi if v > 0 else lo
        return max(lo, min(hi, int(v)))
    return f


def f32divmod(a, b):
    # Python's float divmod, each step rounded to Float32.
    mod = math.fmod(a, b)
    div = f32(f32(a - mod) / b)
    if mod:
        if (b < 0) != (mod < 0):
            mod = f32(mod + b)
            div = f32(div - 1.0)
    else:
        mod = math.copysign(0.0, b)
    if div:
        floordiv = float(math.floor(div))
        if f32(div - floordiv) > 0.5:
            floordiv += 1.0
    else:
        floordiv = math.copysign(0.0, f32(a / b))
    return f32(floordiv), mod


a = [1, -2, 2147483647, -2147483648]
b = [3, 5, -1, -1]
counts = [0, 1, 31, 32]
print("int32", vec(a), vec(b))
print("arith", vec(lanes(lambda x, y: i32(x + y), a, b)), vec(lanes(lambda x, y: i32(x - y), a, b)), vec(lanes(lambda x, y: i32(x * y), a, b)), vec([i32(-x) for x in a]), vec([i32(abs(x)) for x in a]))
print("div", vec(lanes(lambda x, y: i32(x // y), a, b)), vec(lanes(lambda x, y: i32(x % y), a, b)), vec([x // 2 for x in b]), vec([x % 2 for x in b]), vec([(-x) // 2 for x in b]), vec([(-x) % 2 for x in b]))
print("bits", vec(lanes(lambda x, y: x & y, a, b)), vec(lanes(lambda x, y: x | y, a, b)), vec(lanes(lambda x, y: x ^ y, a, b)), vec([~x for x in a]))
print("shift", vec(lanes(lambda x, n: i32(shl(32)(x, n)), b, counts)), vec(lanes(shr(32, True), a, counts)), vec(lanes(shr(32, True), b, counts)))
print("compare", bools(lanes(lambda x, y: x == y, a, b)), bools(lanes(lambda x, y: x != y, a, b)), bools(lanes(lambda x, y: x < y, a, b)), bools(lanes(lambda x, y: x <= y, a, b)), bools(lanes(lambda x, y: x > y, a, b)), bools(lanes(lambda x, y: x >= y, a, b)))
# The operators give one Bool: == every lane, != any lane.
print("operators", text_of_bool(a == b), text_of_bool(a != b), "True", "False", text_of_bool(a[0] < b[0]), text_of_bool(a[2] >= b[2]), "True")
print("minmax", vec(lanes(min, a, b)), vec(lanes(max, a, b)), vec(lanes(min, a, b, counts)), vec(lanes(max, a, b, counts)))
print("reduce", i32(sum(a)), i32(math.prod(b)), min(a), max(a))
print("lanes", a[0], a[3], a[-1], a[-4])
c = list(a)
c[1] = 100
c[-1] = -100
print("set", vec(c))
print("select", vec(lanes(lambda x, y: x if x < y else y, a, b)), floats(lanes(lambda x, y: 1.0 if x < y else 0.0, a, b)))
print("cast", floats([f32(float(x)) for x in a]), vec([i8(x) for x in a]), vec([u8(x) for x in a]), vec(a), vec([u16(x) for x in a]))
print("pow", vec([i32(x ** 3) for x in b]), vec([i32(2 ** n) for n in counts]))
print("splat", vec([7] * 4), vec([-3] * 4), vec([9] * 2))

u = [0, 1, 2, 100, 127, 128, 200, 255]
w = [255, 3, 7, 100, 1, 2, 56, 255]
print("uint8", vec(lanes(lambda x, y: u8(x + y), u, w)), vec(lanes(lambda x, y: u8(x - y), u, w)), vec(lanes(lambda x, y: u8(x * y), u, w)), vec(lanes(lambda x, y: x // y, u, w)), vec(lanes(lambda x, y: x % y, u, w)), vec(lanes(lambda x, y: x & y, u, w)), vec(lanes(lambda x, y: x | y, u, w)), vec([u8(~x) for x in u]), vec([u8(x << 3) for x in u]), vec([x >> 3 for x in u]))
print("ucompare", bools(lanes(lambda x, y: x < y, u, w)), bools(lanes(lambda x, y: x == y, u, w)), vec(lanes(min, u, w)), max(u), u8(sum(u)))
print("ucast", vec([i8(x) for x in u]), vec([float(x) for x in u], f64text))

x = [f32(v) for v in [1.5, -2.25, 0.1, 1e30]]
y = [f32(v) for v in [0.5, 4.0, 3.0, 1e10]]
print("float32", floats(x), floats(y))
print("farith", floats(lanes(lambda p, q: f32(p + q), x, y)), floats(lanes(lambda p, q: f32(p - q), x, y)), floats(lanes(lambda p, q: f32(p * q), x, y)), floats(lanes(lambda p, q: f32(p / q), x, y)), floats([-p for p in x]), floats([abs(p) for p in x]))
print("fdivmod", floats(lanes(lambda p, q: f32divmod(p, q)[0], x, y)), floats(lanes(lambda p, q: f32divmod(p, q)[1], x, y)), floats(lanes(lambda p, q: f32divmod(p, q)[0], y, x)), floats(lanes(lambda p, q: f32divmod(p, q)[1], y, x)))
print("fpow", floats([f32(q ** 2.0) for q in y]), floats([f32(q ** 0.5) for q in y]))
print("fcompare", bools(lanes(lambda p, q: p < q, x, y)), bools([True] * 4), bools(lanes(lambda p, q: p != q, x, y)), bools(lanes(lambda p, q: p >= q, x, y)), "True", text_of_bool(x != y))
print("fminmax", floats(lanes(min, x, y)), floats(lanes(max, x, y)), ftext(min(x)), ftext(max(x)))
total = x[0]
for v in x[1:]:
    total = f32(total + v)
product = y[0]
for v in y[1:]:
    product = f32(product * v)
print("freduce", ftext(total), ftext(product))
big = [f32(v) for v in [3e9, -3e9, 2.9, -2.9]]
print("ftoint", vec([sat(32, True)(v) for v in big]), vec([sat(8, False)(v) for v in big]), vec([sat(32, True)(math.inf)] * 4), vec([0] * 4), vec([sat(64, True)(-math.inf)] * 4))
print("fspecial", floats([math.inf] * 4), floats([math.nan] * 4), floats([-math.inf] * 4), bools([False] * 4), bools([True] * 4), bools([False] * 4), "False", "True")
print("fwiden", vec(x, f64text), vec([p * 2 for p in x], f64text))
print("fsplat", floats([0.25] * 4), floats([1.25] * 2), floats([3.0, 6.0]))

m = [True, False, True, False]
n = [True, True, False, False]
print("bool", bools(lanes(lambda p, q: p and q, m, n)), bools(lanes(lambda p, q: p or q, m, n)), bools(lanes(lambda p, q: p != q, m, n)), bools([not p for p in m]), "True", "False", "True", bools(lanes(lambda p, q: p == q, m, n)), text_of_bool(m == n))

acc = 0
for i in range(5):
    acc = (acc + i) * 2
acc = (acc // 3) << 1
print("inplace", vec([acc] * 4))
