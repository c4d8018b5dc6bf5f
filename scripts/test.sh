#!/usr/bin/env bash
# Set-up, build and run the whole test suite: the native tests (release build; KALO_PRESET=sanitize for
# ASan+UBSan), then the browser build played in Chromium (KALO_BROWSER_TEST=0 leaves that out; the sanitizer
# run always does).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${KALO_PRESET:-release}"
browser="${KALO_BROWSER_TEST:-1}"
[ "$preset" = release ] || browser=0
if [ "$browser" = 1 ]; then bash scripts/setup.sh web browser; else bash scripts/setup.sh; fi
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" -LE browser
[ "$browser" = 1 ] || exit 0

bash scripts/web.sh --build
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset "$preset" -L browser
