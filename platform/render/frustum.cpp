#include "platform/render/frustum.h"

#include <algorithm>
#include <cmath>

namespace engine {

Bounds TransformBounds(const Bounds& local, const Mat4& t) {
  Vec3 c = (local.min + local.max) * 0.5f;
  Vec3 e = (local.max - local.min) * 0.5f;
  Vec3 wc = t.TransformPoint(c);
  // Extent along each world axis: the sum of the absolute axis columns scaled by the local extent.
  Vec3 we{};
  for (int row = 0; row < 3; ++row) {
    float v = std::fabs(t.at(row, 0)) * e.x + std::fabs(t.at(row, 1)) * e.y + std::fabs(t.at(row, 2)) * e.z;
    if (row == 0) we.x = v;
    if (row == 1) we.y = v;
    if (row == 2) we.z = v;
  }
  return {wc - we, wc + we};
}

Frustum Frustum::FromMatrix(const Mat4& m) {
  Frustum f;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) {
      f.planes[i * 2][k] = m.at(3, k) + m.at(i, k);
      f.planes[i * 2 + 1][k] = m.at(3, k) - m.at(i, k);
    }
  }
  for (auto& p : f.planes) {
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 0)
      for (float& v : p) v /= len;
  }
  return f;
}

bool Frustum::Intersects(const Bounds& b) const {
  for (const auto& p : planes) {
    // The box corner furthest along the plane's normal.
    float x = p[0] >= 0 ? b.max.x : b.min.x;
    float y = p[1] >= 0 ? b.max.y : b.min.y;
    float z = p[2] >= 0 ? b.max.z : b.min.z;
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
  }
  return true;
}

}  // namespace engine
