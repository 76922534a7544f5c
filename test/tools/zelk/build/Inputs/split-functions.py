"""Writes a program of many small functions (arithmetic, a struct's methods,
strings and a list) into the file it is given: large enough that its
machine code is generated in pieces on several workers."""

import sys

COUNT = 900
lines = [
    "@fieldwise_init",
    "struct Tally(Copyable):",
    "    var total: Int",
    "    var calls: Int",
    "",
    "    def add(mut self, value: Int):",
    "        self.total = (self.total + value) % 1000003",
    "        self.calls += 1",
    "",
    "",
    "def label(n: Int) -> String:",
    '    return String("f") + String(n)',
    "",
    "",
]
for n in range(COUNT):
    lines += [
        f"def f{n}(x: Int) -> Int:",
        f"    var t = x * {n % 7 + 2} + {n}",
        f"    for i in range({n % 4}):",
        "        t += i",
        "    return t",
    ]
lines += ["", "", "def main():", "    var tally = Tally(0, 0)", "    var names = List[String]()"]
for n in range(COUNT):
    lines.append(f"    tally.add(f{n}({n}))")
    if n % 300 == 0:
        lines.append(f"    names.append(label({n}))")
lines += [
    "    print(tally.total)",
    "    print(tally.calls)",
    "    for name in names:",
    "        print(name)",
]
with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + "\n")
