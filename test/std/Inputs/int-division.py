# The expected output of int-division.zelk: Python's own floor division and
# modulo, wrapped to 64 bits as Int wraps (only bottom // -1 overflows).
top = 2**63 - 1
bottom = -top - 1


def wrap(n):
    return (n + 2**63) % 2**64 - 2**63


values = [0, 1, 2, 3, 7, 8, -1, -2, -3, -7, -8, top, top - 1, bottom, bottom + 1]
divisors = [1, 2, 3, 7, 8, -1, -2, -3, -7, -8, top, bottom]
for a in values:
    for b in divisors:
        print(a, b, wrap(a // b), a % b)
for a in values:
    print(a, a // 2, a % 2, a // 10, a % 10, a // -10, a % -10, a // 8, a % 8, wrap(a // -1), a % -1)
