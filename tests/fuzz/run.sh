#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
# Usage: tests/fuzz/run.sh [seconds per target]   (CI runs a short pass; give more for a real hunt)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-20}"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target all_fuzz_targets
for bin in build/fuzz/tests/fuzz/*_fuzz; do
  corpus="build/fuzz/corpus/$(basename "$bin")"
  mkdir -p "$corpus"
  echo "fuzzing $(basename "$bin") for ${seconds}s"
  seeds=()
  [ "$(basename "$bin")" = track_fuzz ] && seeds=(content/tracks)
  "$bin" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
