"""Writes programs of many small functions into the folder it is given.

functions.zelk holds plain, generic, capturing, optional-returning and
raising functions and struct methods, called from main; lifetimes.zelk
holds functions that each use a value after it was moved, so that one
build reports an error from each of them; small.zelk is a program of a few
functions, of the size a build without a thread count runs on one thread.
"""

import os
import sys

COUNT = 40
out = sys.argv[1]
os.makedirs(out, exist_ok=True)

parts = [
    "trait Weighed:\n"
    "    def weight(self) -> Int:\n"
    "        ...\n\n\n"
    "def heavier[T: Weighed, U: Weighed](a: T, b: U) -> Bool:\n"
    "    return a.weight() > b.weight()\n\n\n"
]
calls = []
for i in range(COUNT):
    parts.append(
        f"def plain{i}(x: Int) -> Int:\n"
        f"    return x * {i % 7 + 2} + {i}\n\n\n"
        f"@fieldwise_init\n"
        f"struct Box{i}(Weighed, Copyable):\n"
        f"    var value: Int\n\n"
        f"    def weight(self) -> Int:\n"
        f"        return self.value + {i}\n\n\n"
        f"def apply{i}[f: def (Int) capturing -> Int](x: Int) -> Int:\n"
        f"    return f(x) + {i}\n\n\n"
        f"def maybe{i}(x: Int) -> Optional[Int]:\n"
        f"    if x % {i % 3 + 2} == 0:\n"
        f"        return None\n"
        f"    return x + {i}\n\n\n"
        f"def checked{i}(x: Int) raises -> Int:\n"
        f"    if x < {-i}:\n"
        f"        raise Error(\"below {-i}\")\n"
        f"    return x - {i}\n\n\n"
        f"def use{i}(n: Int) raises -> Int:\n"
        f"    var offset = n + {i}\n\n"
        f"    @parameter\n"
        f"    def shifted(x: Int) -> Int:\n"
        f"        return x + offset\n\n"
        f"    var total = apply{i}[shifted](plain{i}(n))\n"
        f"    var found = maybe{i}(n)\n"
        f"    if found is not None:\n"
        f"        total += found.value()\n"
        f"    if heavier(Box{i}(n), Box{(i + 1) % COUNT}(n)):\n"
        f"        total += 1\n"
        f"    return total + checked{i}(n)\n\n\n"
    )
    calls.append(f"    t = (t + use{i}({i})) % 1000003\n")
parts.append("def main() raises:\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "functions.zelk"), "w") as f:
    f.write("".join(parts))

parts = [
    "struct Token(Movable):\n"
    "    var id: Int\n\n"
    "    def __init__(out self, id: Int):\n"
    "        self.id = id\n\n\n"
    "def consume(var t: Token) -> Int:\n"
    "    return t.id\n\n\n"
]
calls = []
for i in range(COUNT):
    parts.append(
        f"def moved{i}(flag: Bool) -> Int:\n"
        f"    var t = Token({i})\n"
        f"    if flag:\n"
        f"        _ = consume(t^)\n"
        f"    return t.id\n\n\n"
    )
    calls.append(f"    t += moved{i}(True)\n")
parts.append("def main():\n    var t = 0\n" + "".join(calls) + "    print(t)\n")
with open(os.path.join(out, "lifetimes.zelk"), "w") as f:
    f.write("".join(parts))

with open(os.path.join(out, "small.zelk"), "w") as f:
    f.write(
        "def twice[T: Copyable & ImplicitlyDeletable](x: T) -> List[T]:\n"
        "    return [x, x]\n\n\n"
        "def total(l: List[Int]) -> Int:\n"
        "    var t = 0\n"
        "    for x in l:\n"
        "        t += x\n"
        "    return t\n\n\n"
        "def main():\n"
        "    var n: Int = 21\n"
        "    print(total(twice(n)))\n"
    )
