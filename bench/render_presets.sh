#!/usr/bin/env bash
# render_bench's race (Track0, 11 cars, the heads-up display) for every quality preset at 960x540 and
# 1920x1080 on two cores: the median over `runs` runs of each run's median whole frame (rasterising
# included) and of its CPU time of all threads per frame. Runs of the presets alternate, so that the
# machine's load falls on all alike.
#
# Usage: bench/render_presets.sh [path/to/render_bench] [runs] [frames]
set -euo pipefail
# Two cores to run on (the machine may be shared: pick two that nobody else is pinned to).
cores="${CORES:-0,1}"
bench="${1:-build/release/bench/render_bench}"
runs="${2:-3}"
frames="${3:-150}"
[ -x "$bench" ] || { echo "render_presets.sh: no $bench (build the release preset first)" >&2; exit 2; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for size in 960x540 1920x1080; do
  declare -A whole=() cpu=() scene=()
  for run in $(seq "$runs"); do
    for q in low medium high; do
      out="$(taskset -c "$cores" "$bench" "$frames" race --quality "$q" --size "$size" 2>/dev/null)"
      whole[$q]+="$(sed -nE 's/.*whole frame, median +([0-9.]+) ms.*/\1/p' <<<"$out") "
      cpu[$q]+="$(sed -nE 's/.*CPU of all threads, median +([0-9.]+) ms.*/\1/p' <<<"$out") "
      scene[$q]="$(sed -nE 's/.*\(3D at ([0-9x]+)\).*/\1/p' <<<"$out")"
    done
  done
  for q in low medium high; do
    # shellcheck disable=SC2086
    printf '%-9s %-6s 3D %-9s whole frame %6.1f ms (runs: %s)  CPU of all threads %6.1f ms\n' "$size" "$q" \
      "${scene[$q]}" "$(median ${whole[$q]})" "$(echo ${whole[$q]} | tr ' ' '/')" "$(median ${cpu[$q]})"
  done
  unset whole cpu scene
done
