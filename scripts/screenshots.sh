#!/usr/bin/env bash
# Photographs every menu panel, popup and race screen at phone, tablet and desktop sizes, on a fresh profile,
# with SDL's offscreen driver (no display needed), and checks each screen's layout as it goes.
#   bash scripts/screenshots.sh [OUT_DIR] [WxH ...]
# Writes OUT_DIR/<W>x<H>/<screen>.png (default docs/screenshots) and exits non-zero when any layout check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
shift || true
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then sizes=(1280x720 2400x1080 1024x768 540x960); fi
cmake --preset release >/dev/null
cmake --build build/release --target kalo -j 4 >/dev/null
status=0
for size in "${sizes[@]}"; do
  data="$(mktemp -d)"
  mkdir -p "$out/$size"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./build/release/apps/kalo --window "$size" --data-dir "$data" \
    --tour "$out/$size" 2>"$data/stderr.log" || status=1
  rm -rf "$data"
done
exit $status
