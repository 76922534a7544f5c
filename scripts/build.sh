#!/usr/bin/env bash
# Configures and builds zelk into build/ with clang 22, lld and ccache.
#
# The flags here are the only ones used by developers and CI alike, so that a
# CI build in a fresh clone hits the cache a developer's build filled.
# ZELK_BUILD_DIR picks another folder and ZELK_CMAKE_ARGS adds settings to a
# new one (scripts/fuzz.sh makes its sanitizer build so).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="${ZELK_BUILD_DIR:-$src/build}"

export CCACHE_BASEDIR="$src"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-25G}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,time_macros}"

start=$(date +%s)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld ${ZELK_CMAKE_ARGS:-}
fi
cmake --build "$build" "$@"
end=$(date +%s)
echo "zelk build took $((end - start)) s"
