#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $1) and runs them all; the figures go to
# standard output and to build-bench/results.txt. Every network figure is taken in a private
# network namespace, and the window under its own X server.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_json perf_intake perf_json_memory perf_window perf_panel tarnwick-cli tarnwick-toolkit
perf="$dir/bench/perf"
isolated() {
  unshare -rn sh -c 'ip link set lo up; ip route add 255.255.255.255/32 dev lo; exec "$@"' isolated "$@"
}
windowed() {
  isolated xvfb-run -a -n $((200 + $$ % 4000)) -s "-screen 0 1280x1024x24" "$@"
}
{
  echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
  echo "== net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), rmem_default $(cat /proc/sys/net/core/rmem_default)"
  echo "== JSON reader and writer (bench/json)"
  "$dir/bench/bench_json"
  echo "== JSON layer memory"
  "$perf/perf_json_memory"
  echo "== intake limit and receive buffer (plain receiver)"
  isolated "$perf/perf_intake"
  echo "== tarnwick-cli listen --json to /dev/null"
  isolated "$perf/perf_intake" --listen "$dir/tarnwick-cli"
  echo "== window ingest"
  windowed "$perf/perf_window" ingest
  echo "== settings panel: build time, and F1 under the largest datagrams"
  windowed "$perf/perf_panel" build
  windowed "$perf/perf_panel" about
  echo "== window memory"
  windowed "$perf/perf_window" memory
  echo "== start-up"
  windowed bench/perf/startup.sh "$dir/tarnwick-toolkit" "$perf/perf_window"
} 2>&1 | tee "$dir/results.txt"
