# Integer literals at the edges of every integer type's range.
#   literal-range.py program   a program that converts each edge value (and
#                              a few literals to floating-point and boolean
#                              types, which round or test instead)
#   literal-range.py expected  what that program prints
#   literal-range.py refused   a program whose every line converts a literal
#                              one past an edge, in the ways programs write
#                              one (a typed variable, a constructor, an
#                              argument, a return value, a default, a list
#                              element, a SIMD lane, a compile-time value
#                              or parameter)
#   literal-range.py errors    the error each of its lines gets, at the
#                              literal
import sys

TYPES = [("Int8", 8, True), ("Int16", 16, True), ("Int32", 32, True),
         ("Int64", 64, True), ("Int128", 128, True), ("Int256", 256, True),
         ("UInt8", 8, False), ("UInt16", 16, False), ("UInt32", 32, False),
         ("UInt64", 64, False), ("UInt128", 128, False),
         ("UInt256", 256, False), ("Int", 64, True), ("UInt", 64, False),
         ("Scalar[DType.int]", 64, True), ("Scalar[DType.uint]", 64, False)]


def edges(bits, signed):
    if signed:
        return -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    return 0, (1 << bits) - 1


def range_text(name, bits, signed):
    low, high = edges(bits, signed)
    if bits <= 16:
        return "%d to %d" % (low, high)
    if signed:
        return "-2 ** %d to 2 ** %d - 1" % (bits - 1, bits - 1)
    return "0 to 2 ** %d - 1" % bits


def program():
    print("def main():")
    for index, (name, bits, signed) in enumerate(TYPES):
        low, high = edges(bits, signed)
        print("    var low%d: %s = %d" % (index, name, low))
        print("    var high%d: %s = %d" % (index, name, high))
        print("    print(low%d, high%d)" % (index, index))
    print("    var f: Float64 = %d" % (1 << 70))
    print("    var g: Float32 = %d" % ((1 << 24) + 1))
    print("    var b = SIMD[DType.bool, 2](3)")
    print("    print(f, g, b)")


def expected():
    for name, bits, signed in TYPES:
        print(*edges(bits, signed))
    # 2 ** 24 + 1 rounds to the even 2 ** 24 in 32 bits.
    print(float(1 << 70), float(1 << 24), "[True, True]")


# Each refused statement: a template with {t} for the type, {v} for the
# value (one past the low edge, then one past the high edge, in turn) and
# {i} for what names its variables; the error is at the literal.
FORMS = [
    "    var a{i}: {t} = {v}",
    "    var b{i} = {t}({v})",
    "    take_{i}({v})",
    "    comptime c{i}: {t} = {v}\n    print(c{i})",
    "    var d{i}: List[{t}] = [0, {v}]",
    "    param_{i}[{v}]()",
]


def refused_program():
    """The program's lines and, for each refused literal, its line and
    column and the type it does not fit."""
    lines = []
    cases = []

    def add(text, value, name, bits, signed):
        first = text.split("\n")[0]
        cases.append((len(lines) + 1, first.index(str(value)) + 1, name,
                      bits, signed))
        lines.extend(text.split("\n"))

    for index, (name, bits, signed) in enumerate(TYPES):
        lines.append("def take_%d(x: %s):" % (index, name))
        lines.append("    pass")
        lines.append("")
        lines.append("def param_%d[n: %s]():" % (index, name))
        lines.append("    pass")
        lines.append("")
    lines.append("def returned() -> Int:")
    add("    return %d" % (1 << 63), 1 << 63, "Int", 64, True)
    lines.append("")
    add("def defaulted(x: UInt8 = 256):", 256, "UInt8", 8, False)
    lines.append("    pass")
    lines.append("")
    lines.append("def main():")
    add("    var lanes = SIMD[DType.int16, 4](1, 2, 3, %d)" % (1 << 15),
        1 << 15, "Int16", 16, True)
    for index, (name, bits, signed) in enumerate(TYPES):
        low, high = edges(bits, signed)
        for form_index, form in enumerate(FORMS):
            value = low - 1 if form_index % 2 == 0 else high + 1
            add(form.format(t=name, v=value, i=index), value, name, bits,
                signed)
    return lines, cases


def refused():
    print("\n".join(refused_program()[0]))


def errors():
    for line, column, name, bits, signed in refused_program()[1]:
        print("%d:%d: error: constraint failed: integer literal does not fit "
              "in %s (%s)" % (line, column, name,
                              range_text(name, bits, signed)))


{"program": program, "expected": expected, "refused": refused,
 "errors": errors}[sys.argv[1]]()
