"""Runs every program of this folder through `zelk run` and through
`zelk build` at -O0 and -O2, and compares what each prints with the
program's `.expected` file. Usage: check.py ZELK OUTPUT_DIR"""

import difflib
import os
import subprocess
import sys

zelk, out_dir = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
env = dict(os.environ)
env.pop("VANTREL_ZELK_QEB_IMPORT_PATH", None)
os.makedirs(out_dir, exist_ok=True)
failed = 0


def compare(name, how, text, expected):
    global failed
    if text == expected:
        return
    failed += 1
    print(f"{name} ({how}) differs:")
    sys.stdout.writelines(difflib.unified_diff(
        expected.splitlines(True), text.splitlines(True), "expected", how))


for entry in sorted(os.listdir(here)):
    if not entry.endswith(".zelk"):
        continue
    name = entry[:-len(".zelk")]
    source = os.path.join(here, entry)
    with open(os.path.join(here, name + ".expected")) as f:
        expected = f.read()
    ran = subprocess.run([zelk, "run", source], env=env, capture_output=True,
                         text=True)
    compare(name, "run", ran.stdout + ran.stderr, expected)
    for level in ("-O0", "-O2"):
        exe = os.path.join(out_dir, name + level)
        built = subprocess.run([zelk, "build", level, source, "-o", exe],
                               env=env, capture_output=True, text=True)
        if built.returncode != 0:
            compare(name, "build " + level, built.stderr, expected)
            continue
        executed = subprocess.run([exe], capture_output=True, text=True)
        compare(name, "build " + level, executed.stdout + executed.stderr,
                expected)
print(f"{failed} differences")
sys.exit(1 if failed else 0)
