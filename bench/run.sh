#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $1) and runs them all; the figures go to
# standard output and to build-bench/results.txt. Every network figure is taken in a private
# network namespace, and the window under its own X server, all on the cores BENCH_CPUS
# (default: the last three); SOAK_SECONDS sets the length of the soak (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_json perf_intake perf_json_memory perf_window perf_panel perf_marks tarnwick-cli tarnwick-toolkit
perf="$dir/bench/perf"
cpus=${BENCH_CPUS:-$(($(nproc) - 3))-$(($(nproc) - 1))}
isolated() { taskset -c "$cpus" scripts/isolated.sh "$@"; }
windowed() { taskset -c "$cpus" scripts/isolated.sh --x11 "$@"; }
{
  echo "== machine: $(nproc) cores (benchmarks on $cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
  echo "== net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), rmem_default $(cat /proc/sys/net/core/rmem_default)"
  echo "== JSON reader and writer (bench/json)"
  taskset -c "$cpus" "$dir/bench/bench_json"
  echo "== JSON layer memory"
  taskset -c "$cpus" "$perf/perf_json_memory"
  echo "== intake limit and receive buffer (plain receiver)"
  isolated "$perf/perf_intake"
  echo "== tarnwick-cli listen --json to /dev/null"
  isolated "$perf/perf_intake" --listen "$dir/tarnwick-cli"
  echo "== row states: ageing pass and duplicate marks"
  taskset -c "$cpus" "$perf/perf_marks"
  echo "== window ingest (pictures in $dir/pictures)"
  windowed "$perf/perf_window" ingest "$dir/pictures"
  echo "== settings panel: build time, and F1 under the largest datagrams"
  windowed "$perf/perf_panel" build
  windowed "$perf/perf_panel" about
  echo "== window memory"
  windowed "$perf/perf_window" memory
  echo "== soak"
  windowed "$perf/perf_window" soak "${SOAK_SECONDS:-600}"
  echo "== start-up"
  windowed bench/perf/startup.sh "$dir/tarnwick-toolkit" "$perf/perf_window"
} 2>&1 | tee "$dir/results.txt"
