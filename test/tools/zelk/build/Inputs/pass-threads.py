"""Writes passes.zelk into the folder it is given: parametric structs
interleaved with generic functions that construct them, assert on their
parameters and take functions as compile-time values, beside functions
nothing calls, and functions with a closure, a nested function and an
elif chain in their bodies."""

import os
import sys

COUNT = 12
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
parts = [
    "def apply[f: def (Int) -> Int](x: Int) -> Int:\n"
    "    return f(x)\n\n\n"
]
calls = []
for i in range(COUNT):
    if i % 3 == 0:
        parts.append(
            f"struct Cell{i}[n: Int](Copyable, ImplicitlyDeletable):\n"
            f"    var value: Int\n\n"
            f"    def __init__(out self, value: Int):\n"
            f"        self.value = value * Self.n + {i}\n\n"
            f"    def get(self) -> Int:\n"
            f"        return self.value + Self.n\n\n\n"
        )
    parts.append(
        f"def scaled{i}[n: Int](x: Int) -> Int:\n"
        f'    comptime assert n < 100, "n must be below 100"\n'
        f"    return Cell{i - i % 3}[n](x).get() + {i * 3}\n\n\n"
        f"def unused{i}(x: Int) -> Int:\n"
        f"    return x * {i + 13}\n\n\n"
        f"def twice{i}(x: Int) -> Int:\n"
        f"    return x * 2 + {i}\n\n\n"
        f"def f{i}(x: Int) -> Int:\n"
        f"    var k = {i}\n"
        f"    def near(y: Int) {{k}} -> Int:\n"
        f"        return k + y\n"
        f"    def step(y: Int) -> Int:\n"
        f"        return y + 1\n"
        f"    var r: Int\n"
        f"    if x < {i // 2}:\n"
        f"        r = step(1)\n"
        f"    elif x < {i}:\n"
        f"        r = near(2)\n"
        f"    else:\n"
        f"        r = near(step(3))\n"
        f"    return scaled{i}[{i * 7 % COUNT}](x) + apply[twice{i}](x) + r\n\n\n"
    )
    calls.append(f"    t = (t + f{i}({i})) % 1000003\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "passes.zelk"), "w") as f:
    f.write("".join(parts))

