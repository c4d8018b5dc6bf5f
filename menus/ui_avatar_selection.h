// UI_AvatarSelection: every catalog avatar as an item in a grid, owned ones plain and locked ones with a
// badge and price; pressing one picks or buys it, and a highlight glides to the current avatar.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace kalo {

/// Marks the avatar-item template and its copies; knows the template path the copies are built from.
class AvatarItem : public engine::Component {
 public:
  std::string templatePath;
};

class UI_AvatarSelection : public engine::Component {
 public:
  engine::Weak<engine::Object> itemAvatar;
  std::string imageAvatarLocked;  ///< picture path of the lock badge
  engine::Weak<engine::Object> imageSelected;
  engine::Vec3 vTarget{};
  bool isMoving = false;

  static constexpr float kGlideFactor = 0.15f;
  static constexpr float kSettleDistance = 0.05f;

  void CleanAvatars();
  void ShowAvatars();
  void RefreshAvatars();
  void SelectAvatar(engine::Object& item);
  void SelectAvatarObject();

 protected:
  void OnEnable() override;
  void OnFrame() override;

 private:
  engine::Object* Grid() const;
  engine::Object* CurrentItem() const;
  void RunSelectAvatarObject();
};

}  // namespace kalo
