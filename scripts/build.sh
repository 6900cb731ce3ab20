#!/usr/bin/env bash
# Configures and builds Corvane. Usage: scripts/build.sh [release|debug|sanitize|bench]
#   release   optimised engine and tools in build/release (the default)
#   debug     debug build with tests in build/debug
#   sanitize  debug build with tests under AddressSanitizer and UBSan in build/sanitize
#   bench     optimised build with the benchmarks in build/bench
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
case "$kind" in
  release)  flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF) ;;
  debug)    flags=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON) ;;
  bench)    flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON) ;;
  *) echo "usage: $0 [release|debug|sanitize|bench]" >&2; exit 2 ;;
esac

cmake -S . -B "build/$kind" "${flags[@]}" >/dev/null
cmake --build "build/$kind" --parallel "$(nproc)"
