#!/usr/bin/env bash
# Set-up, build and run the whole test suite (release build; KALO_PRESET=sanitize for ASan+UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
preset="${KALO_PRESET:-release}"
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build "build/$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
