#!/usr/bin/env bash
# The headless game's race speed beside TORCS's results-only mode, in the same run on the same two cores:
# simulated seconds per CPU second of each whole process. TORCS races 11 robots for 3 laps of its forza
# track (the race file is written here; its race lasts until the last car is classified); the game races
# 11 cars (LEVEL 47's field) for 3 laps on each of its 8 tracks (race_bench). Runs alternate, so that the
# machine's load falls on both alike.
#
# Usage: bench/torcs_compare.sh [path/to/race_bench] [runs]
#   COUNT=1   count instructions instead of timing (valgrind's callgrind, once each; the machine's load does not
#             move these): TORCS's whole process tree (its start script and the helpers it runs included) for the
#             same race, and the game's race_bench for LAPS laps (default 1, as bench/README.md quotes it)
# Needs Debian's torcs package (apt-get install torcs); it is for this comparison only, not for the game.
set -euo pipefail
# Two cores to run on (the machine may be shared: pick two that nobody else is pinned to).
cores="${CORES:-0,1}"
bench="${1:-build/release/bench/race_bench}"
runs="${2:-3}"
torcs="$(command -v torcs || true)"
[ -z "$torcs" ] && [ -x /usr/games/torcs ] && torcs=/usr/games/torcs
if [ -z "$torcs" ]; then
  echo "torcs_compare.sh: TORCS is not installed; install it with: apt-get install torcs" >&2
  exit 2
fi
[ -x "$bench" ] || { echo "torcs_compare.sh: no $bench (build the release preset first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
race="$work/race.xml"
{
  cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE params SYSTEM "params.dtd">
<params name="Bench Race" type="param" mode="mw">
  <section name="Header">
    <attstr name="name" val="Bench Race"/>
    <attstr name="description" val="11 robots, 3 laps of forza, results only"/>
    <attnum name="priority" val="10"/>
  </section>
  <section name="Tracks">
    <attnum name="maximum number" val="1"/>
    <section name="1">
      <attstr name="name" val="forza"/>
      <attstr name="category" val="road"/>
    </section>
  </section>
  <section name="Races">
    <section name="1">
      <attstr name="name" val="Race"/>
    </section>
  </section>
  <section name="Race">
    <attnum name="distance" val="0"/>
    <attstr name="type" val="race"/>
    <attstr name="starting order" val="drivers list"/>
    <attstr name="restart" val="no"/>
    <attstr name="display mode" val="results only"/>
    <attnum name="laps" val="3"/>
    <section name="Starting Grid">
      <attnum name="rows" val="2"/>
      <attnum name="distance to start" val="25"/>
      <attnum name="distance between columns" val="20"/>
      <attnum name="offset within a column" val="10"/>
      <attnum name="initial speed" val="0"/>
      <attnum name="initial height" val="0.2"/>
    </section>
  </section>
  <section name="Drivers">
    <attnum name="maximum number" val="40"/>
    <attstr name="focused module" val="berniw"/>
    <attnum name="focused idx" val="1"/>
XML
  # Eleven robots that all finish: ten of "bt" (the cheapest of Debian's robots to simulate, so the hardest
  # field to beat) and one "berniw".
  i=1
  for d in "bt 0" "bt 1" "bt 2" "bt 3" "bt 4" "bt 5" "bt 6" "bt 7" "bt 8" "bt 9" "berniw 1"; do
    set -- $d
    printf '    <section name="%d">\n      <attnum name="idx" val="%d"/>\n      <attstr name="module" val="%s"/>\n    </section>\n' \
      "$i" "$2" "$1"
    i=$((i + 1))
  done
  printf '  </section>\n</params>\n'
} > "$race"

# The simulated seconds of a TORCS race: until its last car is classified, the longest race time among the ranked.
torcs_sim() {
  local results
  results="$(find "$1/.torcs/results" -name '*.xml' | head -1)"
  sed -n '/<section name="Rank">/,/<\/section>/p' "$results" | grep 'name="time"' |
    sed -E 's/.*val="([0-9.e+-]+)".*/\1/' | sort -g | tail -1
}

if [ -n "${COUNT:-}" ]; then
  command -v valgrind >/dev/null || { echo "torcs_compare.sh: COUNT=1 needs valgrind (apt-get install valgrind)" >&2; exit 2; }
  laps="${LAPS:-1}"
  home="$work/count-home"
  mkdir -p "$home"
  HOME="$home" taskset -c "$cores" valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file="$work/torcs.%p.cg" "$torcs" -r "$race" > "$work/torcs.out" 2>&1
  sim="$(torcs_sim "$home")"
  tins="$(cat "$work"/torcs.*.cg | awk '/^totals:/ {s += $2} END {printf "%.0f", s}')"
  taskset -c "$cores" valgrind --tool=callgrind --callgrind-out-file="$work/game.cg" "$bench" "$laps" \
    > "$work/game.out" 2>&1
  gsim="$(sed -nE 's/^whole process: ([0-9.]+) simulated seconds.*/\1/p' "$work/game.out")"
  gins="$(awk '/^totals:/ {print $2}' "$work/game.cg")"
  awk -v ts="$sim" -v ti="$tins" -v gs="$gsim" -v gi="$gins" -v laps="$laps" 'BEGIN {
    t = ti / ts / 1e6; g = gi / gs / 1e6
    printf "TORCS: %.2f billion instructions for %.1f simulated s = %.1f million per simulated second\n", ti / 1e9, ts, t
    printf "game (race_bench %s): %.2f billion instructions for %.1f simulated s = %.1f million per simulated second\n", laps, gi / 1e9, gs, g
    printf "TORCS / game = %.2f (target >= 4)\n", t / g }'
  exit 0
