// Widgets placed by their centre on screen, and a simple grid that arranges its children in cells.
#pragma once

#include "platform/engine/engine.h"

namespace kalo {

/// A widget's place in the world of the canvas: the centre of its rectangle on screen, in pixels from the
/// bottom-left (z is 0).
engine::Vec3 WidgetWorldPosition(const engine::Object& widget);
/// Moves a widget (through its RectLayout's position) so that its centre lands on the given place.
void SetWidgetWorldPosition(engine::Object& widget, engine::Vec3 world);

/// Spherical interpolation of two positions seen from the origin: the direction turns from a's towards b's
/// by t of the angle between them, the length goes from a's towards b's by t of the difference.
engine::Vec3 SlerpPosition(engine::Vec3 a, engine::Vec3 b, float t);

/// Arranges the shown children of its object in rows of `columns` cells, from the top-left.
class GridLayout : public engine::Component {
 public:
  engine::Vec2 cellSize{150, 150};  ///< reference units
  engine::Vec2 spacing{20, 20};     ///< reference units
  int columns = 5;

  void Arrange();

 protected:
  void OnLateFrame() override { Arrange(); }
};

}  // namespace kalo
