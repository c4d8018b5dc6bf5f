// Every settings key the game stores, in one table: its name, its type and the value it reads as while
// absent. Game code reads and writes the store through these entries, never through bare key strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/settings.h"

namespace kalo {

/// A key holding an integer.
struct IntKey {
  const char* name;
  int32_t fallback;  ///< what an absent key reads as
};

/// A key holding a text.
struct TextKey {
  const char* name;
  const char* fallback;  ///< what an absent key reads as
};

/// A family of integer keys, one per level or transaction: prefix + id + suffix.
struct IntKeyFamily {
  const char* prefix;
  const char* suffix;
  int32_t fallback;
  std::string Name(std::string_view id) const { return prefix + std::string(id) + suffix; }
  std::string Name(int id) const { return Name(std::to_string(id)); }
};

namespace keys {

// The player's own settings of the controls and the picture.
inline constexpr IntKey kSteerMode{"Kalo_SteerMode", 0};                ///< 0 tilt, 1 buttons
inline constexpr IntKey kTiltSensitivity{"Kalo_TiltSensitivity", 100};  ///< percent, 25..300
inline constexpr IntKey kTiltDeadzone{"Kalo_TiltDeadzone", 0};          ///< percent of g, 0..30
inline constexpr IntKey kTiltZero{"Kalo_TiltZero", 0};                  ///< thousandths of g, -1000..1000
inline constexpr IntKey kAutoAccelerate{"Kalo_AutoAccelerate", 0};      ///< 0 or 1
inline constexpr IntKey kQuality{"Kalo_Quality", 2};                    ///< 0 low, 1 medium, 2 high
inline constexpr IntKey kMusic{"Kalo_Music", 1};                        ///< 1 on, 0 off (under the sound switch)

// The profile.
inline constexpr IntKey kCoins{"Kalo_Coins", 2500};
inline constexpr IntKey kCar{"Kalo_Car", 0};                      ///< the car in use
inline constexpr IntKey kAvatar{"Kalo_Avatar", 0};                ///< the avatar in use
inline constexpr TextKey kCarsOwned{"Kalo_CarsOwned", ""};        ///< ids, each followed by ",": "0,3,"
inline constexpr TextKey kAvatarsOwned{"Kalo_AvatarsOwned", ""};  ///< ids, each followed by ","
inline constexpr IntKey kSoundEnabled{"Kalo_SoundEnabled", 1};    ///< 1 on, 0 off
/// 1 once the level is open to play; level 0 is opened when a profile is first made.
inline constexpr IntKeyFamily kLevelUnlocked{"isLevel", "Unlocked", 0};

// The race the menus chose last, for the race scene to set up. The profile and the level selection read an
// absent kLevel as 0; a race set up with nothing stored takes GAME::RaceSelection's own defaults instead.
inline constexpr IntKey kLevel{"Kalo_Level", 0};
inline constexpr IntKey kTrackNumber{"Kalo_TrackNumber", 0};
inline constexpr IntKey kDifficulty{"Kalo_Difficulty", 0};
inline constexpr IntKey kTotalLaps{"Kalo_TotalLaps", 2};

// Purchases: 1 once the coins of a store transaction are credited, so a re-delivered one is not paid twice.
inline constexpr IntKeyFamily kCreditedPurchase{"Kalo_CreditedPurchase_", "", 0};

// Developer tools.
inline constexpr TextKey kScreenshotFolder{"Kalo_ScreenshotFolder", ""};  ///< empty: the data folder's own

/// The name of every single key above and the prefix of every family, for the checks that keep them apart.
inline constexpr const char* kAllNames[] = {
    kCoins.name, kCar.name,         kAvatar.name,     kCarsOwned.name, kAvatarsOwned.name,    kSoundEnabled.name,
    kLevel.name, kTrackNumber.name, kDifficulty.name, kTotalLaps.name, kScreenshotFolder.name};
inline constexpr const char* kAllFamilyPrefixes[] = {kLevelUnlocked.prefix, kCreditedPurchase.prefix};

}  // namespace keys

inline int32_t Read(engine::SettingsStore& store, const IntKey& key) { return store.GetInt(key.name, key.fallback); }
inline std::string Read(engine::SettingsStore& store, const TextKey& key) {
  return store.GetString(key.name, key.fallback);
}
inline bool Write(engine::SettingsStore& store, const IntKey& key, int32_t value) {
  return store.SetInt(key.name, value);
}
inline bool Write(engine::SettingsStore& store, const TextKey& key, std::string_view value) {
  return store.SetString(key.name, value);
}
template <class Id>
int32_t Read(engine::SettingsStore& store, const IntKeyFamily& key, const Id& id) {
  return store.GetInt(key.Name(id), key.fallback);
}
template <class Id>
bool Write(engine::SettingsStore& store, const IntKeyFamily& key, const Id& id, int32_t value) {
  return store.SetInt(key.Name(id), value);
}

}  // namespace kalo
