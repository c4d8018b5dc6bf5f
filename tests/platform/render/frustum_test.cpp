/*
 * Checks culling with boxes whose place can be worked out by hand. Planes taken from a
 * view-projection matrix must keep or drop each box, and bounds carried through a transform must
 * fit the turned box.
 */
#include "platform/render/frustum.h"

#include <gtest/gtest.h>

namespace {

using engine::Bounds;
using engine::Mat4;
using engine::Vec3;

TEST(Frustum, KeepsBoxesInViewAndDropsThoseOutsideIt) {
  // A camera at the origin looking down -z in GL's view space (60 degrees, square, 1..100 m).
  Mat4 vp = Mat4::Perspective(60 * engine::kDegToRad, 1, 1, 100) * Mat4::LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  // Half of 60 degrees gives a view 0.577 times the depth to either side: 5.2 at depth 9 and 6.35
  // at depth 11. The box starting at x = 5.5 therefore straddles the edge.
  engine::Frustum f = engine::Frustum::FromMatrix(vp);
  struct Case {
    Bounds box;
    bool visible;
    const char* what;
  };
  const Case cases[] = {
      {{{-1, -1, -11}, {1, 1, -9}}, true, "ahead"},
      {{{-1, -1, 9}, {1, 1, 11}}, false, "behind"},
      {{{-50, -1, -11}, {-40, 1, -9}}, false, "far to the left"},
      {{{-1, -1, -300}, {1, 1, -200}}, false, "past the far plane"},
      {{{-1, -1, -0.5f}, {1, 1, 0.5f}}, false, "before the near plane"},
      {{{-100, -1, -20}, {100, 1, -10}}, true, "wider than the view"},
      {{{5.5f, -1, -11}, {7, 1, -9}}, true, "straddling the right edge"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Intersects(c.box), c.visible) << c.what;
}

TEST(Frustum, TransformedBoundsHoldTheMovedAndTurnedBox) {
  Bounds local{{-1, -1, -2}, {1, 1, 2}};
  // The quarter turn about y swaps the x and z extents, so x becomes 10 ± 2 and z becomes ± 1.
  Mat4 t = Mat4::TRS({10, 0, 0}, engine::Quat::Euler(0, 90, 0), {1, 1, 1});
  Bounds w = engine::TransformBounds(local, t);
  EXPECT_NEAR(w.min.x, 8, 1e-4f);
  EXPECT_NEAR(w.max.x, 12, 1e-4f);
  EXPECT_NEAR(w.min.z, -1, 1e-4f);
  EXPECT_NEAR(w.max.z, 1, 1e-4f);
}

}  // namespace
