/*
 * Moves the player's settings between the store and a plain struct. Load checks each number
 * against its range, so one bad value costs only its own field; Save writes the fields unchecked,
 * so an out-of-range one is caught at the next Load.
 */
#include "data/player_settings.h"

#include <string>

namespace kalo {

namespace {

// Both bounds are allowed. def also stands in for an absent key, so it must lie within them
// itself.
int32_t ReadInRange(engine::Engine& e, const char* key, int32_t lo, int32_t hi, int32_t def) {
  // A text under the key reads as the default with the store's own error line.
  int32_t v = e.settings().GetInt(key, def);
  if (v < lo || v > hi) {
    e.log().Error(std::string(key) + " holds " + std::to_string(v) + ", not a whole number from " + std::to_string(lo) +
                  " to " + std::to_string(hi) + ": using " + std::to_string(def));
    // The stored value stays as it is, so each Load logs the error again until a Save replaces it.
    return def;
  }
  return v;
}

}  // namespace

PlayerSettings PlayerSettings::Load(engine::Engine& e) {
  PlayerSettings d, s;
  s.steerMode = ReadInRange(e, kSteerModeKey, 0, 1, d.steerMode);
  // Only the range counts, not kSensitivityStep: 110 is kept, 310 gives 100.
  s.tiltSensitivity = ReadInRange(e, kTiltSensitivityKey, kSensitivityMin, kSensitivityMax, d.tiltSensitivity);
  s.tiltDeadzone = ReadInRange(e, kTiltDeadzoneKey, 0, kDeadzoneMax, d.tiltDeadzone);
  s.tiltZero = ReadInRange(e, kTiltZeroKey, -1000, 1000, d.tiltZero);
  s.autoAccelerate = ReadInRange(e, kAutoAccelerateKey, 0, 1, d.autoAccelerate);
  s.quality = ReadInRange(e, kQualityKey, 0, 2, d.quality);
  s.music = ReadInRange(e, kMusicKey, 0, 1, d.music);
  return s;
}

void PlayerSettings::Save(engine::Engine& e) const {
  engine::SettingsStore& store = e.settings();
  engine::SettingsBatch batch(store);
  store.SetInt(kSteerModeKey, steerMode);
  store.SetInt(kTiltSensitivityKey, tiltSensitivity);
  store.SetInt(kTiltDeadzoneKey, tiltDeadzone);
  store.SetInt(kTiltZeroKey, tiltZero);
  store.SetInt(kAutoAccelerateKey, autoAccelerate);
  store.SetInt(kQualityKey, quality);
  store.SetInt(kMusicKey, music);
  if (!batch.Commit()) e.log().Error("The player's settings were not saved: " + store.notSavingReason());
}

const char* QualityName(int32_t quality) {
  switch (quality) {
    case 0:
      return "LOW";
    case 1:
      return "MEDIUM";
    // Any number but 0 and 1 lands here, negatives included.
    default:
      return "HIGH";
  }
}

}  // namespace kalo
