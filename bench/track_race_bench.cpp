// Full fields on every track: eleven computer-driven cars race two laps headless. Prints every track's lap
// times for the starter car (the player's Hydra, handed to a computer driver) and the field's spread, for
// the slowest opponents (difficulty 0: Hydra and Onyx) and the fastest (difficulty 20: Daydream and
// Supremacy), with the longest time any car stood without progress.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "content/testing/field_race.h"
#include "content/track_files.h"

int main() {
  std::printf("%-6s %-10s %-22s %-14s %-10s %-8s %-9s %s\n", "track", "opponents", "starter car laps (s)",
              "field lap 2 (s)", "completed", "stall s", "resets", "sim s per race s");
  bool allGood = true;
  for (int difficulty : {0, 20}) {
    for (int n = 0; content::FindTrackFile(n); ++n) {
      content::testing::FieldRaceSettings s;
      s.track = n;
      s.difficulty = difficulty;
      auto t0 = std::chrono::steady_clock::now();
      auto r = content::testing::RunFieldRace(s);
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      char starter[64] = "-";
      double fastest = 1e9, slowest = 0;
      int resets = 0;
      for (auto& c : r.cars) {
        if (c.player && c.lapSeconds.size() >= 2)
          std::snprintf(starter, sizeof starter, "%.1f, %.1f", c.lapSeconds[0], c.lapSeconds[1]);
        if (c.lapSeconds.size() >= 2) {
          fastest = std::min(fastest, c.lapSeconds[1]);
          slowest = std::max(slowest, c.lapSeconds[1]);
        }
        resets += c.resets;
      }
      bool ok = r.AllCompleted(2) && r.LongestStall() <= s.stuckSeconds;
      allGood = allGood && ok;
      std::printf("%-6d %-10s %-22s %5.1f..%-7.1f %-10s %-8.1f %-9d %.3f\n", n, difficulty == 0 ? "slowest" : "fastest",
                  starter, fastest, slowest, r.AllCompleted(2) ? "all 11" : "NOT ALL", r.LongestStall(), resets,
                  r.seconds > 0 ? wall / r.seconds : 0);
    }
  }
  std::printf("every car completed two laps without standing 10 s: %s\n", allGood ? "yes" : "NO");
  return allGood ? 0 : 1;
}
