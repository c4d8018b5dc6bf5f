// UI_SaveNotice: a line in the menus that tells the player while this run's progress is not being saved
// (a full disk, a read-only or busy save), so that nobody plays on believing it is.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace kalo {

class UI_SaveNotice : public engine::Component {
 public:
  /// The notice's label; shown only while saving does not work.
  engine::Weak<engine::Label> label;

  /// The notice for a reason the store gives ("the disk is full").
  static std::string NoticeText(const std::string& reason);

 protected:
  void OnEnable() override { Refresh(); }
  void OnFrame() override { Refresh(); }

 private:
  void Refresh();
};

}  // namespace kalo
