"""Writes tree.zelk into the folder it is given: functions calling each
other in a binary tree eight levels deep, main at its root; the functions
of one level have the same body under different names."""

import os
import sys

COUNT = 255
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
parts = []
for k in reversed(range(COUNT)):
    level = (k + 1).bit_length()
    body = f"    var t = x * 3 + {level}\n"
    for child in (2 * k + 1, 2 * k + 2):
        if child < COUNT:
            body += f"    t = (t + f{child}(t % 97)) % 1000003\n"
    parts.append(f"def f{k}(x: Int) -> Int:\n{body}    return t\n\n\n")
parts.append("def main():\n    print(f0(1))\n")
with open(os.path.join(out, "tree.zelk"), "w") as f:
    f.write("".join(parts))
