// The player's own settings of the controls and the picture, as the settings store keeps them: steering by
// tilt or buttons, tilt sensitivity, dead zone and calibrated zero, auto-accelerate, graphics quality and music.
#pragma once

#include <cstdint>

#include "data/settings_keys.h"
#include "platform/engine/engine.h"

namespace kalo {

struct PlayerSettings {
  // Stored whole numbers, the ranges a value must lie in, and their defaults.
  static constexpr const char* kSteerModeKey = keys::kSteerMode.name;
  static constexpr const char* kTiltSensitivityKey = keys::kTiltSensitivity.name;
  static constexpr const char* kTiltDeadzoneKey = keys::kTiltDeadzone.name;
  static constexpr const char* kTiltZeroKey = keys::kTiltZero.name;
  static constexpr const char* kAutoAccelerateKey = keys::kAutoAccelerate.name;
  static constexpr const char* kQualityKey = keys::kQuality.name;
  static constexpr const char* kMusicKey = keys::kMusic.name;

  static constexpr int32_t kSensitivityMin = 25, kSensitivityMax = 300, kSensitivityStep = 25;
  static constexpr int32_t kDeadzoneMax = 30, kDeadzoneStep = 2;
  static constexpr int32_t kQualityDefault = 2;

  int32_t steerMode = 0;
  int32_t tiltSensitivity = 100;
  int32_t tiltDeadzone = 0;
  int32_t tiltZero = 0;
  int32_t autoAccelerate = 0;
  int32_t quality = kQualityDefault;
  int32_t music = 1;

  /// Reads every key; a stored value out of its range gives its default and one error line.
  static PlayerSettings Load(engine::Engine& engine);
  /// Writes every key in one batch.
  void Save(engine::Engine& engine) const;
};

/// "LOW", "MEDIUM", "HIGH".
const char* QualityName(int32_t quality);

}  // namespace kalo
