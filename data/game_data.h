// GameData: the fixed catalog of cars, avatars and levels, and the two link settings. One per process.
#pragma once

#include <string>
#include <vector>

#include "data/car.h"
#include "platform/engine/engine.h"

namespace kalo {

class GameData : public engine::Component {
 public:
  std::vector<CarRef> cars;
  std::vector<AvatarRef> avatars;
  std::vector<LevelRef> levels;
  /// Page of the maker's other games; a setting, empty unless configured.
  std::string moreGamesLink;
  /// Page where the player rates the game; a setting, empty unless configured.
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

  /// Settings keys that configure the two links.
  static constexpr const char* kMoreGamesLinkKey = "Kalo_MoreGamesLink";
  static constexpr const char* kRateLinkKey = "Kalo_RateLink";

 protected:
  void OnCreate() override;
};

}  // namespace kalo
