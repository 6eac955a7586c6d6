#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# The committed seeds under tests/fuzz/corpus/ stay small; what the fuzzer
# finds grows in build/fuzz/corpus/. A crash stops the run with a non-zero
# exit and leaves its input in build/fuzz/crashes/: keep it as a regression
# case in the unit tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/install-deps.sh --fuzz
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DBRUMVALE_FUZZ=ON -DBRUMVALE_TESTS=OFF >/dev/null
targets=(codec client_dispatch server_room)
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

mkdir -p build/fuzz/crashes
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  # Inputs that once crashed a target are kept beside its seeds and run
  # first, so an old crash that comes back fails at once.
  if compgen -G "tests/fuzz/regressions/$t/*" >/dev/null; then
    "build/fuzz/fuzz_$t" -runs=0 tests/fuzz/regressions/"$t"/*
  fi
  "build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$t-" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t"
done
