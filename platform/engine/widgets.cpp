/*
 * Turns anchored layouts into screen rectangles and pointer presses into clicks. DrawOrder
 * flattens the canvases back to front, and ButtonAt walks that list backwards, testing ScreenRect
 * until something catches the point. CancelButton and HandlePointer both rely on ButtonAt, so
 * drawing, hit testing and the back key agree on what lies on top. Between frames only the list of
 * held presses is kept, with weak references because a button may go away while held.
 */
#include "platform/engine/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace engine {

float Canvas::ScaleFor(int w, int h) const {
  // A size of zero or less would divide by zero or take the logarithm of zero, so it gives scale
  // 1.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  if (scaleMode == ScaleMode::Fit)
    return std::min(static_cast<float>(w) / referenceResolution.x, static_cast<float>(h) / referenceResolution.y);
  // Blending logarithms makes doubling and halving cancel out. With a 1920 x 1080 reference, a 960
  // x 1080 screen has ratios 0.5 and 1, logarithms -1 and 0, and at matchHeight 0.5 a scale of
  // about 0.71; Fit would give 0.5.
  float lw = std::log2(static_cast<float>(w) / referenceResolution.x);
  float lh = std::log2(static_cast<float>(h) / referenceResolution.y);
  return std::exp2(Lerp(lw, lh, Clamp(matchHeight, 0, 1)));
}

void Button::Click() {
  // Actions may rebind the list; run a copy.
  auto actions = onClick;
  // A listener added by an action waits for the next click; one removed by it still runs in this
  // one.
  for (auto& a : actions)
    if (a) a();
}

namespace {
const Canvas* CanvasAbove(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    if (auto* c = p->GetComponent<Canvas>()) return c;
  return nullptr;
}
}  // namespace

float WidgetSystem::ScaleOf(const Object& widget) const {
  const Canvas* c = CanvasAbove(widget);
  return c ? c->ScaleFor(engine_.screenWidth(), engine_.screenHeight()) : 1.0f;
}

float WidgetSystem::MinTouchPixels() const { return kMinTouchTargetCss * engine_.screenScale(); }

Rect WidgetSystem::ScreenRect(const Object& widget) const {
  const Canvas* canvas = CanvasAbove(widget);
  if (!canvas) return {};
  float s = canvas->ScaleFor(engine_.screenWidth(), engine_.screenHeight());
  // Walk from the canvas down to the widget.
  std::vector<const Object*> chain;
  // The canvas itself is left out: it stands for the whole screen, even if it has a RectLayout.
  for (const Object* p = &widget; p != &canvas->object(); p = p->parent()) chain.push_back(p);
  Rect r{0, 0, static_cast<float>(engine_.screenWidth()), static_cast<float>(engine_.screenHeight())};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const RectLayout* l = (*it)->GetComponent<RectLayout>();
    if (!l) continue;  // no layout: fills its parent
    // Anchors scale with the parent, while size and position scale with the canvas. On a 960 x 540
    // screen at scale 0.5, a default layout has both anchors at (480, 270) and a size of 50 x 50,
    // so its corner is (455, 245). Anchors 0 to 1 with size.x -20 give a width of 960 - 10 = 950.
    float ax0 = r.x + r.width * l->anchorMin.x, ay0 = r.y + r.height * l->anchorMin.y;
    float ax1 = r.x + r.width * l->anchorMax.x, ay1 = r.y + r.height * l->anchorMax.y;
    float w = (ax1 - ax0) + l->size.x * s;
    float h = (ay1 - ay0) + l->size.y * s;
    float px = ax0 + (ax1 - ax0) * l->pivot.x + l->position.x * s;
    float py = ay0 + (ay1 - ay0) * l->pivot.y + l->position.y * s;
    r = {px - w * l->pivot.x, py - h * l->pivot.y, w, h};
  }
  return r;
}

