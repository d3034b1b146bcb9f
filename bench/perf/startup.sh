#!/bin/sh
# Start-up: from starting the process to its window mapped, for the program and for a bare
# frame of the same size (perf_window bare), the median of several runs each.
# Needs an X server and a private network namespace; bench/run.sh provides both.
#   startup.sh PROGRAM PERF_WINDOW [RUNS]
set -eu
program=$1
perf_window=$2
runs=${3:-15}
title="Tarnwick Toolkit v1.0"

# Milliseconds from starting the command to its window mapped (xdotool polled every few ms;
# --sync itself polls only twice a second).
once() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$* ended before its window was mapped" >&2; break; }
  done
  end=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

median() {
  for _ in $(seq "$runs"); do once "$@"; done | sort -n | sed -n "$((runs / 2 + 1))p"
}

app_ms=$(median "$program")
bare_ms=$(median "$perf_window" bare)
echo "start-up to window mapped: $app_ms ms (reference: bare frame of the same size $bare_ms ms, ratio $(echo "scale=2; $app_ms / $bare_ms" | bc))"
