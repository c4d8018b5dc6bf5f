// GameData: the fixed catalog of cars, avatars and levels, and the two link settings. One per process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/car.h"
#include "platform/engine/engine.h"

namespace kalo {

/// The game's own configuration of the pages its menus link to: set by the build or the content as an engine
/// service, never kept in the player's save, so that deleting the player leaves it alone. An empty link means
/// the game has no such page, and the menus offer no button for it.
struct GameConfig {
  std::string rateLink;       ///< the page where the player rates the game
  std::string moreGamesLink;  ///< the page of the maker's other games
  std::string storePageLink;  ///< the game's store page (the bottom bar's oyla, moregames and face)
};

/// One row of the career: the level's id is its index, its title "LEVEL " and the id + 1.
struct LevelSpec {
  int32_t trackNumber;
  int32_t difficulty;    ///< 1..20, the opponents' pool (RosterForDifficulty)
  int32_t opponentCars;  ///< 1..10
  int32_t reward;        ///< coins
  int32_t totalLaps;     ///< 1..7
  float computerSkill;   ///< 0..1, how close to their cars' limits the computer drivers race
};

/// Every level, in the career's order.
std::span<const LevelSpec> LevelCatalog();
/// Every avatar's price in coins, by avatar id.
std::span<const int32_t> AvatarPrices();

class GameData : public engine::Component {
 public:
  std::vector<CarRef> cars;
  std::vector<AvatarRef> avatars;
  std::vector<LevelRef> levels;
  /// Page of the maker's other games, from the GameConfig the menu scene hands it; empty unless configured.
  std::string moreGamesLink;
  /// Page where the player rates the game, from the GameConfig the menu scene hands it; empty unless configured.
  std::string rateLink;

  static engine::Weak<GameData> instance;

  /// First record with the id, or null. The catalog's own record, not a copy.
  CarRef GetCarById(int id) const;
  AvatarRef GetAvatarById(int id) const;
  /// A new record with the seven catalog fields of carObj and fresh race state.
  static CarRef CloneCarObject(const Car& carObj);

  void AddDefaultCars();
  void AddDefaultAvatars();
  void AddDefaultLevels();
  void LoadGameData();

 protected:
  void OnCreate() override;
};

}  // namespace kalo
