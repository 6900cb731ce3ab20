#!/usr/bin/env bash
# Configures and builds Corvane. Usage: scripts/build.sh [release|debug|sanitize|bench|fuzz]
#   release   optimised engine and tools in build/release (the default)
#   debug     debug build with tests in build/debug
#   sanitize  debug build with tests under AddressSanitizer and UBSan in build/sanitize
#   bench     optimised build with the benchmarks in build/bench
#   fuzz      clang build of the libFuzzer targets (fuzz/) under ASan and UBSan in build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
case "$kind" in
  release)  flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF) ;;
  debug)    flags=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON) ;;
  bench)    flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=ON) ;;
  fuzz)     flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF -DCORVANE_FUZZ=ON
                   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [release|debug|sanitize|bench|fuzz]" >&2; exit 2 ;;
esac

# ccache, when installed, serves unchanged files across build kinds and checkouts.
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$PWD")} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
cmake -S . -B "build/$kind" "${flags[@]}" >/dev/null
cmake --build "build/$kind" --parallel "$(nproc)"
