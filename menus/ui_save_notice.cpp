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
  engine::Rect area = show ? engine().widgets().ScreenRect(object()) : engine::Rect{};
  if (show && (l->text != fitted_ || area.width != fittedWidth_)) {
    // Set once per text and width of the notice, once the box is laid out: the largest letters at which it fits, on one
    // line or, when it is long (a file name in it), on two, by a measure a little wider than the game's font (what fits
    // by it fits on screen).
    static const engine::EstimatedTextMeasure measure;
    engine::WidgetSystem& widgets = engine().widgets();
    engine::RectLayout* layout = object().GetComponent<engine::RectLayout>();
    if (layout && oneLineHeight_ == 0) oneLineHeight_ = layout->size.y;
    engine::Rect box = widgets.ScreenRect(l->object());
    float scale = widgets.ScaleOf(l->object());
    l->fontSize = fontSize;
    if (scale > 0 && box.width > 0 && box.height > 0) {
      fitted_ = l->text;
      fittedWidth_ = area.width;
      engine::Vec2 oneLine{box.width, oneLineHeight_ > 0 ? oneLineHeight_ * scale : box.height};
      bool twoLines = layout && !measure.Fits(l->text, l->bold, fontSize * scale, oneLine);
      if (layout) layout->size.y = twoLines ? oneLineHeight_ * 2 : oneLineHeight_;
      engine::Vec2 room{box.width, twoLines ? oneLine.y * 2 : oneLine.y};
      l->fontSize = measure.FitSize(l->text, l->bold, fontSize * scale, minFontSize * scale, room) / scale;
    }
  }
  if (l->object().activeSelf() != show) l->object().SetActive(show);
}

}  // namespace kalo
