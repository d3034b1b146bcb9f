#!/usr/bin/env bash
# Installs what building and running need (only the missing packages), builds the two
# programs side by side with what `cmake --install` copies (no tests, no benchmarks) and
# starts the window (arguments go to the tool, e.g. --verbose).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarnwick_programs
exec build/tarnwick-toolkit "$@"
