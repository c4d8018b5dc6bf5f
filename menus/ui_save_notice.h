// UI_SaveNotice: a line in the menus that tells the player while this run's progress is not being saved
// (a full disk, a read-only or busy save), so that nobody plays on believing it is; and, while saving works,
// what happened to the save that the player should know (a damaged save moved aside, a copy kept, the data
// folder made again), with where the old file went.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace kalo {

class UI_SaveNotice : public engine::Component {
 public:
  /// The notice's label; shown only while there is something to say.
  engine::Weak<engine::Label> label;
  /// reference units: the largest and smallest size of the notice's letters (a long notice is set smaller
  /// to fit its box)
  float fontSize = 34, minFontSize = 20;

  /// The notice for a reason the store gives ("the disk is full").
  static std::string NoticeText(const std::string& reason);
  /// The notice for what happened to the save ("the save was damaged: it is kept as settings.db.corrupt-...").
  /// Capitals like every line of the menus, except file names, which are shown as they are spelled.
  static std::string EventText(const std::string& event);

 protected:
  void OnEnable() override { Refresh(); }
  void OnFrame() override { Refresh(); }

 private:
  void Refresh();
  std::string fitted_;     ///< the text the letters' size was last fitted to
  float fittedWidth_ = 0;  ///< pixels: the notice's width then
  /// reference units: the height the notice's box was given, for one line
  float oneLineHeight_ = 0;
};

}  // namespace kalo
