#!/usr/bin/env bash
# Whole `pathplanner --batch` runs on the scale scenes: the median wall time
# and the median peak memory over RUNS runs per scene.
#   scale_batch.sh BUILD_DIR [RUNS]     (RUNS defaults to 5)
set -euo pipefail
build=${1:?usage: scale_batch.sh BUILD_DIR [RUNS]}
runs=${2:-5}
scenes=$(mktemp -d)
trap 'rm -rf "$scenes"' EXIT
"$build/bench/planner/planner_scale" write "$scenes"
printf '%-12s %10s %12s\n' scene seconds max_KiB
for name in sep-1000 sep-3000 sep-10000 walled-1000 walled-3000; do
  for ((r = 0; r < runs; ++r)); do
    /usr/bin/time -f '%e %M' -o "$scenes/time" "$build/planner/pathplanner" --batch "$scenes/$name.scene" \
      > /dev/null || true
    tail -n 1 "$scenes/time"
  done > "$scenes/runs"
  printf '%-12s %10s %12s\n' "$name" \
    "$(cut -d' ' -f1 "$scenes/runs" | sort -n | sed -n "$(((runs + 1) / 2))p")" \
    "$(cut -d' ' -f2 "$scenes/runs" | sort -n | sed -n "$(((runs + 1) / 2))p")"
done
