#!/usr/bin/env bash
# Installs what is missing, builds the Release game and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUMVALE_TESTS=OFF >/dev/null
cmake --build build/release --target brumvale

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display here: run the game headless instead, e.g. build/release/brumvale --headless --map 2 --steps 3000 --dump out.json"
  exit 0
fi
exec build/release/brumvale "$@"
