/*
 * Asks the profile each frame why progress is not saved, and shows that reason or hides the
 * label's object when it is empty.
 */
#include "menus/ui_save_notice.h"

#include "data/game.h"

namespace kalo {

std::string UI_SaveNotice::NoticeText(const std::string& reason) {
  std::string text = "Progress is not being saved: " + reason;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void UI_SaveNotice::Refresh() {
  engine::Label* l = label.Get();
  if (!l) return;
  GAME* game = GAME::instance.Get();
  std::string reason = game ? game->ProgressNotSavedReason() : std::string();
  bool show = !reason.empty();
  if (show) l->text = NoticeText(reason);
  // Refresh runs every frame, so SetActive is called only when the state really changes.
  if (l->object().activeSelf() != show) l->object().SetActive(show);
}

}  // namespace kalo
