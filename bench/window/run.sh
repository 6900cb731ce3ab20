#!/usr/bin/env bash
# Measures a game in a real window under Xvfb as a player meets it, with the OpenGL and the
# software renderer: launch to the first picture on screen, then over 10 s at rest the CPU used
# and the screen updates (X DAMAGE), and the resident memory at the end. Run by hand from the
# repository's root on a release build (needs xvfb-run and libxdamage-dev):
#
#   scripts/build.sh release
#   bench/window/run.sh                  # the bundled scene of bench/window/scene/
#   bench/window/run.sh GAME_DIR         # your own game; it should rest at a click by SETTLE_S
#   bench/window/run.sh GAME_DIR 'LABEL=COMMAND ARGS'...   # other programs beside it
#
# SETTLE_S (default 3) is how long the game may run before the idle measurement starts; RESTS_S
# (default 10) how long that lasts. Xvfb's GL is Mesa's software rasteriser, which the engine
# turns down by itself, so the GL row runs with -forcegl. Compare ratios, not seconds: the
# figures depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

if [ -z "${CORVANE_BENCH_IN_XVFB:-}" ]; then
  export CORVANE_BENCH_IN_XVFB=1
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$@"
fi

settle=${SETTLE_S:-3}
rests=${RESTS_S:-10}
corvane=$root/build/release/corvane
[ -x "$corvane" ] || { echo "build first: scripts/build.sh release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/xwatch" bench/window/xwatch.c $(pkg-config --cflags --libs x11 xdamage)

game=${1:-}
bundled=
if [ -z "$game" ]; then
  bundled=1
  # The bundled scene with the demo's pictures; the same scene for ONScripter when installed.
  game=$work/scene
  mkdir -p "$game"
  cp bench/window/scene/* examples/demo/{bg_sky,aki,ren,frame}.png "$game/"
  font=$(fc-match -f '%{file}' 'IPAGothic')
  cp "$font" "$game/default.ttf"
fi
shift || true
game=$(cd "$game" && pwd)

runs=("Corvane GL=$corvane $game -forcegl" "Corvane software=$corvane $game -fsr")
if [ $# -gt 0 ]; then
  runs+=("$@")
elif [ -n "$bundled" ] && PATH=$PATH:/usr/games command -v onscripter >/dev/null; then
  runs+=("ONScripter=$(PATH=$PATH:/usr/games command -v onscripter) -r $game")
fi

# CPU time in nanoseconds, as the scheduler counts it.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

printf '%-18s %12s %14s %16s %10s\n' "" "launch (ms)" "CPU at rest" "updates at rest" "RSS (MiB)"
for run in "${runs[@]}"; do
  label=${run%%=*}
  command=${run#*=}
  # shellcheck disable=SC2086 # the command is split into its words on purpose
  seen=$("$work/xwatch" launch 30 bash -c "exec $command >/dev/null 2>&1") || {
    echo "$label: no picture"
    continue
  }
  read -r _ pid _ window _ launch <<<"$seen"
  sleep "$settle"
  before=$(cpu_ns "$pid")
  updates=$("$work/xwatch" count "$window" "$rests")
  after=$(cpu_ns "$pid")
  rss=$(awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  cpu=$(awk -v t="$((after - before))" -v s="$rests" 'BEGIN {printf "%.2f%%", 100 * t / 1e9 / s}')
  kill "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  printf '%-18s %12s %14s %16s %10s\n' "$label" "$launch" "$cpu" "$updates" "$rss"
done