std::vector<Object*> WidgetSystem::DrawOrder() const {
  // The canvases that draw, from the engine's list of them: by sort order, ties in hierarchy order.
  struct Drawn {
    Canvas* canvas;
    std::vector<int> place;
  };
  std::vector<Drawn> canvases;
  for (Canvas* c : engine_.canvases()) {
    if (!c->IsActiveAndEnabled()) continue;
    // A canvas inside another draws as part of the outer one.
    if (c->object().parent() && CanvasAbove(*c->object().parent())) continue;
    canvases.push_back({c, {}});
    c->object().HierarchyKey(canvases.back().place);
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](const Drawn& a, const Drawn& b) {
    if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder < b.canvas->sortOrder;
    return a.place < b.place;
  });
  std::vector<Object*> out;
  auto walk = [&](auto&& self, Object* o) -> void {
    // An inactive or destroyed object hides its whole subtree. Parents go in before their
    // children, so children lie on top.
    if (!o->activeSelf() || o->destroyed()) return;
    auto* img = o->GetComponent<Image>();
    auto* lbl = o->GetComponent<Label>();
    auto* btn = o->GetComponent<Button>();
    if ((img && img->enabled()) || (lbl && lbl->enabled()) || btn) out.push_back(o);
    for (auto* ch : o->children()) self(self, ch);
  };
  for (const Drawn& d : canvases) walk(walk, &d.canvas->object());
  return out;
}

Button* WidgetSystem::ButtonAt(Vec2 point) const {
  auto order = DrawOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Object* o = *it;
    auto* img = o->GetComponent<Image>();
    auto* btn = o->GetComponent<Button>();
    // Labels let the pointer through. A button catches it even when it is not interactable, so
    // nothing beneath it is clicked instead.
    bool catches = btn || (img && img->enabled() && img->blocksPointer);
    if (!catches) continue;
    if (!ScreenRect(*o).Contains(point)) continue;
    // The hit goes to the nearest button at or above the widget.
    for (Object* p = o; p; p = p->parent()) {
      if (auto* b = p->GetComponent<Button>()) return (b->interactable && b->IsActiveAndEnabled()) ? b : nullptr;
      if (p->GetComponent<Canvas>()) break;
    }
    return nullptr;
  }
  return nullptr;
}

void WidgetSystem::Unpress(size_t index) {
  Button* b = pressed_[index].button.Get();
  // Erased before the check below, or this press would count as still holding the button.
  pressed_.erase(pressed_.begin() + static_cast<std::ptrdiff_t>(index));
  // A button stays shown as pressed while any other pointer still holds it.
  if (b)
    b->pressed_ = std::any_of(pressed_.begin(), pressed_.end(), [b](const Press& p) { return p.button.Get() == b; });
}

Button* WidgetSystem::CancelButton() const {
  auto order = DrawOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto* b = (*it)->GetComponent<Button>();
    // The hit test at the centre skips a cancel button covered by something that catches the
    // pointer.
    if (b && b->cancel && b->interactable && b->IsActiveAndEnabled() && ButtonAt(ScreenRect(**it).Center()) == b)
      return b;
  }
  return nullptr;
}

void WidgetSystem::HandlePointer() {
  Input& in = engine_.input();
  auto pressOf = [&](int64_t id) {
    for (size_t i = 0; i < pressed_.size(); ++i)
      if (pressed_[i].pointer == id) return i;
    return pressed_.size();
  };
  for (const Pointer& p : in.pointers) {
    if (p.pressed) {
      // A second press with the same id replaces the first, which keeps one entry per pointer.
      if (size_t i = pressOf(p.id); i < pressed_.size()) Unpress(i);
      if (Button* b = ButtonAt(p.position)) {
        pressed_.push_back({p.id, Weak<Button>(b)});
        b->pressed_ = true;
      }
    }
    if (p.released) {
      size_t i = pressOf(p.id);
      Button* downOn = i < pressed_.size() ? pressed_[i].button.Get() : nullptr;
      // Unpress erases the entry, so the button is read first. It also comes before Click, so the
      // actions see the button already let go.
      if (i < pressed_.size()) Unpress(i);
      if (Button* b = ButtonAt(p.position); b && b == downOn) b->Click();
    }
  }
  // Pointers that went away without coming up (focus lost) press nothing any more.
  for (size_t i = pressed_.size(); i-- > 0;) {
    bool present = std::any_of(in.pointers.begin(), in.pointers.end(),
                               [&](const Pointer& p) { return p.id == pressed_[i].pointer; });
    // Going from the back keeps the remaining indexes valid when Unpress erases one.
    if (!present) Unpress(i);
  }
}

}  // namespace engine
