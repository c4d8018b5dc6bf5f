// RaceResult: what a finished race hands to the result panels, so that they show and pay it without
// reaching into the race.
#pragma once

#include <cstdint>
#include <string>

namespace kalo {

struct RaceResult {
  int32_t levelID = -1;  ///< the catalog level raced; -1 while no race has finished
  bool won = false;
  int32_t position = 0;  ///< the player's finishing place, 1 for first
  int32_t carCount = 0;  ///< cars in the field, the player's included
  std::string time;      ///< the race clock as the race showed it, "01:15"
};

}  // namespace kalo
