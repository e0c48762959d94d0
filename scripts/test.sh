#!/usr/bin/env bash
# Installs what is missing, runs the static checks (scripts/lint.sh: the
# layer order of the includes, cppcheck, clang-format), builds, and runs every
# test: the unit tests and the programs in a real X server, the README's
# screenshots, the Debian package (checked by lintian, and installed, run and
# removed again when run as root), then the unit tests and the programs again
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the threaded unit
# tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/lint.sh

# The system's Python, for which install-deps.sh installs python3-websocket,
# also where another python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

jobs=$(nproc)
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" -L unit)
(cd build && ctest --output-on-failure -L gui)

shots=$(mktemp -d)
"$python" scripts/screenshots.py "$shots"
rm -rf "$shots"

bash scripts/package.sh
deb=$(ls build-package/tintlimb_*.deb)
lintian --fail-on error "$deb"
if [ "$(id -u)" -eq 0 ]; then
  PYTHONPATH=tests/gui "$python" tests/packaging/installed_package_test.py "$deb"
else
  echo "Package install test skipped: it installs with apt-get and needs root."
fi

bash scripts/build.sh build-asan -DTINTLIMB_SANITIZE=address,undefined -DTINTLIMB_PROGRAMS=ON -DTINTLIMB_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j "$jobs" -L unit)
# The sanitized programs under the GUI tests, which fail on any report a
# program writes; leaks inside system libraries are suppressed by name.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/gui/lsan_suppressions.txt:print_suppressions=0" \
  ctest --output-on-failure -L gui)

bash scripts/build.sh build-tsan -DTINTLIMB_SANITIZE=thread -DTINTLIMB_PROGRAMS=OFF -DTINTLIMB_BENCH=OFF
(cd build-tsan && ctest --output-on-failure -j "$jobs" -L threads)

if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
echo "All tests passed."
