# The lines integer-text.zelk prints: for each integer type, its least
# value, one above it, -10, -9, -1, 0, 1, 9, 10 where they fit, the
# greatest power of ten, one below it and their negations, one below the
# greatest value and the greatest, first through print and then through
# String; then vectors, and text made while the program compiles.
def edges(bits, signed):
    low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
    middle = [v for v in (-10, -9, -1, 0, 1, 9, 10) if low < v < high - 1 or v in (0, 1)]
    ten = 10
    while ten * 10 <= high:
        ten *= 10
    tens = [ten - 1, ten] + ([-ten, 1 - ten] if signed else [])
    seen = []
    for v in [low, low + 1] + middle + tens + [high - 1, high]:
        if v not in seen:
            seen.append(v)
    return seen


TYPES = [("Int", 64, True), ("UInt", 64, False)] + [
    (("Int" if signed else "UInt") + str(bits), bits, signed)
    for bits in (8, 16, 32, 64, 128, 256) for signed in (True, False)]

for name, bits, signed in TYPES:
    line = " ".join(str(v) for v in edges(bits, signed))
    print(line)
    print(line)
print("[-128, 127, 0, -1] [0, 115792089237316195423570985008687907853269984665640564039457584007913129639935]")
print("[True, False] [-170141183460469231731687303715884105728, 1] [18446744073709551615, 0]")
print("-170141183460469231731687303715884105728 200 -9223372036854775808 18446744073709551615")
print("-57896044618658097711785492504343953926634992332820282019728792003956564819968 -32768 [-2147483648, 7]")
