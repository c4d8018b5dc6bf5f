#!/usr/bin/env python3
"""Sums up scripted-career reports (kalo --autoplay ... --report FILE), one per seed.

Per decade of levels (1-10, 11-20, ...):
  levels    levels raced, over all seeds
  races/lvl races raced on those levels divided by the levels (1.00: every level won at the first try)
  most      the most races one level took (a level not won within the tries counts its tries and a '!')
  wins, losses
  margin    the median winning margin: the gap on the race clock between the first and the second car to
            finish, over every race of the decade, won or lost. A race whose second car had not finished
            when the report was taken counts as longer than the field wait (printed '>W' when that is the
            median).
  set-backs cars set back on their wheels, put back on the road by their driver or after falling off the
            world, and the player's resets, over all cars of the decade's races (computer + player)
Then the field per decade, over each level's first race: first-try wins; the median gap between computer
cars finishing one after the other and the median first-to-last spread of the computer cars that finished
(a field that races as one train has both small); and of the pairs of computer cars with different top
speed, handling and brakes ratings, how many finished with the better-rated car ahead.
Then the scripted player's laps per track and car: the best and the median flying lap (every lap after
the first) and the median first lap (standing start).
"""
import argparse
import json
import statistics
import sys


# The catalog's cars by name: the mean of their top speed, handling and brakes ratings (data/car_catalog.cpp).
CAR_RATING = {"Hydra": 16 / 3, "Onyx": 18 / 3, "Dominion": 25 / 3, "Prodigy": 27 / 3, "Phantom": 28 / 3,
              "Behemoth": 32 / 3, "Viper": 34 / 3, "Hercules": 29 / 3, "Daydream": 43 / 3, "Supremacy": 50 / 3}


def median_or_none(values):
    return statistics.median(values) if values else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tries", type=int, default=5)
    ap.add_argument("--field-wait", type=float, default=15)
    ap.add_argument("reports", nargs="+")
    args = ap.parse_args()

    decades = {}
    laps = {}
    totals = {"races": 0, "wins": 0, "setbacks": 0, "computer": 0, "player": 0}
    for path in args.reports:
        with open(path) as f:
            report = json.load(f)
        per_level = {}
        for r in report["races"]:
            per_level.setdefault(r["level"], []).append(r)
            key = (r["track"], r["car"])
            entry = laps.setdefault(key, {"first": [], "flying": []})
            if r["laps"]:
                entry["first"].append(r["laps"][0])
                entry["flying"].extend(r["laps"][1:])
        for level, races in per_level.items():
            d = decades.setdefault((level - 1) // 10, {"levels": 0, "races": 0, "most": 0, "unwon": 0, "wins": 0,
                                                      "losses": 0, "margins": [], "setbacks": 0, "first": 0,
                                                      "gaps": [], "spreads": [], "pairs": 0, "better": 0})
            first = races[0]
            d["first"] += first["won"]
            ai = sorted([c for c in first["field"] if c["driver"] == "computer" and c["time"] is not None],
                        key=lambda c: c["time"])
            times = [c["time"] for c in ai]
            d["gaps"].extend(b - a for a, b in zip(times, times[1:]))
            if len(times) > 1:
                d["spreads"].append(times[-1] - times[0])
            for i in range(len(ai)):
                for j in range(i + 1, len(ai)):
                    ra, rb = CAR_RATING.get(ai[i]["car"]), CAR_RATING.get(ai[j]["car"])
                    if ra is not None and rb is not None and ra != rb:
                        d["pairs"] += 1
                        d["better"] += ra > rb
            d["levels"] += 1
            d["races"] += len(races)
            won = any(r["won"] for r in races)
            d["most"] = max(d["most"], len(races))
            if not won:
                d["unwon"] += 1
            for r in races:
                d["wins"] += r["won"]
                d["losses"] += r["finished"] and not r["won"]
                d["margins"].append(r["margin"] if r["margin"] is not None else float("inf"))
                sb = r["setBacks"]["computer"] + r["setBacks"]["player"]
                d["setbacks"] += sb
                totals["races"] += 1
                totals["wins"] += r["won"]
                totals["setbacks"] += sb
                totals["computer"] += r["setBacks"]["computer"]
                totals["player"] += r["setBacks"]["player"]

    print("| Levels | Levels raced | Races per level | Most races on one level | Wins | Losses "
          "| Median winning margin | Set-backs (per 10 races) |")
    print("|---|---|---|---|---|---|---|---|")
    for k in sorted(decades):
        d = decades[k]
        m = median_or_none(d["margins"])
        margin = "-" if m is None else (">%g s" % args.field_wait if m == float("inf") else "%.1f s" % m)
        n = d["wins"] + d["losses"]
        most = "%d%s" % (d["most"], "!" * (d["unwon"] > 0))
        unwon = " (%d not won in %d)" % (d["unwon"], args.tries) if d["unwon"] else ""
        print("| %d-%d | %d%s | %.2f | %s | %d | %d | %s | %d (%.1f) |" % (
            10 * k + 1, 10 * k + 10, d["levels"], unwon, d["races"] / d["levels"], most, d["wins"], d["losses"],
            margin, d["setbacks"], 10 * d["setbacks"] / n if n else 0))
    print("Whole career: %d races, %d won, %d set-backs (%d computer, %d player): %.2f per 10 races" % (
        totals["races"], totals["wins"], totals["setbacks"], totals["computer"], totals["player"],
        10 * totals["setbacks"] / totals["races"] if totals["races"] else 0))
    print()
    print("| Levels | Won at the first try | Median gap between computer cars | Median first-to-last of the computer "
          "cars | Better-rated car ahead |")
    print("|---|---|---|---|---|")
    for k in sorted(decades):
        d = decades[k]
        gap, spread = median_or_none(d["gaps"]), median_or_none(d["spreads"])
        print("| %d-%d | %d of %d | %s | %s | %s |" % (
            10 * k + 1, 10 * k + 10, d["first"], d["levels"], "-" if gap is None else "%.1f s" % gap,
            "-" if spread is None else "%.1f s" % spread,
            "%d of %d" % (d["better"], d["pairs"]) if d["pairs"] else "-"))
    print()
    print("| Track | Car | Best flying lap | Median flying lap (laps) | Median first lap |")
    print("|---|---|---|---|---|")
    for (track, car) in sorted(laps):
        e = laps[(track, car)]
        if not e["first"]:
            continue
        fly = e["flying"]
        print("| %d | %s | %s | %s | %.2f s |" % (
            track, car, "%.2f s" % min(fly) if fly else "-",
            "%.2f s (%d)" % (statistics.median(fly), len(fly)) if fly else "-", statistics.median(e["first"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
