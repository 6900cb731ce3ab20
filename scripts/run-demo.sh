#!/usr/bin/env bash
# Installs what is missing, builds Corvane and starts the bundled demo game in a window.
# Extra arguments go to the engine, for example: scripts/run-demo.sh path/to/game
# They are read from the folder the script was started in, so relative paths work from anywhere.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

(cd "$root" && bash scripts/install-deps.sh && bash scripts/build.sh release)
exec "$root/build/release/corvane" "$@"
