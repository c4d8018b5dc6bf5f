#!/usr/bin/env bash
# A real race's sound as the player hears it, and what a phone's small speaker keeps of it. The window build
# plays level 1 with the scripted player (SDL's offscreen video; SDL's disk audio driver writes the mixed
# output, 32-bit float stereo at 44,100 Hz), then sox prints the level of the whole capture and of the race
# (seconds 5 to 135: the lights to the last lap), as it is and through 400 Hz and 800 Hz high-passes (what a
# phone's speaker roughly passes). With --no-music the profile has the music switched off (Kalo_Music 0), so
# the two captures tell the music's share. With --spectrogram the picture of the capture goes beside it.
#
# Usage: bench/audio_capture.sh [path/to/kalo] [seed] [out.raw] [--no-music] [--spectrogram]
# Needs sox (bash scripts/setup.sh audio).
set -euo pipefail
kalo="${1:-build/release/apps/kalo}"
seed="${2:-3}"
out="${3:-/tmp/kalo-race-audio.raw}"
shift $(($# >= 3 ? 3 : $#))
music=1
picture=0
for a in "$@"; do
  case "$a" in
    --no-music) music=0 ;;
    --spectrogram) picture=1 ;;
    *) echo "audio_capture.sh: unknown option \"$a\"" >&2; exit 2 ;;
  esac
done
command -v sox >/dev/null || { echo "audio_capture.sh needs sox: bash scripts/setup.sh audio" >&2; exit 1; }
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
if [ "$music" -eq 0 ]; then
  "$kalo" --headless --frames 1 --data-dir "$data" >/dev/null 2>&1
  python3 - "$data/settings.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT OR REPLACE INTO settings(key, type, value) VALUES('Kalo_Music', 'int', 0)")
db.commit()
EOF
fi
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" \
  "$kalo" --autoplay 1 --tries 1 --seed "$seed" --data-dir "$data" --window 844x390 --quality low >"$data/out.log" 2>&1
grep '^autoplay:' "$data/out.log" || true
rms() { sox -t f32 -r 44100 -c 2 "$out" -n remix 1 $1 $2 stats 2>&1 | awk '/RMS lev dB/ {print $4}'; }
for part in "whole capture|" "race, 5-135 s|trim 5 130"; do
  name="${part%%|*}"
  trim="${part#*|}"
  flat=$(rms "$trim" "")
  hp4=$(rms "$trim" "highpass 400")
  hp8=$(rms "$trim" "highpass 800")
  printf '%s: RMS %s dB; through a 400 Hz high-pass %s dB (%+.2f dB); through 800 Hz %s dB (%+.2f dB)\n' \
    "$name" "$flat" "$hp4" "$(echo "$hp4 - $flat" | bc)" "$hp8" "$(echo "$hp8 - $flat" | bc)"
done
if [ "$picture" -eq 1 ]; then
  sox -t f32 -r 44100 -c 2 "$out" -n remix 1 rate 22050 spectrogram -o "${out%.raw}.png" -x 1400 -y 400 -z 80
  echo "spectrogram: ${out%.raw}.png"
fi
