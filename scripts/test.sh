#!/usr/bin/env bash
# Runs every test of zelk (lit and GoogleTest) through ctest.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="${ZELK_BUILD_DIR:-$src/build}"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
