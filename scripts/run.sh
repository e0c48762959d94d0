#!/usr/bin/env bash
# Installs what is missing to build and run, builds only the programs it
# starts (tests and benchmarks are scripts/test.sh's business) into build-run/,
# and runs them in the folder it was started from, so that Ctrl+S and saved
# scenes land there; the background pictures are read from assets/
# (TINTLIMB_DATA_DIR).
#   run.sh [--port N]      the server sharing its arm on port N (default 27015),
#                          with a client watching it, its window beside the server's
#   run.sh tintlimb-server | tintlimb-client | tintlimb | pathplanner | tintlimb-replay | tintlimb-ctl [options...]
# TINTLIMB_RUN_BIN=DIR runs the programs already built in DIR instead: nothing
# is installed or built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TINTLIMB_DATA_DIR="$root/assets"

usage() {
  echo "run.sh: $1" >&2
  echo "Usage: bash scripts/run.sh [--port N]" >&2
  echo "       bash scripts/run.sh tintlimb-server|tintlimb-client|tintlimb|pathplanner|tintlimb-replay|tintlimb-ctl [OPTION]..." >&2
  exit 2
}

program=demo
port=27015
case "${1:-}" in
  "") ;;
  --port)
    [ $# -ge 2 ] || usage "--port needs a number"
    port=$2
    [ $# -eq 2 ] || usage "unexpected argument '$3'"
    ;;
  --port=*) port=${1#--port=}; [ $# -eq 1 ] || usage "unexpected argument '$2'" ;;
  tintlimb-server | tintlimb-client | tintlimb | pathplanner | tintlimb-replay | tintlimb-ctl)
    program=$1
    shift
    ;;
  *) usage "unknown program or option: $1" ;;
esac
if [ "$program" = demo ] && ! [[ "$port" =~ ^[1-9][0-9]{0,4}$ && "$port" -ge 1 && "$port" -le 65535 ]]; then
  usage "--port needs a number from 1 to 65535, not '$port'"
fi

declare -A folder=([tintlimb-server]=server [tintlimb-client]=client [tintlimb]=solo [pathplanner]=planner
                   [tintlimb-replay]=replay [tintlimb-ctl]=ctl)
if [ -n "${TINTLIMB_RUN_BIN:-}" ]; then
  bin=$TINTLIMB_RUN_BIN
else
  bash "$root/scripts/install-deps.sh" run
  bin="$root/build-run"
  targets=("$program")
  [ "$program" = demo ] && targets=(tintlimb-server tintlimb-client)
  cmake -S "$root" -B "$bin" -DTINTLIMB_TESTS=OFF -DTINTLIMB_BENCH=OFF >/dev/null
  cmake --build "$bin" -j "$(nproc)" --target "${targets[@]}"
fi

if [ "$program" != demo ]; then
  exec "$bin/${folder[$program]}/$program" "$@"
fi

# The server opens its window at once and takes viewers at any time; more
# clients may join from other terminals or machines.
"$bin/server/tintlimb-server" --share --port "$port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
# Wait until it listens on the port, on its IPv6 and IPv4 socket.
hex=$(printf '%04X' "$port")
for _ in $(seq 100); do
  grep -qi ":$hex 0\+:0000 0A" /proc/net/tcp6 /proc/net/tcp 2>/dev/null && break
  kill -0 $server 2>/dev/null || exit 1 # it could not start: it has said why
  sleep 0.1
done
# The server's window is 950 pixels wide at (10, 10): the client's opens beside it.
TINTLIMB_WINDOW_POSITION=980,10 "$bin/client/tintlimb-client" --port "$port" localhost
wait $server
