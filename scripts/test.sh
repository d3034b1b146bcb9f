#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, command-line and window tests.
# The window tests make their own private network namespace and X server (see tests/gui/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
