#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $1) and runs them all; the figures go to
# standard output and to build-bench/results.txt. Every network figure is taken in a private
# network namespace, and the window under its own X server, all on the cores BENCH_CPUS
# (default: the last three); SOAK_SECONDS sets the length of the soak (default 600). The
# pictures go to build-bench/pictures (the run's own folder); each stage prints the load
# average as it starts, which tells how far the other work on the machine may have moved it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_json perf_intake perf_json_memory perf_window perf_panel startup_probe perf_marks tarnwick-cli tarnwick-toolkit
perf="$dir/bench/perf"
pictures="$(realpath "$dir")/pictures"
load() { echo "-- load average $(cut -d' ' -f1-3 /proc/loadavg) at $(date -u +%H:%M:%S) UTC"; }
cpus=${BENCH_CPUS:-$(($(nproc) - 3))-$(($(nproc) - 1))}
isolated() { taskset -c "$cpus" scripts/isolated.sh "$@"; }
windowed() { taskset -c "$cpus" scripts/isolated.sh --x11 "$@"; }
{
  echo "== machine: $(nproc) cores (benchmarks on $cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
  echo "== net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), rmem_default $(cat /proc/sys/net/core/rmem_default)"
  echo "== JSON reader and writer (bench/json)"
  taskset -c "$cpus" "$dir/bench/bench_json"
  echo "== JSON layer memory"
  load
  taskset -c "$cpus" "$perf/perf_json_memory"
  echo "== intake limit and receive buffer (plain receiver)"
  load
  isolated "$perf/perf_intake"
  echo "== tarnwick-cli listen --json, its lines read from a pipe"
  load
  isolated "$perf/perf_intake" --listen "$dir/tarnwick-cli"
  echo "== row states: ageing pass and duplicate marks"
  load
  taskset -c "$cpus" "$perf/perf_marks"
  echo "== window ingest (pictures in $pictures)"
  load
  windowed "$perf/perf_window" ingest "$pictures"
  echo "== settings panel: build time, and F1 under the largest datagrams"
  load
  windowed "$perf/perf_panel" build
  windowed "$perf/perf_panel" about
  echo "== window memory"
  load
  windowed "$perf/perf_window" memory
  echo "== soak"
  load
  windowed "$perf/perf_window" soak "${SOAK_SECONDS:-600}" "$pictures"
  echo "== start-up: spawn to MapNotify and to the first draw, ${STARTUP_ROUNDS:-25} rounds in turns"
  load
  windowed "$perf/startup_probe" "${STARTUP_ROUNDS:-25}" "$dir/tarnwick-toolkit" -- "$perf/perf_window" kinds -- "$perf/perf_window" bare
  load
} 2>&1 | tee "$dir/results.txt"
