#!/usr/bin/env bash
# Installs what Kalo Racing needs on Debian 12 (only what is missing). As root it runs apt-get itself;
# otherwise it prints the exact apt-get line to run and stops.
#   setup.sh            the native game, its tests and benchmarks
#   setup.sh web        also the browser build (emscripten, and what builds its libraries from Debian's sources)
#   setup.sh browser    also the browser tests (Chromium, WebKitGTK's WebDriver, Firefox ESR, Node.js and npm for
#                       their drivers, Xvfb for a display)
#   setup.sh audio      also sox, to measure and look at the game's sound (bench/README.md)
set -euo pipefail

PACKAGES=(
  build-essential g++ clang clang-format cmake ninja-build pkg-config git
  libsqlite3-dev libbullet-dev libsdl2-dev libgles-dev libegl-dev libstb-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  fonts-play fonts-dejavu-core xvfb xauth
)
for extra in "$@"; do
  case "$extra" in
    web) PACKAGES+=(emscripten python3 dpkg-dev tcl fonttools brotli gzip) ;;
    # A machine may have Node.js from elsewhere (with its own npm): then Debian's is not needed.
    browser)
      # WebKit and Firefox draw WebGL with Mesa's software GL on an Xvfb display; Chromium brings its own.
      # pulseaudio: a silent sound server for the tests, without which Firefox plays no sound at all.
      PACKAGES+=(chromium webkit2gtk-driver firefox-esr xvfb xauth libgl1-mesa-dri libegl-mesa0 libglx-mesa0
        pulseaudio)
      command -v node >/dev/null || PACKAGES+=(nodejs)
      command -v npm >/dev/null || PACKAGES+=(npm)
      ;;
    audio) PACKAGES+=(sox) ;;
    *) echo "setup.sh: unknown part \"$extra\" (web, browser, audio)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Kalo Racing needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
