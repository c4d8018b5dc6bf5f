#!/usr/bin/env bash
# Whole-process start-up: `kalo --headless --frames 1` on an empty data folder, wall milliseconds.
# Usage: bench/startup.sh [path/to/kalo] [runs]
set -euo pipefail
kalo="${1:-build/release/apps/kalo}"
runs="${2:-20}"
times=()
for _ in $(seq "$runs"); do
  dir="$(mktemp -d)"
  t0=$(date +%s%N)
  "$kalo" --headless --frames 1 --data-dir "$dir" >/dev/null 2>&1
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
  rm -rf "$dir"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
printf 'kalo --headless --frames 1, empty data folder: median %d.%03d ms over %d runs (min %d.%03d ms)\n' \
  $((median / 1000)) $((median % 1000)) "$runs" $((sorted[0] / 1000)) $((sorted[0] % 1000))
