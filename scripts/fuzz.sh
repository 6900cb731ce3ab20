#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under ASan and UBSan and runs one target, or
# each in turn, for the given time (default: all, 60 s each). Exit status 0 only when every
# target ran clean.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
# Seeds come from fuzz/corpus/TARGET and are never written; new corpus entries go to
# build/fuzz-work/TARGET/corpus, and an input that crashed, leaked, hung or ran out of memory to
# build/fuzz-work/TARGET/ as crash-*, leak-*, timeout-* or oom-* (CORVANE_FUZZ_WORK moves both).
# Extra libFuzzer flags come from FUZZ_ARGS, for example FUZZ_ARGS="-max_len=16384".
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
targets=()
if [ "$target" = all ]; then
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
elif [ -f "fuzz/$target.cpp" ]; then
  targets=("$target")
else
  echo "unknown fuzz target $target; the targets are: $(cd fuzz && ls -- *.cpp | sed 's/\.cpp$//' | tr '\n' ' ')" >&2
  exit 2
fi

bash scripts/install-deps.sh --fuzz
bash scripts/build.sh fuzz

work=${CORVANE_FUZZ_WORK:-build/fuzz-work}
# Targets that hand files to the engine write them below TMPDIR: memory is faster than disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
status=0
for name in "${targets[@]}"; do
  mkdir -p "$work/$name/corpus"
  flags=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048
         -print_final_stats=1 -artifact_prefix="$work/$name/")
  if [ -f "fuzz/$name.dict" ]; then flags+=(-dict="fuzz/$name.dict"); fi
  echo "== $name: $seconds s"
  # shellcheck disable=SC2086 # FUZZ_ARGS is a list of flags
  if ! "build/fuzz/corvane_fuzz_$name" "${flags[@]}" ${FUZZ_ARGS:-} \
      "$work/$name/corpus" "fuzz/corpus/$name"; then
    echo "== $name: FAILED; the input is in $work/$name/" >&2
    status=1
  fi
done
exit "$status"
