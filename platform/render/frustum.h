// View-volume tests for culling: planes taken from a view-projection matrix, boxes tested against them.
#pragma once

#include "platform/engine/math.h"

namespace engine {

struct Bounds {
  Vec3 min{}, max{};
};

/// The world-space box around a local box moved by a transform.
Bounds TransformBounds(const Bounds& local, const Mat4& transform);

/// Six planes (a x + b y + c z + d >= 0 inside) of a view-projection matrix.
struct Frustum {
  float planes[6][4]{};
  static Frustum FromMatrix(const Mat4& viewProjection);
  /// False only when the box lies wholly outside one plane (so a box may pass while outside a corner).
  bool Intersects(const Bounds& box) const;
};

}  // namespace engine
