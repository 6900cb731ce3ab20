#!/usr/bin/env bash
# Installs what is missing, builds Corvane and starts the bundled demo game in a window.
# Extra arguments go to the engine, for example: scripts/run-demo.sh path/to/game
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release
exec build/release/corvane "$@"
