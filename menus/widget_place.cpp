/*
 * Places widgets by their on-screen centre, interpolates positions along an arc, and lays out
 * children in a grid.
 */
#include "menus/widget_place.h"

#include <cmath>

namespace kalo {

engine::Vec3 WidgetWorldPosition(const engine::Object& widget) {
  engine::Rect r = widget.engine().widgets().ScreenRect(widget);
  engine::Vec2 c = r.Center();
  return {c.x, c.y, 0};
}

void SetWidgetWorldPosition(engine::Object& widget, engine::Vec3 world) {
  auto* layout = widget.GetComponent<engine::RectLayout>();
  if (!layout) return;
  engine::Vec3 now = WidgetWorldPosition(widget);
  float scale = widget.engine().widgets().ScaleOf(widget);
  // The division below needs a positive scale. At scale 2, a centre at x 100 sent to 140 moves the
  // layout's position by 20.
  if (scale <= 0) return;
  // The centre moves one-for-one with the layout's position (times the canvas scale).
  layout->position = layout->position + engine::Vec2{(world.x - now.x) / scale, (world.y - now.y) / scale};
}

engine::Vec3 SlerpPosition(engine::Vec3 a, engine::Vec3 b, float t) {
  float la = engine::Length(a), lb = engine::Length(b);
  // A vector this close to the origin has no usable direction, so the path falls back to a
  // straight line.
  if (la < 1e-6f || lb < 1e-6f) return engine::Lerp(a, b, t);
  engine::Vec3 da = a / la, db = b / lb;
  // atan2 keeps small angles exact, where acos of a dot product near 1 would round them to nothing.
  float theta = std::atan2(engine::Length(engine::Cross(da, db)), engine::Dot(da, db));
  engine::Vec3 dir;
  // Near 0 and near pi the sine of theta approaches zero and the general formula would divide by
  // it, hence the two special cases.
  if (theta < 1e-5f) {
    dir = da;
  } else if (std::numbers::pi_v<float> - theta < 1e-5f) {
    // Opposite directions: turn about any axis square to a.
    engine::Vec3 axis = engine::Cross(da, {0, 0, 1});
    // If a points along z, the first cross product vanishes and y serves instead.
    if (engine::Length(axis) < 1e-6f) axis = engine::Cross(da, {0, 1, 0});
    dir = engine::Quat::AxisAngle(axis, theta * t).Rotate(da);
  } else {
    float s = std::sin(theta);
    dir = da * (std::sin((1 - t) * theta) / s) + db * (std::sin(t * theta) / s);
  }
  // Length is interpolated apart from direction: from length 2 to length 4, t = 0.5 gives 3.
  return engine::Normalize(dir) * (la + (lb - la) * t);
}

void GridLayout::Arrange() {
  int i = 0;
  int cols = columns > 0 ? columns : 1;
  for (auto* child : object().children()) {
    // Skipped children do not advance i, so hidden ones leave no gap in the grid.
    if (child->destroyed() || !child->activeSelf()) continue;
    auto* layout = child->GetComponent<engine::RectLayout>();
    if (!layout) continue;
    int row = i / cols, col = i % cols;
    layout->anchorMin = layout->anchorMax = {0, 1};
    layout->pivot = {0.5f, 0.5f};
    layout->size = cellSize;
    // Positions are cell centres measured from the top-left anchor, with y negative going down.
    // With cells of 150, spacing 20 and 5 columns, i = 7 is row 1, column 2: x = 2 * 170 + 75 =
    // 415, y = -(170 + 75) = -245.
    layout->position = {col * (cellSize.x + spacing.x) + cellSize.x * 0.5f,
                        -(row * (cellSize.y + spacing.y) + cellSize.y * 0.5f)};
    ++i;
  }
}

}  // namespace kalo
