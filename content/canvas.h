// A small anti-aliased rasteriser for the game's generated pictures: shapes by signed distance,
// blended over RGBA8 pixels.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/resources.h"
#include "platform/engine/widgets.h"

namespace content {

class Canvas {
 public:
  Canvas(int width, int height, engine::Color fill = {0, 0, 0, 0});

  int width() const { return w_; }
  int height() const { return h_; }

  /// Paints every pixel where `distance` (pixels, negative inside) says the shape is, with a one-pixel
  /// soft edge. `colour` may vary over the picture (x, y in pixels, y down).
  void Shape(const std::function<float(float x, float y)>& distance, const std::function<engine::Color(float x, float y)>& colour);
  void Shape(const std::function<float(float x, float y)>& distance, engine::Color colour);

  void Circle(float cx, float cy, float r, engine::Color c);
  void Ring(float cx, float cy, float r, float thickness, engine::Color c);
  void RoundedRect(float x0, float y0, float x1, float y1, float radius, engine::Color c);
  void Line(float x0, float y0, float x1, float y1, float thickness, engine::Color c);
  /// A closed polygon, filled by the even-odd rule.
  void Polygon(const std::vector<engine::Vec2>& points, engine::Color c);
  void Polyline(const std::vector<engine::Vec2>& points, float thickness, engine::Color c, bool closed);

  engine::Picture ToPicture() const;

 private:
  int w_, h_;
  std::vector<engine::Color> px_;
};

// Signed distances, pixels.
float CircleDistance(float x, float y, float cx, float cy, float r);
float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1);
float RoundedRectDistance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float PolygonDistance(float x, float y, const std::vector<engine::Vec2>& points);

}  // namespace content
