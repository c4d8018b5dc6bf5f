#!/usr/bin/env bash
# Photographs the menu panels, popups and race screens at phone, tablet and desktop sizes, on a fresh profile,
# with SDL's offscreen driver (no display needed), and checks each screen's layout as it goes.
#   bash scripts/screenshots.sh [OUT_DIR] [WxH ...]
# Writes OUT_DIR/<W>x<H>/<screen>.png (default docs/screenshots, at 1280x720 2400x1080 1024x768 540x960) and
# exits non-zero when any layout check fails. The tour visits 15 screens; the ones in KEEP stay (all of them
# with ALL=1), so that the pictures kept in the repository stay few.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
shift || true
sizes=("$@")
if [ ${#sizes[@]} -eq 0 ]; then sizes=(1280x720 2400x1080 1024x768 540x960); fi
KEEP="menu-main menu-cars-locked menu-levels menu-avatars menu-shop race race-pause race-won race-lost"
cmake --preset release >/dev/null
cmake --build build/release --target kalo -j 4 >/dev/null
status=0
for size in "${sizes[@]}"; do
  data="$(mktemp -d)"
  mkdir -p "$out/$size"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./build/release/apps/kalo --window "$size" --data-dir "$data" \
    --tour "$out/$size" 2>"$data/stderr.log" || status=1
  rm -rf "$data"
  if [ "${ALL:-0}" != 1 ]; then
    for f in "$out/$size"/*.png; do
      name="$(basename "$f" .png)"
      case " $KEEP " in *" $name "*) ;; *) rm -f "$f" ;; esac
    done
  fi
done
exit $status
