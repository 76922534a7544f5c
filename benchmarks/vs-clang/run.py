#!/usr/bin/env python3
"""zelk beside clang on one machine: generated code, compile time, rebuilds, start-up.

Every figure is a ratio zelk / clang taken from alternated runs (zelk, clang,
zelk, clang, ...) so that both see the same machine load, and the median of the
per-pair ratios is printed. Outputs of each program pair are compared before
anything is timed: a benchmark whose two programs disagree is an error.

    benchmarks/vs-clang/run.py [--zelk PATH] [--clang PATH] [--runs N]
                               [--only NAME,...] [code|compile|startup|all]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

PROGRAMS = ["fib", "sieve", "collatz", "matmul", "checksum", "qsort", "strbuild", "spectral"]

# The compiler's LLVM pipelines have no loop vectoriser and no unroller, so the
# fair comparison turns both off in clang; plain -O3 is shown beside it. zelk
# builds for the processor it runs on, so clang does too (the floating-point
# programs then contract the same multiply-adds and print the same digits).
CLANG_MATCHED = ["-O3", "-march=native", "-fno-vectorize", "-fno-slp-vectorize", "-fno-unroll-loops"]
CLANG_PLAIN = ["-O3", "-march=native"]


def environment(cache_home):
    env = dict(os.environ)
    env["VANTREL_TELEMETRY_ENABLED"] = "0"
    env["VANTREL_CRASH_REPORTING_ENABLED"] = "0"
    env["XDG_CACHE_HOME"] = cache_home
    return env


def run(cmd, env=None):
    """Runs cmd to completion; returns (seconds, stdout). A failure ends the script."""
    start = time.perf_counter()
    proc = subprocess.run(cmd, env=env, capture_output=True)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd),
                                                    proc.stderr.decode(errors="replace")))
    return elapsed, proc.stdout.decode(errors="replace")


def timed(cmd, env=None):
    """Runs cmd with its output discarded; returns (seconds, peak RSS in KiB)."""
    # Standard error goes to a file: a pipe read only after the wait would
    # stop a command that fills it (a failing build's diagnostics) for ever.
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        errors.seek(0)
        err = errors.read()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("command failed: %s\n%s" % (" ".join(cmd), err.decode(errors="replace")))
    return elapsed, usage.ru_maxrss


def alternate(first, second, runs, prepare=None):
    """Times two commands in alternation; returns the medians and the median ratio."""
    a_times, b_times, ratios = [], [], []
    for _ in range(runs):
        if prepare:
            prepare()
        a, _ = timed(first[0], first[1])
        if prepare:
            prepare()
        b, _ = timed(second[0], second[1])
        a_times.append(a)
        b_times.append(b)
        ratios.append(a / b)
    return statistics.median(a_times), statistics.median(b_times), statistics.median(ratios)


def code(args, work):
    print("Generated code: zelk build -O3 / clang %s (and / clang %s), median of %d alternated pairs"
          % (" ".join(CLANG_MATCHED), " ".join(CLANG_PLAIN), args.runs))
    print("%-10s %10s %10s %10s %8s %8s" % ("program", "zelk s", "clang s", "clang-O3 s", "ratio", "vs -O3"))
    env = environment(os.path.join(work, "cache"))
    for name in selected(args):
        source = os.path.join(HERE, name + ".zelk")
        twin = os.path.join(HERE, name + ".c")
        zexe = os.path.join(work, name + "-zelk")
        cexe = os.path.join(work, name + "-clang")
        pexe = os.path.join(work, name + "-clang-O3")
        run([args.zelk, "build", "-O3", source, "-o", zexe], env)
        run([args.clang] + CLANG_MATCHED + [twin, "-o", cexe, "-lm"])
        run([args.clang] + CLANG_PLAIN + [twin, "-o", pexe, "-lm"])
        outputs = {exe: run([exe])[1] for exe in (zexe, cexe, pexe)}
        if len(set(outputs.values())) != 1:
            sys.exit("%s: the programs disagree:\n%s" % (name, "\n".join(
                "%s: %r" % (os.path.basename(k), v) for k, v in outputs.items())))
        z, c, ratio = alternate(([zexe], None), ([cexe], None), args.runs)
        _, p, plain = alternate(([zexe], None), ([pexe], None), args.runs)
        print("%-10s %10.3f %10.3f %10.3f %8.2f %8.2f" % (name, z, c, p, ratio, plain))


def many_functions(count):
    """A Zelk file of `count` small functions and its C twin."""
    zelk = ["def f%d(x: Int) -> Int:\n    return x * %d + %d\n" % (i, i % 7 + 2, i) for i in range(count)]
    zelk.append("def main():\n    var t = 0\n")
    zelk += ["    t = (t + f%d(%d)) %% 1000003\n" % (i, i) for i in range(count)]
    zelk.append("    print(t)\n")
    c = ["#include <stdint.h>\n#include <stdio.h>\n"]
    c += ["int64_t f%d(int64_t x) { return x * %d + %d; }\n" % (i, i % 7 + 2, i) for i in range(count)]
    c.append("int main(void) {\n  int64_t t = 0;\n")
    c += ["  t = (t + f%d(%d)) %% 1000003;\n" % (i, i) for i in range(count)]
    c.append("  printf(\"%lld\\n\", (long long)t);\n  return 0;\n}\n")
    return "".join(zelk), "".join(c)


def write_many_functions(work, stem, count):
    """Writes the Zelk and C files of `count` small functions into `work`,
    named after `stem`; gives their paths."""
    paths = []
    for text, suffix in zip(many_functions(count), (".zelk", ".c")):
        path = os.path.join(work, stem + suffix)
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    return paths


def compile_time(args, work):
    hello_z = os.path.join(ROOT, "examples", "hello.zelk")
    hello_c = os.path.join(work, "hello.c")
    with open(hello_c, "w") as f:
        f.write("#include <stdio.h>\nint main(void) {\n  puts(\"Hello, world!\");\n  return 0;\n}\n")
    many_zp, many_cp = write_many_functions(work, "many", 800)
    cache = os.path.join(work, "compile-cache")
    env = environment(cache)

    def clear():
        # A cold build finds no compiled entry; the host's target features,
        # kept beside the entries by a machine's first build, stay, as they
        # do for every build after it.
        shutil.rmtree(os.path.join(cache, "vantrel", ".zelk_cache", "zelk"), ignore_errors=True)

    few_zp, few_cp = write_many_functions(work, "few", 200)
    inputs = [("hello", hello_z, hello_c)]
    inputs += [(name, os.path.join(HERE, name + ".zelk"), os.path.join(HERE, name + ".c"))
               for name in selected(args)]
    inputs += [("200 fns", few_zp, few_cp), ("800 fns", many_zp, many_cp)]

    print("Compile time, cold cache: zelk build -O0 / clang -O0, median of %d alternated pairs" % args.runs)
    print("%-10s %10s %10s %8s %10s %10s %8s" % ("input", "zelk s", "clang s", "ratio", "zelk MB", "clang MB", "ratio"))
    medians = {}
    for label, zsrc, csrc in inputs:
        zcmd = ([args.zelk, "build", "-O0", zsrc, "-o", os.path.join(work, "cz")], env)
        ccmd = ([args.clang, "-O0", csrc, "-o", os.path.join(work, "cc")], None)
        z, c, ratio = alternate(zcmd, ccmd, args.runs, prepare=clear)
        medians[label] = (z, c)
        clear()
        _, zmem = timed(*zcmd)
        _, cmem = timed(*ccmd)
        print("%-10s %10.3f %10.3f %8.2f %10.1f %10.1f %8.2f"
              % (label, z, c, ratio, zmem / 1024, cmem / 1024, zmem / cmem))
    # The cost of one more function: the slope between the 200- and the
    # 800-function files, which leaves out what every build pays once.
    (z2, c2), (z8, c8) = medians["200 fns"], medians["800 fns"]
    zf, cf = (z8 - z2) / 600 * 1000, (c8 - c2) / 600 * 1000
    print("Per function (800 fns - 200 fns) / 600: zelk %.3f ms  clang %.3f ms  ratio %.2f"
          % (zf, cf, zf / cf if cf > 0 else float("inf")))

    print("Warm rebuild of an unchanged file / its cold build (zelk build -O0)")
    for label, zsrc, _ in inputs:
        cmd = [args.zelk, "build", "-O0", zsrc, "-o", os.path.join(work, "cz")]
        cold, warm = [], []
        for _ in range(args.runs):
            clear()
            cold.append(timed(cmd, env)[0])
            warm.append(timed(cmd, env)[0])
        print("%-10s cold %.3f s  warm %.3f s  ratio %.2f"
              % (label, statistics.median(cold), statistics.median(warm),
                 statistics.median(w / c for w, c in zip(warm, cold))))


def startup(args, work):
    z, c, ratio = alternate(([args.zelk, "--version"], environment(work)), ([args.clang, "--version"], None),
                            max(args.runs, 10))
    print("Start-up: zelk --version %.4f s / clang --version %.4f s = %.2f" % (z, c, ratio))


def selected(args):
    names = args.only.split(",") if args.only else PROGRAMS
    return [n for n in names if os.path.exists(os.path.join(HERE, n + ".zelk"))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zelk", default=os.path.join(ROOT, "build", "bin", "zelk"))
    parser.add_argument("--clang", default=shutil.which("clang-22") or "clang")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", help="comma-separated program names (code, compile)")
    parser.add_argument("what", nargs="?", default="all", choices=["code", "compile", "startup", "all"])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zelk-vs-clang-") as work:
        if args.what in ("code", "all"):
            code(args, work)
        if args.what in ("compile", "all"):
            compile_time(args, work)
        if args.what in ("startup", "all"):
            startup(args, work)


if __name__ == "__main__":
    main()
