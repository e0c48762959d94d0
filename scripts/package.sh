#!/usr/bin/env bash
# Builds the Debian package: package.sh [DIR [cmake options...]] (default DIR
# build-package) leaves DIR/tintlimb_<version>_<arch>.deb. The programs are
# built for /usr, with the usual hardening flags, and without tests or
# benchmarks unless the options add them (the package holds only what the
# install rules name, so it is the same package either way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:-build-package}
[ $# -gt 0 ] && shift
dir="$root/$name"
bash "$root/scripts/build.sh" "$name" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTINTLIMB_TESTS=OFF -DTINTLIMB_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" "$@"
rm -f "$dir"/tintlimb_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/tintlimb_*.deb
