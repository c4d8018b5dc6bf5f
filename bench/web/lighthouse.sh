#!/usr/bin/env bash
# Lighthouse 12.2.3 on the browser build, mobile (its default: a mid-range phone on a slow 4G network,
# simulated), in Debian's Chromium with WebGL2 on SwiftShader; the site served by scripts/serve.py.
# Prints the three category scores and the metrics behind performance, and the machine's speed just before
# (a fixed loop's time); the reports go to build/lighthouse/.
#   (cd bench/web && npm ci) && bash scripts/web.sh --build
#   taskset -c 0,1 bash bench/web/lighthouse.sh [runs=3]      SITE=dir: another build's site (build/web)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-3}"
[ -x bench/web/node_modules/.bin/lighthouse ] || { echo "lighthouse.sh: run (cd bench/web && npm ci) first" >&2; exit 2; }
site="${SITE:-build/web}"
[ -f "$site/kalo.wasm" ] || { echo "lighthouse.sh: no $site/kalo.wasm (bash scripts/web.sh --build)" >&2; exit 2; }
out=build/lighthouse
mkdir -p "$out"
coproc SERVER { exec python3 scripts/serve.py "$site" --port 0; }
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
read -r line <&"${SERVER[0]}"
url="${line##* at }"
flags="--headless=new --use-angle=swiftshader --enable-unsafe-swiftshader --ignore-gpu-blocklist --no-first-run"
[ "$(id -u)" -ne 0 ] || flags="$flags --no-sandbox"
# The machine's speed at the time, for the figures' sake: a fixed loop of Python's on this CPU set, in ms
# (about 120 on a quiet machine of this kind, 200 and more when the host is busy). It catches a busy CPU, not
# every slow spell: Lighthouse's figures have also dropped with it at 110-150.
probe() { python3 -c "import time; t = time.perf_counter(); sum(i * i for i in range(3 * 10**6)); print(round((time.perf_counter() - t) * 1000))"; }
for run in $(seq 1 "$runs"); do
  speed="$(probe)"
  CHROME_PATH="${CHROMIUM:-/usr/bin/chromium}" bench/web/node_modules/.bin/lighthouse "$url" --quiet \
    --only-categories=performance,accessibility,best-practices --output=json --output-path="$out/run-$run.json" \
    --chrome-flags="$flags"
  python3 - "$out/run-$run.json" "$speed" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
c, a = r["categories"], r["audits"]
score = lambda k: round(c[k]["score"] * 100)
ms = lambda k: a[k]["numericValue"] / 1000
failed = [k for k in ("viewport", "meta-description", "aria-progressbar-name", "uses-text-compression", "errors-in-console")
          if k in a and a[k]["score"] is not None and a[k]["score"] < 1]
print(f"performance {score('performance')}, accessibility {score('accessibility')}, best practices {score('best-practices')}; "
      f"FCP {ms('first-contentful-paint'):.1f} s, LCP {ms('largest-contentful-paint'):.1f} s, TBT {ms('total-blocking-time'):.2f} s, "
      f"speed index {ms('speed-index'):.1f} s, JS boot-up {ms('bootup-time'):.1f} s, main-thread work {ms('mainthread-work-breakdown'):.1f} s"
      + (f"; failing: {', '.join(failed)}" if failed else "") + f" (machine probe {sys.argv[2]} ms)")
PY
done
