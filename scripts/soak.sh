#!/usr/bin/env bash
# A long soak outside CI: the server built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a few bots that join, build, chat, leave
# and come back, for SECONDS (default 600). Prints the server's resident
# memory every INTERVAL seconds (default 20), then what the bots saw and
# the sanitizers' findings, if any.
#   scripts/soak.sh [SECONDS] [BOTS] [INTERVAL]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}" bots="${2:-6}" interval="${3:-20}"
build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUMVALE_SANITIZE=ON >/dev/null
cmake --build "$build" --target brumserv brumbots >/dev/null
work=$(mktemp -d)
# A small quarantine, so that the curve shows the server's memory and not
# the sanitizer's store of freed blocks (256 MiB by default) filling up.
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=print_stacktrace=1
"$build/brumserv" --port 0 --bind 127.0.0.1 --seed 4 --world "$work/world.brumsave" \
  >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q "listening on port" "$work/server.log" && break
  sleep 0.2
done
port=$(grep -o "listening on port [0-9]*" "$work/server.log" | grep -o "[0-9]*$")
"$build/brumbots" "127.0.0.1:$port" --count "$bots" --seconds "$seconds" --seed 5 \
  >"$work/bots.log" 2>&1 &
crowd=$!
echo "seconds rss_kib"
start=$SECONDS
while kill -0 "$crowd" 2>/dev/null; do
  echo "$((SECONDS - start)) $(awk '/VmRSS/ {print $2}' "/proc/$server/status")"
  sleep "$interval"
done
wait "$crowd" || true
cat "$work/bots.log"
kill -TERM "$server"
wait "$server" || true
grep -E "ERROR: |runtime error|LeakSanitizer" "$work/server.log" || echo "sanitizers: nothing found"
grep -E "ticks [0-9]+, median" "$work/server.log" | tail -3
