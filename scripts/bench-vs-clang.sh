#!/usr/bin/env bash
# zelk beside clang-22 on this machine: generated code (-O3), compile time
# (-O0, cold and warm cache), peak memory and start-up, as ratios of
# alternated runs. Needs a built tree (scripts/build.sh); arguments go to
# benchmarks/vs-clang/run.py (--runs N, --only fib,sieve, code|compile|startup).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="${ZELK_BUILD_DIR:-$src/build}"
exec python3 "$src/benchmarks/vs-clang/run.py" --zelk "$build/bin/zelk" "$@"
