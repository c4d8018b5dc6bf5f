#!/usr/bin/env bash
# Set-up, build and start the game. Extra arguments go to kalo (see: kalo --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build build/release --target kalo
exec ./build/release/apps/kalo "$@"
