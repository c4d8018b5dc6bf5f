#!/usr/bin/env bash
# The whole career, raced headless by the scripted player for a few seeds, summed up per decade of levels:
# races needed per level, wins, losses, the median winning margin, set-backs, and the scripted player's lap
# times per track and car (see bench/career_summary.py for the definitions).
#
# Usage: bench/career_bench.sh [path/to/kalo] [levels]
#   SEEDS="11 12 13"  seeds of the runs (one whole career each)
#   TRIES=5           races per level before a run gives up on it
#   FIELD_WAIT=120    game seconds each race waits on its result panel for the rest of the field
#   JOBS=3            runs at once
#   OUT=DIR           keep the reports (and each run's terminal output) there; default: a temporary folder
#   SOLO=1            every level without opponents: the scripted player's own lap times, no traffic
set -euo pipefail
kalo="${1:-build/release/apps/kalo}"
levels="${2:-1-50}"
seeds="${SEEDS:-11 12 13}"
tries="${TRIES:-5}"
wait="${FIELD_WAIT:-120}"
jobs="${JOBS:-3}"
[ -x "$kalo" ] || { echo "career_bench.sh: no $kalo (build the release preset first)" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${OUT:-}" ]; then
  out="$OUT"
  mkdir -p "$out"
else
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
fi

run() {
  local seed="$1"
  rm -rf "$out/data-$seed"
  # A run that gives up on a level exits non-zero; its report still counts.
  "$kalo" --headless --data-dir "$out/data-$seed" --autoplay "$levels" --seed "$seed" --tries "$tries" \
    --field-wait "$wait" ${SOLO:+--solo} --report "$out/career-$seed.json" >"$out/career-$seed.out" 2>&1 || true
  rm -rf "$out/data-$seed"
}

running=0
for seed in $seeds; do
  run "$seed" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

reports=()
for seed in $seeds; do
  if [ -s "$out/career-$seed.json" ]; then
    reports+=("$out/career-$seed.json")
  else
    echo "career_bench.sh: seed $seed wrote no report; its output:" >&2
    tail -5 "$out/career-$seed.out" >&2 || true
  fi
done
[ "${#reports[@]}" -gt 0 ] || exit 1
echo "kalo $levels, seeds $seeds, $tries tries a level, field wait $wait s${SOLO:+, no opponents}"
python3 "$here/career_summary.py" --tries "$tries" --field-wait "$wait" "${reports[@]}"
