// GAME: the player's profile, read from and stored into the settings keys of data/settings_keys.h. One per
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/car.h"
#include "data/settings_keys.h"
#include "platform/engine/engine.h"
#include "platform/engine/signal.h"

namespace kalo {

class GAME : public engine::Component {
 public:
  struct UserGameData {
    int32_t currentAvatarId = 0;
    int32_t currentCarId = 0;
    int32_t currentLevelId = 0;
    std::vector<CarRef> carsOwned;
    std::vector<AvatarRef> avatarsOwned;
    int32_t coins = 0;
    bool isSoundEnabled = true;
  };

  UserGameData user;
  static engine::Weak<GAME> instance;
  /// Announced each time the purse is stored (SaveUser), whoever changed it: the shop, a purchase, a
  /// reward, a race. Whatever shows the coins listens here instead of being called by each of them.
  engine::Signal coinsChanged;
  /// Announced when the player changes the control or picture settings (a race under way takes them at once).
  engine::Signal playerSettingsChanged;

  /// The race the menus chose: the four selection keys of one catalog level.
  struct RaceSelection {
    int32_t level = 2;
    int32_t trackNumber = 0;
    int32_t difficulty = 0;
    int32_t totalLaps = 2;
  };
  /// The race chosen in this run. The race is set up from here, so that it is the one the player picked even
  /// when the store cannot record it; the store only records it for the next run.
  std::optional<RaceSelection> raceSelection;
  /// Chooses the catalog level at levelIndex for the next race and records the four keys in one transaction.
  void SelectRace(int levelIndex);
  /// Empty while the player's progress reaches the disk; otherwise why it does not ("the disk is full"), for
  /// the menus to show. The run goes on either way.
  std::string ProgressNotSavedReason() { return engine().settings().notSavingReason(); }
  /// The race to set up: the one chosen in this run, else the one the store recorded (absent keys take the
  /// race's defaults).
  static RaceSelection RaceToSetUp(engine::Engine& engine);
  /// The race finished last in this run, for the menus to come back to; kept in memory only.
  struct LastRace {
    int32_t levelID = -1;  ///< -1: no race finished yet
    bool won = false;
    /// Races of that level lost one after another up to this one (0 when it was won).
    int32_t lossesInARow = 0;
  };
  /// The last race as it stands after one more race of `levelID`: a loss on the level lost last adds to the
  /// losses in a row, any other result starts them over.
  static LastRace AfterRace(const LastRace& before, int32_t levelID, bool won) {
    if (won) return {levelID, true, 0};
    bool again = before.levelID == levelID && !before.won;
    return {levelID, false, again ? before.lossesInARow + 1 : 1};
  }
  LastRace lastRace;

  void RetrieveUserData();
  void SaveCars();
  void SaveAvatars();
  /// Stores the purse and announces coinsChanged.
  void SaveUser();
  void UpdateSound(bool isSoundEnabled);
  void UnlockLevel(int levelID);
  void UnlockCar(const Car& thisCar);
  void UnlockAvatar(const UserAvatar& thisAvatar);
  /// Wipes the whole store and starts the profile in memory afresh, as a first start would, so that
  /// nothing of the old profile is written back by a later save. The store stays empty until then.
  void DeletePlayer();

  /// The stored-list text: every id followed by ",", the last included ("0,3,5,").
  template <class Ref>
  static std::string IdList(const std::vector<Ref>& records) {
    std::string text;
    for (auto& r : records) text += std::to_string(r->id) + ",";
    return text;
  }
  /// The pieces of a stored list, split at every "," with empty pieces kept ("" gives one empty piece).
  static std::vector<std::string> SplitPieces(std::string_view text);
  /// A list piece as a decimal id; false for anything else (signs, blanks, overflow, other characters).
  static bool ParseId(std::string_view piece, int32_t& id);
  /// coins + amount, held inside the 32-bit range.
  static int32_t AddCoins(int32_t coins, int64_t amount);

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  bool loaded_ = false;
};

}  // namespace kalo
