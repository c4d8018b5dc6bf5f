/*
 * Checks the laid-out widgets by comparing rectangles in screen pixels and collects one line of
 * text per breach. Position in the draw order stands for depth: an entry further on is taken to
 * lie on top of earlier ones. AuditLayout goes over every drawn object for screen bounds and label
 * text, then over the buttons that PressableButtons kept for the rules about touch. Both functions
 * fetch the draw order themselves, so the widgets must not change during an audit.
 */
#include "platform/engine/layout_audit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

// A button counts even when it is disabled or not interactable, whereas an image must be both
// enabled and set to block the pointer.
bool CatchesPointer(const Object& o) {
  if (o.GetComponent<Button>()) return true;
  auto* img = o.GetComponent<Image>();
  return img && img->enabled() && img->blocksPointer;
}

// The overlap of two rectangles (empty when they do not meet).
Rect Intersection(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // The clamp stops a gap from giving a negative size: spans 0 to 10 and 20 to 30 give 10 - 20 =
  // -10, stored as 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Both sides of the shared area must exceed the tolerance, so rectangles that only touch along an
// edge do not overlap.
bool Overlap(const Rect& a, const Rect& b, float tolerance) {
  Rect i = Intersection(a, b);
  return i.width > tolerance && i.height > tolerance;
}

bool Inside(const Rect& inner, const Rect& outer, float tolerance) {
  return inner.x >= outer.x - tolerance && inner.y >= outer.y - tolerance &&
         inner.x + inner.width <= outer.x + outer.width + tolerance &&
         inner.y + inner.height <= outer.y + outer.height + tolerance;
}

std::string Size(const Rect& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0fx%.0f at (%.0f, %.0f)", r.width, r.height, r.x, r.y);
  return buf;
}

bool Interactable(const Button& b) { return b.IsActiveAndEnabled() && b.interactable; }

}  // namespace

std::string ObjectPath(const Object& object) {
  std::string path = object.name();
  for (const Object* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

std::vector<PressableButton> PressableButtons(Engine& e) {
  WidgetSystem& ws = e.widgets();
  std::vector<Object*> order = ws.DrawOrder();
  std::vector<PressableButton> out;
  for (size_t i = 0; i < order.size(); ++i) {
    auto* b = order[i]->GetComponent<Button>();
    if (!b || !Interactable(*b)) continue;
    Rect r = ws.ScreenRect(*order[i]);
    bool covered = false;
    // One later widget must cover the whole button by itself; two that each hide half leave it in
    // the list. Descendants are skipped, so a button's own picture or caption never hides it.
    for (size_t j = i + 1; j < order.size() && !covered; ++j)
      if (!order[j]->IsDescendantOf(*order[i]) && CatchesPointer(*order[j]))
        covered = Inside(r, ws.ScreenRect(*order[j]), 0.5f);
    if (!covered) out.push_back({b, r});
  }
  return out;
}

std::vector<std::string> AuditLayout(Engine& e, const TextMeasure& measure, const LayoutAuditRules& rules) {
  WidgetSystem& ws = e.widgets();
  const float tol = rules.tolerance;
  const Rect screen{0, 0, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())};
  const Rect safe = e.SafeArea();
  const float minTouch = ws.MinTouchPixels();
  std::vector<std::string> faults;
  std::vector<Object*> order = ws.DrawOrder();

  for (Object* o : order) {
    Rect r = ws.ScreenRect(*o);
    if (!Inside(r, screen, tol)) faults.push_back(ObjectPath(*o) + " reaches off the screen: " + Size(r));
    auto* label = o->GetComponent<Label>();
    if (label && label->enabled() && !label->text.empty()) {
      // The text is measured at its size on screen, in the same pixels as the box.
      float px = label->fontSize * ws.ScaleOf(*o);
      if (!measure.Fits(label->text, label->bold, px, {r.width, r.height})) {
        Vec2 need = measure.BlockSize(label->text, label->bold, px, r.width);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.0fx%.0f", need.x, need.y);
        faults.push_back(ObjectPath(*o) + ": \"" + label->text + "\" needs " + buf + " in a box of " + Size(r));
      }
    }
  }

  std::vector<PressableButton> pressable = PressableButtons(e);
  for (size_t k = 0; k < pressable.size(); ++k) {
    Object& o = pressable[k].button->object();
    const Rect& r = pressable[k].rect;
    const std::string name = ObjectPath(o);
    if (!Inside(r, safe, tol)) faults.push_back(name + " is not inside the safe area: " + Size(r));
    // With a minimum of 48 and a tolerance of 0.5, a side of 47.6 passes and one of 47.4 is
    // reported.
    if (r.width < minTouch - tol || r.height < minTouch - tol) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%.0f", minTouch);
      faults.push_back(name + " is smaller than a fingertip (" + buf + " px): " + Size(r));
    }
    for (const Rect& zone : rules.reserved)
      if (Overlap(r, zone, tol)) faults.push_back(name + " reaches into a touch zone " + Size(zone));
    // Anything drawn later that catches the pointer and lies partly over the button takes some of its presses.
    auto at = std::find(order.begin(), order.end(), &o);
    // The button was taken from this same draw order, so the search finds it and starting one past
    // it is valid.
    for (auto it = at + 1; it != order.end(); ++it)
      if (!(*it)->IsDescendantOf(o) && CatchesPointer(**it) && Overlap(r, ws.ScreenRect(**it), tol))
        faults.push_back(name + " lies partly under " + ObjectPath(**it));
    // Starting after k compares each pair once and never a button with itself.
    for (size_t m = k + 1; m < pressable.size(); ++m) {
      Object& other = pressable[m].button->object();
      if (other.IsDescendantOf(o) || o.IsDescendantOf(other)) continue;
      if (Overlap(r, pressable[m].rect, tol)) faults.push_back(name + " overlaps " + ObjectPath(other));
    }
  }
  return faults;
}

}  // namespace engine
