#!/usr/bin/env bash
# The window build's start-up and memory on two cores (SDL's offscreen driver, Mesa's software renderer):
# the time from the program's start to its first frame shown (the game's own debug line), median of
# `runs` starts on an empty data folder; the peak resident memory of those runs (the menu); and, with
# --race, the peak resident memory of a whole rendered race (the scripted player races level 1).
#
# Usage: bench/window_startup.sh [path/to/kalo] [runs] [--race] [--quality low|medium|high]
set -euo pipefail
# Two cores to run on (the machine may be shared: pick two that nobody else is pinned to).
cores="${CORES:-0,1}"
kalo="${1:-build/release/apps/kalo}"
runs="${2:-5}"
shift $(( $# >= 2 ? 2 : $# ))
race=0
quality=medium
while [ $# -gt 0 ]; do
  case "$1" in
    --race) race=1 ;;
    --quality) quality="$2"; shift ;;
  esac
  shift
done
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
firsts=()
peaks=()
for _ in $(seq "$runs"); do
  dir="$(mktemp -d)"
  out="$(/usr/bin/time -f 'peak %M' taskset -c "$cores" "$kalo" --verbose --data-dir "$dir" --window 960x540 \
           --quality "$quality" --frames 1 2>&1)"
  firsts+=("$(sed -nE 's/.*First frame shown ([0-9]+) ms after the start.*/\1/p' <<<"$out")")
  peaks+=("$(sed -nE 's/^peak ([0-9]+)$/\1/p' <<<"$out")")
  rm -rf "$dir"
done
printf 'first frame at 960x540, %s: median %s ms after the start (runs: %s); peak memory %.1f MB\n' "$quality" \
  "$(median "${firsts[@]}")" "$(echo "${firsts[@]}" | tr ' ' '/')" "$(median "${peaks[@]}" | awk '{print $1 / 1024}')"
if [ "$race" = 1 ]; then
  dir="$(mktemp -d)"
  out="$(/usr/bin/time -f 'peak %M' taskset -c "$cores" "$kalo" --data-dir "$dir" --window 960x540 --quality "$quality" \
           --autoplay 1 2>&1)"
  rm -rf "$dir"
  printf 'a rendered race (autoplay of level 1) at 960x540, %s: peak memory %.1f MB (%s)\n' "$quality" \
    "$(sed -nE 's/^peak ([0-9]+)$/\1/p' <<<"$out" | awk '{print $1 / 1024}')" "$(grep -m1 '^autoplay:' <<<"$out")"
fi
