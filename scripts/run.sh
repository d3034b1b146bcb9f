#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window (arguments go to the tool, e.g. --verbose).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/tarnwick-toolkit "$@"
