"""Writes a library of many exported C functions into the file it is given,
each odd one calling the one before it: large enough that an executable's
machine code would be generated in pieces on several workers."""

import sys

COUNT = 1500
lines = []
for n in range(COUNT):
    lines += [
        f'@export("zl_e{n}")',
        f'def e{n}(x: Int) abi("C") -> Int:',
        f"    var t = x * {n % 7 + 2} + {n}",
        f"    for i in range({n % 4}):",
        "        t += i",
        f"    return t + e{n - 1}(x)" if n % 2 == 1 else "    return t",
        "",
        "",
    ]
with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines))
