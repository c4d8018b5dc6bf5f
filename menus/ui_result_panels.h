// The won and lost panels of a race: they show the level, position, time and reward of the RaceResult the
// race hands them, pay the reward into the profile (and unlock the next level after a win), and lead home,
// to the same race or to the next level.
#pragma once

#include "data/race_result.h"
#include "platform/engine/engine.h"

namespace kalo {

/// What the won and lost panels share: the result they report and the labels that show it.
class UI_ResultPanel : public engine::Component {
 public:
  /// Set by the race before it shows the panel; showing the panel pays what it says.
  RaceResult result;
  engine::Weak<engine::Image> imageTrack;
  engine::Weak<engine::Label> textLevelTitle;
  engine::Weak<engine::Label> textReward;
  engine::Weak<engine::Label> textPosition;
  engine::Weak<engine::Label> textTime;
  engine::Weak<engine::Object> buttonLeaderboard;

  void Home();
  void ShowLeaderboard();

 protected:
  void OnEnable() override;
  virtual void UpdateDetails() = 0;
};

class UI_WinPanel : public UI_ResultPanel {
 public:
  engine::Weak<engine::Object> buttonNextLevel;

  void UpdateDetails() override;
  void NextLevel();
  void FacebookShare();
};

class UI_LosePanel : public UI_ResultPanel {
 public:
  /// What a lost race pays, whatever the level.
  static constexpr int kLostReward = 50;

  void UpdateDetails() override;
  void RestartLevel();
};

}  // namespace kalo
