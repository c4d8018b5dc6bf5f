// UI_TopBar: the bar across the top of every menu panel with the player's avatar, coins and video button.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

class UI_TopBar : public engine::Component {
 public:
  engine::Weak<engine::Image> imageAvatar;
  engine::Weak<engine::Label> textCoins;
  engine::Weak<engine::Object> buttonVideo;

  void UpdateUserDetails();
  void ButtonVideo();

 protected:
  void OnEnable() override;
  void OnStart() override { UpdateUserDetails(); }
  /// The video button shows while a rewarded video is ready, and only then.
  void OnFrame() override;
};

}  // namespace kalo
