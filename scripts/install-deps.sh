#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already present.
set -euo pipefail

packages=(
  cmake make g++ pkg-config python3
  libfltk1.3-dev fluid libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  clang libclang-rt-14-dev cppcheck clang-format
  xvfb xdotool imagemagick x11-utils fonts-dejavu-core
  libpng-dev desktop-file-utils lintian dpkg-dev file man-db
  libboost-dev
  chromium python3-websocket
)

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