fi

# CPU seconds (user + system) of a command, from GNU time's output file.
cpu_of() { awk '{print $1 + $2}' "$1"; }

torcs_rates=()
game_rates=()
for run in $(seq "$runs"); do
  # TORCS keeps its settings and results under $HOME/.torcs: a fresh one each run.
  home="$work/home$run"
  mkdir -p "$home"
  HOME="$home" /usr/bin/time -f "%U %S" -o "$work/torcs.time" taskset -c "$cores" "$torcs" -r "$race" > "$work/torcs.out" 2>&1
  results="$(find "$home/.torcs/results" -name '*.xml' | head -1)"
  sim="$(torcs_sim "$home")"
  cars="$(sed -n '/<section name="Rank">/,$p' "$results" | grep -c 'name="laps"' || true)"
  tcpu="$(cpu_of "$work/torcs.time")"
  trate="$(awk -v s="$sim" -v c="$tcpu" 'BEGIN{printf "%.1f", s / c}')"
  torcs_rates+=("$trate")

  /usr/bin/time -f "%U %S" -o "$work/game.time" taskset -c "$cores" "$bench" 3 > "$work/game.out" 2>&1
  gsim="$(sed -nE 's/^whole process: ([0-9.]+) simulated seconds.*/\1/p' "$work/game.out")"
  gcpu="$(cpu_of "$work/game.time")"
  grate="$(awk -v s="$gsim" -v c="$gcpu" 'BEGIN{printf "%.1f", s / c}')"
  game_rates+=("$grate")
  printf 'run %d: TORCS %s simulated s / %s CPU s = %s (%s cars classified); game %s simulated s / %s CPU s = %s\n' \
    "$run" "$sim" "$tcpu" "$trate" "$cars" "$gsim" "$gcpu" "$grate"
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
tm="$(median "${torcs_rates[@]}")"
gm="$(median "${game_rates[@]}")"
printf 'medians of %d runs, simulated seconds per CPU second on 2 cores: TORCS %s, game %s; game / TORCS = %s (target >= 3)\n' \
  "$runs" "$tm" "$gm" "$(awk -v g="$gm" -v t="$tm" 'BEGIN{printf "%.2f", g / t}')"
