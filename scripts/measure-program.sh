#!/bin/bash
# Measures the whole program, headless, pinned to one core. Each figure is
# printed twice: by the wall clock and by the processor time the program got
# (user + system), which a machine busy with other work disturbs less.
#   tick SHAPE   ms per 100 ms tick with 5,000 aliens in the open world,
#                (t(1100 steps) - t(200 steps)) / 180; SHAPE spread or pile
#   map2         times real time of mission 2's first day with the example
#   memory N [SHAPE]  peak resident MB of the open world, 1100 steps, N
#                aliens spread (or piled; 0: none); printed once
# usage: scripts/measure-program.sh BINARY tick spread|pile | map2 | memory N [spread|pile]
# Alternate two binaries run by run to compare them.
set -euo pipefail
bin=$1
what=$2
core=${CORE:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
# "wall cpu peak_kb" of one run. The shell's clock reads milliseconds
# (/usr/bin/time's hundredths would quantise a 0.1 s run to 10 %); the peak
# comes from /usr/bin/time.
run() {
  local peak times
  peak=$(mktemp)
  times=$({
    TIMEFORMAT='%3R %3U %3S'
    time taskset -c "$core" /usr/bin/time -o "$peak" -f '%M' "$@" >/dev/null 2>&1
  } 2>&1)
  echo "$times $(tail -1 "$peak")" | awk '{ print $1, $2 + $3, $4 }'
  rm -f "$peak"
}
case $what in
  tick)
    crowd="--crowd $3:5000"
    read -r ws cs _ < <(run "$bin" --headless --map 0 --seed 1 $crowd --steps 200)
    read -r wl cl _ < <(run "$bin" --headless --map 0 --seed 1 $crowd --steps 1100)
    awk -v ws="$ws" -v cs="$cs" -v wl="$wl" -v cl="$cl" \
      'BEGIN { printf "%.3f %.3f\n", (wl - ws) * 1000 / 180, (cl - cs) * 1000 / 180 }'
    ;;
  map2)
    read -r w c _ < <(run "$bin" --headless --map 2 --seed 12345 --script \
      "$here/examples/first_base.script")
    # The script's last step is 25630: 25631 steps of 0.02 s.
    awk -v w="$w" -v c="$c" 'BEGIN { printf "%.0f %.0f\n", 25631 * 0.02 / w, 25631 * 0.02 / c }'
    ;;
  memory)
    crowd=""
    [ "$3" != 0 ] && crowd="--crowd ${4:-spread}:$3"
    read -r _ _ kb < <(run "$bin" --headless --map 0 --seed 1 $crowd --steps 1100)
    awk -v kb="$kb" 'BEGIN { printf "%.1f\n", kb / 1024 }'
    ;;
  *)
    echo "usage: $0 BINARY tick spread|pile | map2 | memory N [spread|pile]" >&2
    exit 2
    ;;
esac
