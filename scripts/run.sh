#!/usr/bin/env bash
# Installs what is missing to build and run, builds only the programs it
# starts (tests and benchmarks are scripts/test.sh's business), and runs them
# from the assets folder (where the background pictures are).
#   run.sh                 the server sharing its arm, with a client watching it
#   run.sh tintlimb-server | tintlimb-client | tintlimb | pathplanner [options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
bin="$root/build-run"

build() {
  cmake -S "$root" -B "$bin" -DTINTLIMB_TESTS=OFF -DTINTLIMB_BENCH=OFF >/dev/null
  cmake --build "$bin" -j "$(nproc)" --target "$@"
}

program="${1:-demo}"
case "$program" in
  demo) build tintlimb-server tintlimb-client ;;
  tintlimb-server | tintlimb-client | tintlimb | pathplanner) build "$program" ;;
  *) echo "unknown program: $program" >&2; exit 2 ;;
esac
cd "$root/assets"

case "$program" in
  demo)
    # The server opens its window at once and takes viewers at any time;
    # more clients may join from other terminals or machines.
    "$bin/server/tintlimb-server" --share &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT
    # Wait until it listens on 27015 (hex 6987), on its IPv6 and IPv4 socket.
    for _ in $(seq 100); do
      grep -qi ':6987 0\+:0000 0A' /proc/net/tcp6 /proc/net/tcp 2>/dev/null && break
      sleep 0.1
    done
    "$bin/client/tintlimb-client" localhost
    wait $server
    ;;
  tintlimb-server) shift; exec "$bin/server/tintlimb-server" "$@" ;;
  tintlimb-client) shift; exec "$bin/client/tintlimb-client" "$@" ;;
  tintlimb) shift; exec "$bin/solo/tintlimb" "$@" ;;
  pathplanner) shift; exec "$bin/planner/pathplanner" "$@" ;;
esac
