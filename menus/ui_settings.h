// UI_Settings: the player's settings panel, over the main menu or the paused race: sound, music, steering by tilt or
// by buttons, tilt sensitivity and dead zone, calibration, auto-accelerate and graphics quality. Every change
// is stored at once and reaches a running race's controls.
#pragma once

#include "data/player_settings.h"
#include "platform/engine/engine.h"

namespace kalo {

class UI_Settings : public engine::Component {
 public:
  engine::Weak<engine::Label> textSound;
  engine::Weak<engine::Label> textMusic;
  engine::Weak<engine::Label> textSteerMode;
  engine::Weak<engine::Label> textSensitivity;
  engine::Weak<engine::Label> textDeadzone;
  engine::Weak<engine::Label> textCalibration;
  engine::Weak<engine::Label> textAutoAccelerate;
  engine::Weak<engine::Label> textQuality;
  /// The rows that only matter to tilt steering: shown while steering by tilt.
  std::vector<engine::Weak<engine::Object>> tiltRows;

  /// Shows the panel with the stored settings.
  void Open();
  void Close();

  void ButtonSound();
  /// Music on or off, under the sound switch: with the sound off nothing is heard either way.
  void ButtonMusic();
  void ButtonSteerMode();
  void ButtonSensitivityDown();
  void ButtonSensitivityUp();
  void ButtonDeadzoneDown();
  void ButtonDeadzoneUp();
  /// The way the device is held now becomes straight ahead.
  void ButtonCalibrate();
  void ButtonAutoAccelerate();
  void ButtonQuality();

  const PlayerSettings& settings() const { return settings_; }

 protected:
  void OnEnable() override;

 private:
  PlayerSettings settings_;
  /// Stores the settings, shows them, and hands them to a race that is running.
  void Changed();
  void Refresh();
};

}  // namespace kalo
