#!/usr/bin/env bash
# Builds the game for phones' browsers into build/web/ and serves that folder at http://127.0.0.1:8080
# with scripts/serve.py (precompressed files, application/wasm, cache headers).
#   web.sh [--port N] [--build]     --build only builds and exits
# Installs what is missing first (Debian 12): emscripten, and SDL2, Bullet and SQLite built from Debian's
# source packages (cached under build/web-deps, so the second build is quick).
set -euo pipefail
cd "$(dirname "$0")/.."
port=8080
serve=1
while [ $# -gt 0 ]; do
  case "$1" in
    --port)
      [[ "${2:-}" =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] || { echo "web.sh: --port needs a number from 1 to 65535" >&2; exit 2; }
      port="$2"
      shift 2
      ;;
    --build) serve=0; shift ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "web.sh: unknown option \"$1\" (--port N, --build)" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh web
bash scripts/web-deps.sh
export NODE_PATH=/usr/share/nodejs
jobs="$(nproc)"
# The home-screen icons are drawn by the game's own picture code, built for this machine.
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" --target kalo_icon
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
./build/release/apps/kalo_icon build/web/icons
# What a phone downloads: the brotli copy where there is one, else the file itself (the icons).
sent=$(cd build/web && find . -type f ! -name '*.br' ! -name '*.gz' -exec sh -c 'if [ -f "$1.br" ]; then wc -c <"$1.br"; else wc -c <"$1"; fi' _ {} \; | awk '{s+=$1} END {print s}')
echo "Browser build in build/web/: $(du -sh build/web | cut -f1) on disk, $((sent / 1024)) KiB sent with brotli"

[ "$serve" -eq 1 ] || exit 0
echo "Ctrl+C stops. A phone needs HTTPS for tilt on iOS."
exec python3 scripts/serve.py build/web --port "$port"
