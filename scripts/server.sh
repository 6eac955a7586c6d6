#!/usr/bin/env bash
# Installs what is missing, builds the Release server and starts it: the
# open world on port 27520, saved to the user's data directory. Arguments
# go to brumserv (see docs/server.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUMVALE_TESTS=OFF >/dev/null
cmake --build build/release --target brumserv
exec build/release/brumserv "$@"
