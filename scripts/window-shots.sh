#!/bin/bash
# Screenshots of the real window (under a virtual X server) on the menu and
# every map, at sizes from portrait to wide, odd widths among them, through
# one of SDL's renderers; each map is shot standing and after walking a
# while, so the ground lies at several offsets against the pixel grid. Then
# scripts/find-seams.py OUT/*.png looks for hairlines in the ground.
# usage: scripts/window-shots.sh BINARY OUT_DIR [opengl|opengles2|software [MORE OPTIONS...]]
#   e.g. ... opengl --setting screen=gpu  (the card's renderer even on a software GL)
set -euo pipefail
bin=$1
out=$2
driver=${3:-opengl}
shift $(($# < 3 ? $# : 3))
more=("$@")
mkdir -p "$out"
# A home of its own, so that no mission save or preference of the user's
# is read or written.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for size in 400x700 401x701 777x555 1280x720 1281x721 1365x767 1366x768 1919x1079 1920x1080 \
  2339x1079 2340x1080; do
  for map in menu 0 1 2 3 4 5; do
    shot=$out/${driver}_${map}_${size}
    script=$home/shots.script
    if [ "$map" = menu ]; then
      echo "60 screenshot ${shot}_a.png" >"$script"
      args=()
    else
      printf '%s\n' "50 screenshot ${shot}_a.png" "60 key D down" "61 key W down" \
        "137 screenshot ${shot}_b.png" "213 screenshot ${shot}_c.png" >"$script"
      args=(--map "$map" --seed 7)
    fi
    HOME=$home XDG_DATA_HOME=$home SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=$driver \
      timeout 120 xvfb-run -a -s "-screen 0 2560x1440x24" "$bin" "${args[@]}" --size "$size" \
      --script "$script" --steps 220 --setting intro_seen=1 "${more[@]}" >/dev/null 2>&1 ||
      echo "window-shots: $map at $size did not finish" >&2
  done
done
