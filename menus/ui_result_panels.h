// The won and lost panels of a race: they show the level, position, time and reward, pay the reward into
// the profile (and unlock the next level after a win), and lead home, to the same race or to the next level.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class RaceUI;

/// The fixed app-store page that the won panel's share button opens.
inline constexpr const char* kStorePageLink = "https://play.google.com/store/apps/details?id=com.kalo.racing";

class UI_WinPanel : public engine::Component {
 public:
  engine::Weak<RaceUI> raceUI;
  engine::Weak<engine::Image> imageTrack;
  engine::Weak<engine::Label> textLevelTitle;
  engine::Weak<engine::Label> textReward;
  engine::Weak<engine::Label> textPosition;
  engine::Weak<engine::Label> textTime;
  engine::Weak<engine::Object> buttonNextLevel;
  engine::Weak<engine::Object> buttonLeaderboard;

  void UpdateDetails();
  void Home();
  void NextLevel();
  void ShowLeaderboard();
  void FacebookShare();

 protected:
  void OnEnable() override;
};

class UI_LosePanel : public engine::Component {
 public:
  /// What a lost race pays, whatever the level.
  static constexpr int kLostReward = 50;

  engine::Weak<RaceUI> raceUI;
  engine::Weak<engine::Image> imageTrack;
  engine::Weak<engine::Label> textLevelTitle;
  engine::Weak<engine::Label> textReward;
  engine::Weak<engine::Label> textPosition;
  engine::Weak<engine::Label> textTime;
  engine::Weak<engine::Object> buttonLeaderboard;

  void UpdateDetails();
  void Home();
  void RestartLevel();
  void ShowLeaderboard();

 protected:
  void OnEnable() override;
};

}  // namespace kalo
