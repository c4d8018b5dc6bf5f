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
  /// Where the browser opens: on the level just raced, or on the next one after a win (when there is one);
  /// before any race of this run, on the level selected last ("Kalo_Level").
  static int StartLevel(int lastRaced, bool won, int storedLevel, int levelCount);

 protected:
  void OnEnable() override { Open(); }
  void OnStart() override { Open(); }

 private:
  void Open();
  bool placed_ = false;  // the browser has been put on its start level in this load of the menu
};

}  // namespace kalo
