/*
 * Paints shapes by measuring a distance at each pixel centre and blending colour in by how much of
 * the pixel is covered. The blending happens in one Shape overload; the named shapes wrap a
 * distance function in a lambda and go through it, and strokes are made by taking half the
 * thickness off a distance. Pixels stay floating-point with straight alpha until ToPicture rounds
 * them to bytes. Later calls lie over earlier ones, so drawing order matters.
 */
#include "content/canvas.h"

#include <algorithm>
#include <cmath>

namespace content {

using engine::Color;
using engine::Vec2;

Canvas::Canvas(int width, int height, Color fill) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Shape(const std::function<float(float, float)>& distance, const std::function<Color(float, float)>& colour) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      float fx = x + 0.5f, fy = y + 0.5f;
      float d = distance(fx, fy);
      // Coverage falls from 1 to 0 across one pixel around the edge: d = -0.5 gives 1, d = 0 gives
      // 0.5, d = 0.5 gives 0.
      float cover = std::clamp(0.5f - d, 0.f, 1.f);
      if (cover <= 0) continue;
      Color c = colour(fx, fy);
      float a = c.a * cover;
      Color& dst = px_[static_cast<size_t>(y) * w_ + x];
      float outA = a + dst.a * (1 - a);
      // Nothing visible on either side; going on would divide by zero.
      if (outA <= 1e-6f) continue;
      // Dividing by the resulting alpha keeps edges from darkening: white at half cover over an
      // empty pixel gives 0.5 / 0.5 = 1, still white, with alpha 0.5.
      dst.r = (c.r * a + dst.r * dst.a * (1 - a)) / outA;
      dst.g = (c.g * a + dst.g * dst.a * (1 - a)) / outA;
      dst.b = (c.b * a + dst.b * dst.a * (1 - a)) / outA;
      dst.a = outA;
    }
}

void Canvas::Shape(const std::function<float(float, float)>& distance, Color colour) {
  Shape(distance, [colour](float, float) { return colour; });
}

float CircleDistance(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1) {
  float dx = x1 - x0, dy = y1 - y0;
  float len2 = dx * dx + dy * dy;
  // Clamping t gives strokes round ends; a segment of zero length is measured as a point.
  float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.f, 1.f) : 0;
  return std::hypot(x - (x0 + dx * t), y - (y0 + dy * t));
}

// Measures to a box shrunk by r, then takes r off again. For 0,0 to 100,40 with r = 10, the centre
// gives q = (-40, -10), so -10 - 10 = -20, the distance to the nearest side. r must not exceed
// half the shorter side, or the inner box turns negative.
float RoundedRectDistance(float x, float y, float x0, float y0, float x1, float y1, float r) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - r;
}

float PolygonDistance(float x, float y, const std::vector<Vec2>& p) {
  float best = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    best = std::min(best, SegmentDistance(x, y, p[j].x, p[j].y, p[i].x, p[i].y));
    // The strict comparison on both ends counts a shared corner once and skips level edges, which
    // would divide by zero.
    if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) inside = !inside;
  }
  return inside ? -best : best;
}

void Canvas::Circle(float cx, float cy, float r, Color c) {
  Shape([=](float x, float y) { return CircleDistance(x, y, cx, cy, r); }, c);
}
void Canvas::Ring(float cx, float cy, float r, float t, Color c) {
  Shape([=](float x, float y) { return std::fabs(CircleDistance(x, y, cx, cy, r)) - t / 2; }, c);
}
void Canvas::RoundedRect(float x0, float y0, float x1, float y1, float r, Color c) {
  Shape([=](float x, float y) { return RoundedRectDistance(x, y, x0, y0, x1, y1, r); }, c);
}
void Canvas::Line(float x0, float y0, float x1, float y1, float t, Color c) {
  Shape([=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - t / 2; }, c);
}
void Canvas::Polygon(const std::vector<Vec2>& points, Color c) {
  Shape([&](float x, float y) { return PolygonDistance(x, y, points); }, c);
}
void Canvas::Polyline(const std::vector<Vec2>& p, float t, Color c, bool closed) {
  // Nearest-segment distance per pixel, each segment touching only the pixels near it; then one blend, so
  // joints do not double up.
  std::vector<float> dist(px_.size(), 1e9f);
  const size_t n = p.size();
  const float reach = t / 2 + 1.5f;
  // An open line has one segment fewer than points, so a single point draws nothing; a closed one
  // also joins the last point to the first.
  for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
    const Vec2& a = p[i];
    const Vec2& b = p[(i + 1) % n];
    int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
    int x1 = std::min(w_ - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
    int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        float& d = dist[static_cast<size_t>(y) * w_ + x];
        d = std::min(d, SegmentDistance(x + 0.5f, y + 0.5f, a.x, a.y, b.x, b.y));
      }
  }
  // Shape passes pixel centres, so truncating x and y gives back the pixel's index. Pixels no
  // segment came near still hold 1e9 and get no cover.
  Shape([&](float x, float y) { return dist[static_cast<size_t>(y) * w_ + static_cast<size_t>(x)] - t / 2; }, c);
}

engine::Picture Canvas::ToPicture() const {
  engine::Picture pic;
  pic.width = w_;
  pic.height = h_;
  pic.rgba.resize(px_.size() * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
  for (size_t i = 0; i < px_.size(); ++i) {
    pic.rgba[i * 4 + 0] = byte(px_[i].r);
    pic.rgba[i * 4 + 1] = byte(px_[i].g);
    pic.rgba[i * 4 + 2] = byte(px_[i].b);
    pic.rgba[i * 4 + 3] = byte(px_[i].a);
  }
  pic.version = 1;
  return pic;
}

}  // namespace content
