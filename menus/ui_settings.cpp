/*
 * Turns each button press into a change of a working copy of the player's settings. The copy is
 * loaded whenever the panel is enabled; a button edits one field of it, and Changed then saves the
 * copy, signals the change and rewrites the labels. Sound is the exception: its switch lives in
 * the profile, so ButtonSound goes through GAME and leaves the copy alone.
 */
#include "menus/ui_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/game.h"
#include "menus/ui_bottom_bar.h"
#include "services/music_manager.h"
#include "services/sfx_manager.h"

namespace kalo {

namespace {

void SetText(const engine::Weak<engine::Label>& label, std::string text) {
  if (engine::Label* l = label.Get()) l->text = std::move(text);
}

}  // namespace

void UI_Settings::OnEnable() {
  settings_ = PlayerSettings::Load(engine());
  Refresh();
}

void UI_Settings::Open() { object().SetActive(true); }

void UI_Settings::Close() { object().SetActive(false); }

void UI_Settings::ButtonSound() {
  if (GAME* game = GAME::instance.Get()) {
    game->UpdateSound(!game->user.isSoundEnabled);
    // The bars are told directly because this button does not go through Changed.
    for (UI_BottomBar* bar : engine().FindComponents<UI_BottomBar>()) bar->UpdateButtons();
  }
  Refresh();
}

void UI_Settings::ButtonMusic() {
  settings_.music = settings_.music == 0 ? 1 : 0;
  if (MusicManager* music = MusicManager::instance.Get()) music->SetEnabled(settings_.music != 0);
  Changed();
}

void UI_Settings::ButtonSteerMode() {
  settings_.steerMode = settings_.steerMode == 0 ? 1 : 0;
  Changed();
}

void UI_Settings::ButtonSensitivityDown() {
  // A value less than one step above the minimum lands exactly on the minimum.
  settings_.tiltSensitivity =
      std::max(PlayerSettings::kSensitivityMin, settings_.tiltSensitivity - PlayerSettings::kSensitivityStep);
  Changed();
}

void UI_Settings::ButtonSensitivityUp() {
  settings_.tiltSensitivity =
      std::min(PlayerSettings::kSensitivityMax, settings_.tiltSensitivity + PlayerSettings::kSensitivityStep);
  Changed();
}

void UI_Settings::ButtonDeadzoneDown() {
  settings_.tiltDeadzone = std::max(0, settings_.tiltDeadzone - PlayerSettings::kDeadzoneStep);
  Changed();
}

void UI_Settings::ButtonDeadzoneUp() {
  settings_.tiltDeadzone =
      std::min(PlayerSettings::kDeadzoneMax, settings_.tiltDeadzone + PlayerSettings::kDeadzoneStep);
  Changed();
}

void UI_Settings::ButtonCalibrate() {
  float x = engine().input().acceleration.x;
  // Stored in thousandths: a reading of 0.25 becomes 250, and 1.7 is held to 1000. A reading that
  // is not finite gives 0, since clamp would let a NaN through and lround has no defined result
  // for it.
  settings_.tiltZero = std::isfinite(x) ? static_cast<int32_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 1000)) : 0;
  Changed();
}

void UI_Settings::ButtonAutoAccelerate() {
  settings_.autoAccelerate = settings_.autoAccelerate == 0 ? 1 : 0;
  Changed();
}

void UI_Settings::ButtonQuality() {
  // Steps through 0, 1, 2 and back to 0.
  settings_.quality = (settings_.quality + 1) % 3;
  Changed();
}

void UI_Settings::Changed() {
  // Saving comes before the signal, so a listener that loads the stored settings gets the new
  // ones.
  settings_.Save(engine());
  if (GAME* game = GAME::instance.Get()) game->playerSettingsChanged.Emit();
  Refresh();
}

void UI_Settings::Refresh() {
  GAME* game = GAME::instance.Get();
  SetText(textSound, !game || game->user.isSoundEnabled ? "ON" : "OFF");
  SetText(textMusic, settings_.music == 1 ? "ON" : "OFF");
  SetText(textSteerMode, settings_.steerMode == 1 ? "BUTTONS" : "TILT");
  char buf[32];
  // Stored in hundredths: 125 reads "1.25x". SetText takes a string of its own, so buf can be used
  // again below.
  std::snprintf(buf, sizeof buf, "%.2fx", settings_.tiltSensitivity / 100.0);
  SetText(textSensitivity, buf);
  SetText(textDeadzone, std::to_string(settings_.tiltDeadzone) + "%");
  // The sign is always written: 250 reads "SET (+0.25)" and -120 reads "SET (-0.12)".
  std::snprintf(buf, sizeof buf, "SET (%+.2f)", settings_.tiltZero / 1000.0);
  SetText(textCalibration, buf);
  SetText(textAutoAccelerate, settings_.autoAccelerate == 1 ? "ON" : "OFF");
  SetText(textQuality, QualityName(settings_.quality));
  for (auto& row : tiltRows)
    if (engine::Object* r = row.Get()) r->SetActive(settings_.steerMode == 0);
}

}  // namespace kalo
