#!/usr/bin/env bash
# Whole `pathplanner --batch` runs on the scale scenes: the median wall time,
# the median processor time (user + system; steadier than the wall time on a
# shared machine) and the median peak memory over RUNS runs per scene.
#   scale_batch.sh BUILD_DIR [RUNS]     (RUNS defaults to 5)
set -euo pipefail
build=${1:?usage: scale_batch.sh BUILD_DIR [RUNS]}
runs=${2:-5}
scenes=$(mktemp -d)
trap 'rm -rf "$scenes"' EXIT
"$build/bench/planner/planner_scale" write "$scenes"
printf '%-12s %10s %10s %12s\n' scene seconds cpu_s max_KiB
for name in sep-1000 sep-3000 sep-10000 walled-1000 walled-3000; do
  for ((r = 0; r < runs; ++r)); do
    /usr/bin/time -f '%e %M %U %S' -o "$scenes/time" "$build/planner/pathplanner" --batch "$scenes/$name.scene" \
      > /dev/null || true
    tail -n 1 "$scenes/time" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }'
  done > "$scenes/runs"
  median() { cut -d' ' -f"$1" "$scenes/runs" | sort -n | sed -n "$(((runs + 1) / 2))p"; }
  printf '%-12s %10s %10s %12s\n' "$name" "$(median 1)" "$(median 3)" "$(median 2)"
done
