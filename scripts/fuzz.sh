#!/usr/bin/env bash
# Builds the client's stream fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs it for a bounded time:
# FUZZ_SECONDS (default 30) and at most 512 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" \
  -DTINTLIMB_FUZZ=ON -DTINTLIMB_PROGRAMS=OFF -DTINTLIMB_BENCH=OFF \
  -DTINTLIMB_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -Wno-unknown-warning-option" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target joint_state_stream_fuzz

# Seeds: whole messages in one piece, split, doubled, with an over-long field,
# with angles beyond a turn or beyond finite radians, and with a clear token.
seeds="$dir/seeds"
mkdir -p "$seeds" "$dir/corpus"
printf '\x0b0 90 0 0 0 ' >"$seeds/one"
printf '\x050 91.\x085 0 0 1 ' >"$seeds/split"
printf '\x000 91 0 0 0 0 92 0 0 0 0 1.23457e-05 -45 450 2 ' >"$seeds/several"
printf '\x503 11111111111111111111111111111111111111111111111111111111111111111111111 5 5 0 ' >"$seeds/long"
printf '\x000 540 -0 1e308 1 0 -180 5.8e307 118505 1 ' >"$seeds/absurd"
printf '\x1a@470,140 0 91 0 0 1 @-5,7 ' >"$seeds/dots"
printf '\x21@470,140 0 91 0 0 1 #clear @-5,7 ' >"$seeds/clear"

log="$dir/fuzz.log"
status=0
# A 64 MB quarantine for freed memory: the default 256 MB alone would take half
# of the 512 MB limit.
ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
"$dir/tests/client/joint_state_stream_fuzz" -max_total_time="$seconds" -rss_limit_mb=512 \
  -dict="$root/tests/client/joint_state_stream.dict" \
  -print_final_stats=1 "$dir/corpus" "$seeds" >"$log" 2>&1 || status=$?
grep -E 'DONE +cov|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|ERROR|SUMMARY' "$log" || true
if [ "$status" -ne 0 ]; then tail -n 40 "$log"; fi
exit "$status"
