#!/usr/bin/env bash
# The window build's start-up and memory on two cores (SDL's offscreen driver, Mesa's software renderer):
# the time from the program's start to its first frame shown (the game's own debug line), median of
# `runs` starts on an empty data folder; the peak memory of those runs (the menu); and, with --race, the
# peak memory of a whole rendered race (the scripted player races level 1); and, as the floor beneath
# both, that of render_bench's near-empty "boxes" scene (found beside kalo's build, or RENDER_BENCH=path).
# Memory is given three ways (bench/memory_peak.py): the peak resident memory (RSS, the kernel's own
# high-water mark); the peak of the process's private memory (anonymous and private dirty pages, sampled
# every 20 ms), what the game and its driver allocate; and, at that peak, how much of the RSS the
# software renderer's files (Mesa's LLVM library, its driver) held: code mapped from disk that no phone
# has.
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
here="$(cd "$(dirname "$0")" && pwd)"
sampler() { taskset -c "$cores" python3 "$here/memory_peak.py" "$@"; }
# The figures of one memory line: peak RSS, peak private, the renderer's files there.
rss_of() { sed -nE 's/.*peak rss ([0-9.]+) MB.*/\1/p' <<<"$1"; }
private_of() { sed -nE 's/.*peak private ([0-9.]+) MB.*/\1/p' <<<"$1"; }
files_of() { sed -nE "s/.*renderer's files held ([0-9.]+) MB.*/\1/p" <<<"$1"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
firsts=()
peaks=()
privates=()
files=()
for _ in $(seq "$runs"); do
  dir="$(mktemp -d)"
  out="$(sampler -- "$kalo" --verbose --data-dir "$dir" --window 960x540 --quality "$quality" --frames 1 2>&1)"
  mem="$(grep '^memory:' <<<"$out")"
  firsts+=("$(sed -nE 's/.*First frame shown ([0-9]+) ms after the start.*/\1/p' <<<"$out")")
  peaks+=("$(rss_of "$mem")")
  privates+=("$(private_of "$mem")")
  files+=("$(files_of "$mem")")
  rm -rf "$dir"
done
printf 'first frame at 960x540, %s: median %s ms after the start (runs: %s); peak memory %s MB, private %s MB, ' \
  "$quality" "$(median "${firsts[@]}")" "$(echo "${firsts[@]}" | tr ' ' '/')" "$(median "${peaks[@]}")" \
  "$(median "${privates[@]}")"
printf "the software renderer's files %s MB of it (medians)\n" "$(median "${files[@]}")"
if [ "$race" = 1 ]; then
  dir="$(mktemp -d)"
  out="$(sampler -- "$kalo" --data-dir "$dir" --window 960x540 --quality "$quality" --autoplay 1 2>&1)"
  rm -rf "$dir"
  mem="$(grep '^memory:' <<<"$out")"
  printf "a rendered race (autoplay of level 1) at 960x540, %s: peak memory %s MB, private %s MB, the software renderer's files %s MB (%s)\n" \
    "$quality" "$(rss_of "$mem")" "$(private_of "$mem")" "$(files_of "$mem")" "$(grep -m1 '^autoplay:' <<<"$out")"
fi
bench="${RENDER_BENCH:-$(dirname "$kalo")/../bench/render_bench}"
if [ -x "$bench" ]; then
  mem="$(sampler -- "$bench" 150 boxes --quality "$quality" 2>&1 | grep '^memory:')"
  printf "the floor, render_bench's boxes scene (150 frames), %s: peak memory %s MB, private %s MB, the software renderer's files %s MB\n" \
    "$quality" "$(rss_of "$mem")" "$(private_of "$mem")" "$(files_of "$mem")"
fi
