"""Writes programs whose elaboration makes many instances into the folder it
is given.

instances.zelk renames an exported function that plain functions and the
instances of a generic function call, and instantiates the generic function
with many values in an order unlike theirs; failures.zelk instantiates a
function whose compile-time assertion fails for most of the values used.
"""

import os
import sys

COUNT = 24
out = sys.argv[1]
os.makedirs(out, exist_ok=True)

parts = [
    '@export("zelk_shared")\n'
    "@no_inline\n"
    'def shared(x: Int) abi("C") -> Int:\n'
    "    return x + 1\n\n\n"
    "@no_inline\n"
    "def scaled[n: Int](x: Int) -> Int:\n"
    "    return shared(x) * n + n\n\n\n"
]
calls = []
for i in range(COUNT):
    parts.append(
        f"def f{i}(x: Int) -> Int:\n"
        f"    return scaled[{i * 7 % COUNT}](x) + scaled[{i % 5}](x) + shared(x)\n\n\n"
    )
    calls.append(f"    t = (t + f{i}({i})) % 1000003\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "instances.zelk"), "w") as f:
    f.write("".join(parts))

parts = [
    "def checked[n: Int](x: Int) -> Int:\n"
    '    comptime assert n < 3, "n must be below 3"\n'
    "    return x + n\n\n\n"
]
calls = []
for i in range(8):
    parts.append(f"def g{i}(x: Int) -> Int:\n    return checked[{7 - i}](x)\n\n\n")
    calls.append(f"    t += g{i}({i})\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "failures.zelk"), "w") as f:
    f.write("".join(parts))
