#!/usr/bin/env bash
# Whole-process start-up, `kalo --headless --frames 1`, on data folders holding hostile saves: the wall time
# and peak memory of each start, the size of the log it leaves. Each run starts from a fresh copy of the save
# (a start may copy or rewrite it). Pin it to one core: taskset -c 9 bench/hostile_saves.sh
# Usage: bench/hostile_saves.sh [path/to/kalo] [runs]
set -euo pipefail
kalo="$(realpath "${1:-build/release/apps/kalo}")"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A save the game wrote itself, then changed by hand as a hostile player would.
make_save() {  # name sql
  mkdir -p "$work/$1"
  "$kalo" --headless --frames 1 --data-dir "$work/$1" >/dev/null 2>&1
  rm -f "$work/$1/kalo.log"
  [ -n "$2" ] && python3 - "$work/$1/settings.db" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript(sys.argv[2])
db.commit()
PY
  return 0
}
make_save plain ""
make_save long-id "UPDATE settings SET value='0,1,' || printf('%.*c', 5242880, '9') || ',' WHERE key='Kalo_CarsOwned';"
make_save many-ids "UPDATE settings SET value='0,1,' || replace(printf('%.*c', 2621440, 'x'), 'x', '9,') WHERE key='Kalo_CarsOwned';"
make_save blob "UPDATE settings SET value=zeroblob(10485760) WHERE key='Kalo_CarsOwned';"
make_save text-coins "INSERT OR REPLACE INTO settings VALUES('Kalo_Coins','text','17500');"
make_save many-rows "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 99990)
  INSERT INTO settings SELECT 'junk' || i, 'text', printf('%.*c', 40, 'j') FROM n;"
make_save blob-rows "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 99990)
  INSERT INTO settings SELECT 'junk' || i, 'int', x'00' FROM n;"
make_save rows-1m "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 1000000)
  INSERT INTO settings SELECT 'junk' || i, 'text', 'j' FROM n;"
make_save blob-30mb "UPDATE settings SET value=zeroblob(31457280) WHERE key='Kalo_CarsOwned';"
make_save blob-60mb "UPDATE settings SET value=zeroblob(62914560) WHERE key='Kalo_CarsOwned';"
make_save damaged ""
head -c 100000 /dev/urandom > "$work/damaged/settings.db"

for name in plain long-id many-ids blob text-coins many-rows blob-rows rows-1m blob-30mb blob-60mb damaged; do
  times=()
  peak=0
  logsize=0
  for _ in $(seq "$runs"); do
    dir="$work/run"
    rm -rf "$dir"
    cp -a "$work/$name" "$dir"
    t0=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/mem" "$kalo" --headless --frames 1 --data-dir "$dir" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
    kb=$(tail -1 "$work/mem")
    [ "$kb" -gt "$peak" ] && peak=$kb
    logsize=$(stat -c %s "$dir/kalo.log")
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  median=${sorted[$(( runs / 2 ))]}
  save=$(stat -c %s "$work/$name/settings.db")
  printf '%-11s save %9d B: median %4d.%03d ms, max %4d.%03d ms over %d runs; peak RSS %6d KB; kalo.log %6d B\n' \
    "$name" "$save" $((median / 1000)) $((median % 1000)) $((sorted[-1] / 1000)) $((sorted[-1] % 1000)) "$runs" \
    "$peak" "$logsize"
done
