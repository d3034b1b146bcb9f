#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $1) and runs each for a bounded
# time (FUZZ_SECONDS, default 55) from the committed corpus and the test fixtures;
# fuzz_listen_line compares listen's line written from the flat reading with the tree's.
# New inputs go to a scratch folder; a crash leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-55}
CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON \
  -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_decode fuzz_command fuzz_listen_line
mkdir -p "$dir/crashes"
for name in decode command listen_line; do
  scratch=$(mktemp -d)
  echo "fuzz_$name: ${seconds}s"
  status=0
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  "$dir/fuzz/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=2048 -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" \
    "$scratch" "fuzz/corpus/$name" tests/fixtures >"$dir/fuzz_$name.log" 2>&1 || status=$?
  grep -E '^(Done|stat::number_of_executed_units|SUMMARY)' "$dir/fuzz_$name.log" || true
  [ "$status" -eq 0 ] || tail -n 60 "$dir/fuzz_$name.log"
  rm -rf "$scratch"
  [ "$status" -eq 0 ] || { echo "fuzz_$name failed (status $status)"; exit 1; }
done
