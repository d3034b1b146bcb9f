#!/bin/sh
# Start-up: from starting the process to its window mapped, for the program and for a frame
# of the same size that shows a text line and a list (perf_window bare), the median of
# several runs each, started in turns.
# Needs an X server and a private network namespace; bench/run.sh provides both.
#   startup.sh PROGRAM PERF_WINDOW [RUNS]
set -eu
program=$1
perf_window=$2
runs=${3:-15}
title="Tarnwick Toolkit v1.0"

# Milliseconds from starting the command to its window mapped (xdotool polled every few ms;
# --sync itself polls only twice a second). Nothing when the command ended before that (now
# and then the program cannot open the display while the polling keeps the server busy).
once() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$* ended before its window was mapped" >&2
      wait "$pid" 2>/dev/null || true
      return 0
    fi
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

# The median of a list of times, one a line (the runs that mapped their window).
median() {
  times=$(grep . | sort -n)
  count=$(echo "$times" | grep -c .)
  echo "$times" | sed -n "$((count / 2 + 1))p"
}

# The two are started in turns, so that a change in the machine's load falls on both alike.
app_times=""
bare_times=""
for _ in $(seq "$runs"); do
  app_times="$app_times $(once "$program")"
  bare_times="$bare_times $(once "$perf_window" bare)"
done
app_ms=$(echo $app_times | tr ' ' '\n' | median)
bare_ms=$(echo $bare_times | tr ' ' '\n' | median)
echo "start-up to window mapped: $app_ms ms (reference: a frame of the same size with a text line and a list $bare_ms ms, ratio $(echo "scale=2; $app_ms / $bare_ms" | bc))"
