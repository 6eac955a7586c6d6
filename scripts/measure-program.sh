#!/bin/bash
# Measures the whole program, headless, on one pinned core:
#   tick  SHAPE  ms per 100 ms tick with 5,000 aliens in the open world,
#                (t(1100 steps) - t(200 steps)) / 180; SHAPE spread or pile
#   map2         times real time of mission 2's first day with the example
#   memory N     peak resident MB of the open world, 1100 steps, N aliens
#                spread (0: none)
# usage: scripts/measure-program.sh BINARY tick spread|pile | map2 | memory N
# Alternate two binaries run by run to compare them on a busy machine.
set -euo pipefail
bin=$1
what=$2
core=${CORE:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
seconds() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$core" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
case $what in
  tick)
    crowd="--crowd $3:5000"
    short=$(seconds "$bin" --headless --map 0 --seed 1 $crowd --steps 200)
    long=$(seconds "$bin" --headless --map 0 --seed 1 $crowd --steps 1100)
    echo "($long - $short) * 1000 / 180" | bc -l | xargs printf '%.3f\n'
    ;;
  map2)
    t=$(seconds "$bin" --headless --map 2 --seed 12345 --script "$here/examples/first_base.script")
    # The script's last step is 25630: 25631 steps of 0.02 s.
    echo "25631 * 0.02 / $t" | bc -l | xargs printf '%.0f\n'
    ;;
  memory)
    crowd=""
    [ "$3" != 0 ] && crowd="--crowd spread:$3"
    taskset -c "$core" /usr/bin/time -f '%M' "$bin" --headless --map 0 --seed 1 $crowd \
      --steps 1100 2>&1 >/dev/null | tail -1 | xargs -I{} echo "{} / 1024" | bc -l |
      xargs printf '%.1f\n'
    ;;
  *)
    echo "usage: $0 BINARY tick spread|pile | map2 | memory N" >&2
    exit 2
    ;;
esac
