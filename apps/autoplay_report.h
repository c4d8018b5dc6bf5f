// The scripted career's level range and its JSON report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// "1-5" or "12": level numbers as the titles count them (1..levelCount). Returns level indices (0-based),
/// or an empty optional with `error` set.
std::optional<std::vector<int>> ParseLevelRange(std::string_view text, int levelCount, std::string& error);

struct RaceRecord {
  int level = 0;       ///< as the title counts it
  int levelIndex = 0;  ///< catalog index
  int track = 0;
  std::string car;
  int place = 0;
  int fieldSize = 0;
  double raceSeconds = 0;
  int coinsBefore = 0;
  int coinsAfter = 0;
  bool won = false;
  bool finished = false;
};

/// {"races": [...], "totals": {"races", "wins", "coins"}}, where coins is the purse after the last race.
std::string ReportJson(const std::vector<RaceRecord>& races, int finalCoins);

/// One line per race for the terminal.
std::string RaceLine(const RaceRecord& r);

}  // namespace app
