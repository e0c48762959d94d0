#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already present.
#   install-deps.sh        everything: building, running and testing
#   install-deps.sh run    only what building and running the programs needs
set -euo pipefail

run_packages=(
  cmake make g++ pkg-config libedit-dev
  libfltk1.3-dev fluid libpng-dev
  freeglut3-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libboost-dev libmosquitto-dev
)
test_packages=(
  python3 libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev cppcheck clang-format universal-ctags
  xvfb xdotool imagemagick x11-utils fonts-dejavu-core
  desktop-file-utils lintian dpkg-dev file man-db
  chromium python3-websocket
  mosquitto mosquitto-clients openssl
)

packages=("${run_packages[@]}")
if [ "${1:-all}" != run ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
