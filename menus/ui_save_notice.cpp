#include "menus/ui_save_notice.h"

#include "data/game.h"
#include "platform/engine/text.h"

namespace kalo {

namespace {

/// Capitals, except in words that hold a "." (file names: the player may have to find them).
std::string Capitals(const std::string& text) {
  std::string out = text;
  size_t word = 0;
  for (size_t i = 0; i <= out.size(); ++i) {
    if (i < out.size() && out[i] != ' ') continue;
    std::string_view w(out.data() + word, i - word);
    bool fileName = w.find('.') != std::string_view::npos && w.find('.') + 1 < w.size();
    if (!fileName)
      for (size_t j = word; j < i; ++j)
        if (out[j] >= 'a' && out[j] <= 'z') out[j] = static_cast<char>(out[j] - 'a' + 'A');
    word = i + 1;
  }
  return out;
}

}  // namespace

std::string UI_SaveNotice::NoticeText(const std::string& reason) {
  return Capitals("Progress is not being saved: " + reason);
}

std::string UI_SaveNotice::EventText(const std::string& event) { return Capitals(event); }

void UI_SaveNotice::Refresh() {
  engine::Label* l = label.Get();
  if (!l) return;
  GAME* game = GAME::instance.Get();
  std::string reason = game ? game->ProgressNotSavedReason() : std::string();
  std::string event = reason.empty() && game ? game->engine().settings().saveNotice() : std::string();
  bool show = !reason.empty() || !event.empty();
  if (show) l->text = reason.empty() ? EventText(event) : NoticeText(reason);
  if (show && l->text != fitted_) {
    // Set once per text, once the box is laid out: the largest letters at which it fits, by a measure a
    // little wider than the game's font (what fits by it fits on screen).
    static const engine::EstimatedTextMeasure measure;
    engine::WidgetSystem& widgets = engine().widgets();
    engine::Rect box = widgets.ScreenRect(l->object());
    float scale = widgets.ScaleOf(l->object());
    l->fontSize = fontSize;
    if (scale > 0 && box.width > 0 && box.height > 0) {
      fitted_ = l->text;
      l->fontSize =
          measure.FitSize(l->text, l->bold, fontSize * scale, minFontSize * scale, {box.width, box.height}) / scale;
    }
  }
  if (l->object().activeSelf() != show) l->object().SetActive(show);
}

}  // namespace kalo
