/*
 * Fits a screen to its window and its texts to their boxes. Arrange works out a frame of scale,
 * safe area and touch size in canvas units, then hands it to the layout callback, which can place
 * widgets through Put and PutButton. Those skip hidden widgets, pin the rest to a rectangle and
 * size their text with FitText, whose static caches keep repeated layouts from measuring again.
 */
#include "content/screen_layout.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "platform/engine/widget_builder.h"

namespace content {

using engine::Rect;
using engine::Vec2;

// Picks the orientation whose reference frame fits the window at the larger scale; a tie stays
// landscape. Window pixels divided by the scale give canvas units.
ScreenFrame FitCanvas(engine::Engine& e, engine::Canvas& canvas) {
  const float w = static_cast<float>(e.screenWidth()), h = static_cast<float>(e.screenHeight());
  const float landscape = std::min(w / kLandscapeFrame.x, h / kLandscapeFrame.y);
  const float portrait = std::min(w / kPortraitFrame.x, h / kPortraitFrame.y);
  ScreenFrame f;
  f.portrait = portrait > landscape;
  canvas.scaleMode = engine::Canvas::ScaleMode::Fit;
  canvas.referenceResolution = f.portrait ? kPortraitFrame : kLandscapeFrame;
  // Asked after the mode and reference are set, so that it answers for the orientation just
  // chosen.
  f.scale = canvas.ScaleFor(e.screenWidth(), e.screenHeight());
  f.width = w / f.scale;
  f.height = h / f.scale;
  Rect safe = e.SafeArea();
  // The margin comes off both sides, and the clamp keeps a tiny safe area from getting a negative
  // size.
  f.safe = {safe.x / f.scale + kMargin, safe.y / f.scale + kMargin, std::max(0.0f, safe.width / f.scale - 2 * kMargin),
            std::max(0.0f, safe.height / f.scale - 2 * kMargin)};
  // The pixel minimum grows in units as the scale shrinks: 48 pixels at scale 0.5 need 96 units.
  f.touch = std::max(kTouchUnits, e.widgets().MinTouchPixels() / f.scale);
  return f;
}

// Without a canvas nothing runs and the previous frame stays.
void ScreenLayout::Arrange() {
  auto* canvas = object().GetComponent<engine::Canvas>();
  if (!canvas) return;
  frame_ = FitCanvas(engine(), *canvas);
  if (arrange) arrange(frame_);
}

// Zero anchors and pivot make the rectangle's position and size apply as they are, whatever layout
// the widget had before.
void Place(engine::Object& widget, Rect r) {
  auto* l = widget.GetComponent<engine::RectLayout>();
  if (!l) l = &widget.AddComponent<engine::RectLayout>();
  l->anchorMin = l->anchorMax = {0, 0};
  l->pivot = {0, 0};
  l->position = {r.x, r.y};
  l->size = {r.width, r.height};
}

void Place(const engine::Weak<engine::Object>& widget, Rect r) {
  if (engine::Object* o = widget.Get()) Place(*o, r);
}

namespace {
// A widget that does not show (it or a parent is hidden) keeps its last place: layouts run every frame, so
// it is placed in the frame it shows, before that frame is drawn.
bool Hidden(const engine::Weak<engine::Object>& widget) {
  const engine::Object* o = widget.Get();
  return !o || !o->activeInHierarchy();
}
}  // namespace

// A font size of zero or less leaves the label's text size alone.
void Put(const engine::Weak<engine::Object>& widget, Rect r, const ScreenFrame& frame, float fontSize) {
  if (Hidden(widget)) return;
  Place(widget, r);
  if (fontSize > 0)
    if (auto* label = widget ? widget->GetComponent<engine::Label>() : nullptr)
      FitText(*label, fontSize, {r.width, r.height}, frame);
}

// The margin is the total taken from the caption's width, not per side: 200 wide with margin 24
// leaves 176. The height stays whole.
void PutButton(const engine::Weak<engine::Object>& button, Rect r, const ScreenFrame& frame, float fontSize,
               float margin) {
  if (Hidden(button)) return;
  Place(button, r);
  if (engine::Object* text = button ? button->FindChild(engine::kCaptionName) : nullptr)
    if (auto* label = text->GetComponent<engine::Label>())
      FitText(*label, fontSize, {r.width - margin, r.height}, frame);
}

Rect Centered(Vec2 c, Vec2 size) { return {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y}; }

// The service is looked up on each call, so the estimate serves only while none is found.
const engine::TextMeasure& MeasureOf(engine::Engine& e) {
  static const engine::EstimatedTextMeasure estimate;
  const engine::TextMeasure* m = e.Service<engine::TextMeasure>();
  return m ? *m : estimate;
}

void FitText(engine::Label& label, float designSize, Vec2 box, const ScreenFrame& frame) {
  const engine::TextMeasure& measure = MeasureOf(label.engine());
  // Most frames ask again what this label asked last time: answered from its own last answer. (Kept by
  // the label's address; every input is compared, so a new label at an old address is answered right.)
  struct Last {
    const engine::TextMeasure* measure;
    float designSize, boxX, boxY, scale;
    bool bold;
    std::string text;
    float size;
  };
  static std::unordered_map<const engine::Label*, Last> last;
  auto at = last.find(&label);
  if (at != last.end()) {
    const Last& l = at->second;
    if (l.measure == &measure && l.designSize == designSize && l.boxX == box.x && l.boxY == box.y &&
        l.scale == frame.scale && l.bold == label.bold && l.text == label.text) {
      label.fontSize = l.size;
      return;
    }
  }
  // Layouts run every frame with the same few texts: each is measured once per size and box.
  static std::unordered_map<std::string, float> fitted;
  const engine::TextMeasure* by = &measure;
  const char* kind = typeid(measure).name();
  // Raw bytes of fixed length come first and the text last, so different inputs cannot run
  // together into one key.
  std::string key(reinterpret_cast<const char*>(&by), sizeof by);
  key.append(reinterpret_cast<const char*>(&kind), sizeof kind);
  for (float v : {designSize, box.x, box.y, frame.scale, label.bold ? 1.0f : 0.0f})
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  key += label.text;
  auto it = fitted.find(key);
  if (it == fitted.end()) {
    if (fitted.size() > 4096) fitted.clear();
    // Measured in real pixels, then stored in units: design size 40 at scale 0.5 passes 20 and 12,
    // and an answer of 15 is kept as 30.
    float px = measure.FitSize(label.text, label.bold, designSize * frame.scale, designSize * 0.6f * frame.scale,
                               {box.x * frame.scale, box.y * frame.scale});
    it = fitted.emplace(std::move(key), px / frame.scale).first;
  }
  label.fontSize = it->second;
  // Emptying the whole cache bounds its growth and costs only fresh lookups.
  if (last.size() > 4096) last.clear();
  last[&label] = {&measure, designSize, box.x, box.y, frame.scale, label.bold, label.text, label.fontSize};
}

}  // namespace content
