// The scripted career's level range and its JSON report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// "1-5" or "12": level numbers as the titles count them (1..levelCount). Returns level indices (0-based),
/// or an empty optional with `error` set.
std::optional<std::vector<int>> ParseLevelRange(std::string_view text, int levelCount, std::string& error);

/// Whether a file can be written at `path` (the report, a journal) without writing it yet: true, or false with
/// `error` saying why ("is a directory"). Checked before the game opens the save, so a run that could not
/// write its result changes nothing.
bool CheckWritablePath(const std::string& path, std::string& error);

/// One car of a race's field.
struct FieldEntry {
  std::string car;     ///< the car's name
  std::string driver;  ///< "player" or "computer"
  int place = 0;
  std::optional<double> seconds;  ///< its finish on the race clock; none for a car that did not finish
};

struct RaceRecord {
  uint64_t seed = 0;   ///< the random seed the race was dealt with: --seed replays it
  int level = 0;       ///< as the title counts it
  int levelIndex = 0;  ///< catalog index
  int track = 0;
  std::string car;
  int place = 0;
  int fieldSize = 0;
  double raceSeconds = 0;  ///< the race clock (from the green light) when the race was recorded
  std::string timerLabel;  ///< what the HUD's clock showed then
  int coinsBefore = 0;
  int coinsAfter = 0;
  bool won = false;
  bool finished = false;
  std::vector<FieldEntry> field;  ///< every car, in the order of the result
  /// The player's laps on the race clock, the first from the green light (a standing start).
  std::vector<double> lapSeconds;
  /// Times a car was set back on its wheels, put back on the road by its driver, put back after falling off
  /// the world, or (the player's) reset by the race's reset button, from the green light until the run left
  /// the result panel.
  int computerSetBacks = 0;
  int playerSetBacks = 0;
};

/// The gap on the race clock between the first and the second car to finish; none when fewer than two
/// finished (the second was still racing when the report was taken).
std::optional<double> WinningMargin(const RaceRecord& r);

/// A race time as the report writes it: seconds truncated to hundredths, so that its whole seconds are
/// what the HUD shows.
std::string ReportSeconds(double seconds);

/// {"races": [...], "totals": {"races", "wins", "coins"}}, where coins is the purse after the last race.
/// Each race carries its seed and its field: [{"car", "driver", "place", "time"}], time null for a car
/// that did not finish; the winning margin (null when fewer than two finished), the player's lap times and
/// the set-backs {"computer", "player"}.
std::string ReportJson(const std::vector<RaceRecord>& races, int finalCoins);

/// One line per race for the terminal.
std::string RaceLine(const RaceRecord& r);

}  // namespace app
