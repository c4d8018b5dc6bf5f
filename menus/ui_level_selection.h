// UI_LevelSelection: browse the career's levels in a ring; an unlocked level shown becomes the race
// selection in the settings store and can be raced, a locked one cannot.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class UI_LevelSelection : public engine::Component {
 public:
  engine::Weak<engine::Object> imageLocked;
  engine::Weak<engine::Image> imageTrack;
  engine::Weak<engine::Label> textTitle;
  engine::Weak<engine::Label> textReward;
  engine::Weak<engine::Image> imageDifficultyBar;
  engine::Weak<engine::Label> textOpponents;
  engine::Weak<engine::Label> textTotalLaps;
  int currentLevel = 0;

  void ShowLevelDetails();
  void NextLevel();
  void PreviousLevel();

  /// A level may be raced only when its setting holds exactly 1.
  static bool IsUnlocked(engine::SettingsStore& store, int levelIndex);

 protected:
  void OnEnable() override { Open(); }
  void OnStart() override { Open(); }

 private:
  void Open();
};

}  // namespace kalo
