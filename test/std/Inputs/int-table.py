# The lines int-table.zelk prints, from Python's integers reduced to 64 bits.
M = 1 << 64


def s64(v):
    return (v + (1 << 63)) % M - (1 << 63)


def u64(v):
    return v % M


def shl(a, s):
    return 0 if s >= 64 else s64(a << s)


values = [0, 1, -1, 5, -7, 12, 1 << 62, -(1 << 63), (1 << 63) - 1]
shifts = [0, 1, 3, 62, 63, 64, 100]
for a in values:
    print("invert", a, ~a)
    print("abs", a, s64(abs(a)))
    for b in values:
        print("and", a, b, a & b)
        print("or", a, b, a | b)
        print("xor", a, b, a ^ b)
        print("min", a, b, min(a, b))
        print("max", a, b, max(a, b))
    for s in shifts:
        print("lshift", a, s, shl(a, s))
        print("rshift", a, s, a >> s)
    u = u64(a)
    print("uint", a, u, a)
    print("uinvert", u, u64(~u))
    for b in values:
        v = u64(b)
        print("uand", u, v, u & v)
        print("uor", u, v, u | v)
        print("uxor", u, v, u ^ v)
        print("uadd", u, v, u64(u + v))
        print("usub", u, v, u64(u - v))
        print("umul", u, v, u64(u * v))
        print("umin", u, v, min(u, v))
        if b != 0:
            print("ufloordiv", u, v, u // v)
            print("umod", u, v, u % v)
    for s in shifts:
        print("ulshift", u, s, 0 if s >= 64 else u64(u << s))
        print("urshift", u, s, u >> s)
    print("upow", u, u64(u ** 3))
x = 12
x &= 10
x |= 1
x ^= 3
x <<= 4
x >>= 1
print("inplace", x)
y = 12
y &= 10
y |= 1
y ^= 3
y <<= 4
y >>= 1
y **= 2
print("uinplace", u64(y))
print("variadic", min(5, 3, 8, 3, 9), max(5, 3, 8, 9, 9), min([7]), max([-7]))
print("bool", int(True), int(False), int(True), int(True) + int(True))
xs = [4, -2, 9, 0]
print("list", min(xs), max(xs), sum(xs), sum(xs, 100), sum([]))
print("raised max() of an empty list")
