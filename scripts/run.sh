#!/usr/bin/env bash
# Installs what is missing, builds, and runs a program from the assets folder
# (where the background pictures are).
#   run.sh                 the server with a client connected to it on this machine
#   run.sh tintlimb-server | tintlimb-client | tintlimb | pathplanner [options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" build
bin="$root/build"
cd "$root/assets"

case "${1:-demo}" in
  demo)
    "$bin/server/tintlimb-server" &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT
    # Wait until the server listens on 27015 (hex 6987); connecting to find out
    # would take the server's one client place.
    for _ in $(seq 100); do
      grep -qi ':6987 00000000:0000 0A' /proc/net/tcp && break
      sleep 0.1
    done
    "$bin/client/tintlimb-client" localhost
    wait $server
    ;;
  tintlimb-server) shift; exec "$bin/server/tintlimb-server" "$@" ;;
  tintlimb-client) shift; exec "$bin/client/tintlimb-client" "$@" ;;
  tintlimb) shift; exec "$bin/solo/tintlimb" "$@" ;;
  pathplanner) shift; exec "$bin/planner/pathplanner" "$@" ;;
  *) echo "unknown program: $1" >&2; exit 2 ;;
esac
