#!/usr/bin/env bash
# Installs what is missing, runs the static checks (scripts/lint.sh: the
# layer order of the includes, cppcheck, clang-format), builds, and runs every
# test: the unit tests and the programs in a real X server, the README's
# screenshots, the Debian package (checked by lintian, and installed, run and
# removed again when run as root), then the unit tests and the programs again
# under AddressSanitizer with UndefinedBehaviorSanitizer, the threaded unit
# tests under ThreadSanitizer, and the stream fuzzer. Each stage's time is
# printed at the end, also when a stage fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stage_times=()
stage() {  # stage NAME COMMAND...: runs the command and keeps its time
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  stage_times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
}
print_stage_times() {
  echo "=== Stage times (the whole run: $SECONDS s)"
  if [ ${#stage_times[@]} -gt 0 ]; then printf '%s\n' "${stage_times[@]}"; fi
}
trap print_stage_times EXIT

# The system's Python, for which install-deps.sh installs python3-websocket,
# also where another python3 comes first on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
jobs=$(nproc)
asan_env=(env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  LSAN_OPTIONS="suppressions=$root/tests/gui/lsan_suppressions.txt:print_suppressions=0")

stage "install missing packages" bash scripts/install-deps.sh
stage "lint" bash scripts/lint.sh

# One tree for the tests and the package: the package's own configuration
# (release build for /usr, hardened) with the tests and benchmarks added. The
# package holds only what the install rules name, so it is the one
# scripts/package.sh builds alone.
stage "build: programs, tests, benchmarks, package" \
  bash scripts/package.sh build-release -DTINTLIMB_TESTS=ON -DTINTLIMB_BENCH=ON
stage "unit tests" ctest --test-dir build-release --output-on-failure -j "$jobs" -L unit
# GUI tests run side by side: each owns its X server and asks for free ports;
# those on the default port take turns (RESOURCE_LOCK in tests/CMakeLists.txt).
stage "GUI tests" ctest --test-dir build-release --output-on-failure -j "$jobs" -L gui

shots=$(mktemp -d)
stage "README screenshots" env TINTLIMB_BIN="$root/build-release" "$python" scripts/screenshots.py "$shots"
rm -rf "$shots"

deb=$(ls build-release/tintlimb_*.deb)
stage "lintian" lintian --fail-on error "$deb"
if [ "$(id -u)" -eq 0 ]; then
  stage "package: install, run, remove" env PYTHONPATH=tests/gui "$python" tests/packaging/installed_package_test.py "$deb"
else
  echo "Package install test skipped: it installs with apt-get and needs root."
fi

stage "build: AddressSanitizer+UBSan" bash scripts/build.sh build-asan \
  -DTINTLIMB_SANITIZE=address,undefined -DTINTLIMB_PROGRAMS=ON -DTINTLIMB_BENCH=OFF
stage "unit tests, ASan+UBSan" ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
# The sanitized programs under the GUI tests, which fail on any report a
# program writes; leaks inside system libraries are suppressed by name.
stage "GUI tests, ASan+UBSan" "${asan_env[@]}" ctest --test-dir build-asan --output-on-failure -j "$jobs" -L gui

# ThreadSanitizer: only the executables of the threaded tests.
stage "build: ThreadSanitizer (threaded tests)" bash scripts/build.sh build-tsan --target threads_tests \
  -DTINTLIMB_SANITIZE=thread -DTINTLIMB_PROGRAMS=OFF -DTINTLIMB_BENCH=OFF
stage "threaded tests, TSan" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

if [ -x scripts/fuzz.sh ]; then stage "fuzzer" bash scripts/fuzz.sh; fi
echo "All tests passed."
