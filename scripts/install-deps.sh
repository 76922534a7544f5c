#!/usr/bin/env bash
# Installs what zelk needs to build and test, skipping what is already there.
set -euo pipefail

packages=(
  cmake ninja-build ccache git python3
  llvm-22-dev llvm-22-tools libmlir-22-dev mlir-22-tools
  clang-22 libclang-22-dev lld-22 lldb-22 liblldb-22-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxxhash-dev libzstd-dev zlib1g-dev libjemalloc-dev
  libcurl4-openssl-dev libssl-dev libprotobuf-dev protobuf-compiler
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
