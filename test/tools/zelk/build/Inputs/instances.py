"""Writes programs whose elaboration makes many instances into the folder it
is given.

instances.zelk renames an exported function that plain functions and the
instances of a generic function call, and instantiates the generic function
with many values in an order unlike theirs; failures.zelk instantiates a
function whose compile-time assertion fails for most of the values used;
comptime.zelk has instances of several generic functions compute their
constants by calling plain functions at compile time; structs.zelk has many
functions make instances of a generic struct, each function and each
struct instance first asked for by another function's task.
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

parts = [
    "def tri(n: Int) -> Int:\n"
    "    var t = 0\n"
    "    for i in range(n):\n"
    "        t += i\n"
    "    return t\n\n\n"
]
calls = []
for k in range(6):
    parts.append(f"def h{k}(x: Int) -> Int:\n    return x * {k + 2} + tri(x)\n\n\n")
    parts.append(
        f"def g{k}[n: Int](x: Int) -> Int:\n"
        f"    comptime c = h{k}(n) + tri(n + {k})\n"
        "    return x + c\n\n\n"
    )
    for n in range(4):
        calls.append(f"    t += g{k}[{n + k}]({n})\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "comptime.zelk"), "w") as f:
    f.write("".join(parts))

parts = [
    "@fieldwise_init\n"
    "struct Cell[n: Int](ImplicitlyCopyable):\n"
    "    var v: Int\n\n"
    "    def get(self) -> Int:\n"
    "        return self.v * Self.n + Self.n\n\n\n"
]
calls = []
for i in range(16):
    parts.append(
        f"def s{i}(x: Int) -> Int:\n"
        f"    var c = Cell[{i * 5 % 16}](x)\n"
        f"    return c.get() + Cell[{i % 3}](x + 1).get()\n\n\n"
    )
    calls.append(f"    t = (t + s{i}({i})) % 1000003\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "structs.zelk"), "w") as f:
    f.write("".join(parts))
