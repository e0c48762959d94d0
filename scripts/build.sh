#!/usr/bin/env bash
# Configures and builds one build tree:
#   build.sh DIR [--target NAME...] [cmake options...]
# With --target, only those targets (and what they need) are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
targets=()
while [ "${1:-}" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)" "${targets[@]}"
