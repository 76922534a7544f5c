#!/usr/bin/env bash
# Fuzzes the readers of outside data with libFuzzer.
#
#   scripts/fuzz.sh [-t seconds | -r runs] [-j parallel] [-k] [-b] [target...]
#
# Makes (or updates) the sanitizer build in build-fuzz/ (ZELK_FUZZ_BUILD_DIR)
# and runs each target (all of them by default, see build-fuzz/fuzz/) for the
# given time or number of executions, starting from its seeds and the corpus
# earlier runs left in build-fuzz/fuzz-corpus/<target>. -b only builds.
# Targets run at the lowest priority, `parallel` (default 2) at a time; inputs
# that crash one are kept in build-fuzz/fuzz-artifacts/<target>/ beside the
# run's log. libFuzzer stops at the first crash, hang or memory exhaustion;
# with -k it goes on after each (each input then runs in a child process), so
# that a long run reports all it finds. Prints the executions and findings of
# each target and fails when any had one. ZELK_FUZZ_SKIP_BUILD=1 fuzzes with
# the binaries as they are (a copy of the build folder, for instance);
# ZELK_FUZZ_TIMEOUT is the seconds an input may take (30), more for the
# targets that run a whole compilation on a loaded machine.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="${ZELK_FUZZ_BUILD_DIR:-$src/build-fuzz}"

limit=(-max_total_time=60)
parallel=2
build_only=false
keep_going=()
while getopts "t:r:j:kb" option; do
  case "$option" in
    t) limit=(-max_total_time="$OPTARG") ;;
    r) limit=(-runs="$OPTARG") ;;
    j) parallel="$OPTARG" ;;
    k) keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1) ;;
    b) build_only=true ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ "${ZELK_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  ZELK_BUILD_DIR="$build" ZELK_CMAKE_ARGS="-DZELK_ENABLE_FUZZERS=ON" \
    bash "$src/scripts/build.sh" -j"${ZELK_FUZZ_JOBS:-3}"
fi
$build_only && exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/fuzz/*-fuzzer; do
    targets+=("$(basename "$binary")")
  done
fi

# The system MLIR is not built with AddressSanitizer (see ZelkBuild.cmake).
export ASAN_OPTIONS="allow_user_poisoning=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export VANTREL_CRASH_REPORTING_ENABLED=0 VANTREL_TELEMETRY_ENABLED=0

run_target() {
  local target=$1
  # The seeds written by the build, and the inputs that once failed the
  # target (the only seeds of the targets that have no written ones).
  local seeds=()
  [ -d "$build/test/fuzz/seeds/$target" ] && seeds+=("$build/test/fuzz/seeds/$target")
  [ -d "$src/test/fuzz/seeds/$target" ] && seeds+=("$src/test/fuzz/seeds/$target")
  local corpus="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  touch "$build/fuzz-artifacts/$target.start"
  nice -n 19 "$build/fuzz/$target" "${limit[@]}" "${keep_going[@]}" -timeout="${ZELK_FUZZ_TIMEOUT:-30}" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
    > "$build/fuzz-artifacts/$target.log" 2>&1 || true
}

for target in "${targets[@]}"; do
  [ -x "$build/fuzz/$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  echo "fuzzing $target"
  run_target "$target" &
done
wait

crashed=0
printf '%-28s %12s %8s\n' target executions findings
for target in "${targets[@]}"; do
  log="$build/fuzz-artifacts/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # A run in child processes reports its progress as "#<executions>: ...".
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\):* .*/\1/p' "$log" | tail -n 1)
  # What the run found is what it wrote into the artifacts: a run in child
  # processes logs only its counts, and the slow inputs libFuzzer keeps
  # ("slow-unit-") are no finding.
  crashes=$(find "$build/fuzz-artifacts/$target" -maxdepth 1 -type f \
              \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
              -newer "$build/fuzz-artifacts/$target.start" | wc -l)
  printf '%-28s %12s %8s\n' "$target" "${runs:-?}" "$crashes"
  [ "$crashes" -eq 0 ] || crashed=1
done
exit "$crashed"
