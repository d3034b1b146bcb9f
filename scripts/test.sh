#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, command-line and window tests.
# The window tests make their own private network namespace and X server (see tests/gui/).
# The unit tests once more against the JSON layer's portable byte loops.
# Then the same tests again built with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz targets for a bounded time (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Warnings are errors here: a clean build prints none.
scripts/build.sh build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"

# The JSON layer's byte loops, which a compiler without the SSE2 and word-at-a-time paths
# gets: only the unit tests, built and run once.
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_PORTABLE_JSON=ON \
  -DTARNWICK_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-portable -j"$(nproc)" --target tarnwick_unit_tests
build-portable/tests/tarnwick_unit_tests --gtest_brief=1

scripts/build.sh build-asan -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Leaks of the GUI toolkit's own libraries are not ours; see the file for what and why.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600

FUZZ_SECONDS=${FUZZ_SECONDS:-55} fuzz/run.sh build-fuzz
