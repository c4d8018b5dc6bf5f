#include "content/sun_bake.h"

#include <gtest/gtest.h>

#include "content/mesh_builder.h"

namespace {

using engine::Vec3;

// A floor of 1 m quads from x = -10 to 10 (z 0..1) and a 3 m high wall across it at x = 0.
struct WallScene {
  content::MeshBuilder floor, wall;
  WallScene() {
    for (int x = -10; x < 10; ++x)
      floor.Quad({float(x), 0, 0}, {float(x), 0, 1}, {float(x + 1), 0, 1}, {float(x + 1), 0, 0}, {});
    wall.QuadFacingAway({0, 0, -5}, {0, 3, -5}, {0, 3, 6}, {0, 0, 6}, {1, 1.5f, 0}, {});
  }
  float SunAt(float x) const {
    for (size_t i = 0; i < floor.mesh.positions.size(); ++i)
      if (floor.mesh.positions[i].x == x && floor.mesh.positions[i].z == 0) return floor.mesh.bakedSun[i];
    return -1;
  }
};

TEST(SunBake, TheWallShadesTheFloorOnTheSideAwayFromTheSun) {
  WallScene s;
  // The sun to the -x side, 45 degrees up: the wall's shadow reaches 3 m across the floor on the +x side.
  content::BakeSunlight({&s.floor.mesh}, {&s.wall.mesh}, {-1, 1, 0});
  ASSERT_EQ(s.floor.mesh.bakedSun.size(), s.floor.mesh.positions.size());
  EXPECT_EQ(s.SunAt(-5), 1);
  EXPECT_EQ(s.SunAt(-1), 1);
  EXPECT_EQ(s.SunAt(1), 0);
  EXPECT_EQ(s.SunAt(2.5f - 0.5f), 0);
  EXPECT_EQ(s.SunAt(4), 1) << "past the shadow's reach";
  EXPECT_EQ(s.SunAt(9), 1);
}

TEST(SunBake, FacesAwayFromTheSunAndASunBelowTheHorizonBakeNothingDark) {
  WallScene s;
  content::BakeSunlight({&s.floor.mesh, &s.wall.mesh}, {&s.wall.mesh}, {-1, 1, 0});
  // The wall is a receiver and a caster: it does not shade itself.
  for (float v : s.wall.mesh.bakedSun) EXPECT_EQ(v, 1);
  WallScene night;
  content::BakeSunlight({&night.floor.mesh}, {&night.wall.mesh}, {-1, -0.2f, 0});
  EXPECT_TRUE(night.floor.mesh.bakedSun.empty()) << "nothing baked: the renderer treats it as lit";
}

TEST(SunBake, CellsCarryTheBakedLightWithTheirVertices) {
  WallScene s;
  content::BakeSunlight({&s.floor.mesh}, {&s.wall.mesh}, {-1, 1, 0});
  auto cells = content::SplitIntoCells(s.floor.mesh, 4);
  size_t vertices = 0;
  for (auto& c : cells) {
    ASSERT_EQ(c->bakedSun.size(), c->positions.size());
    for (size_t i = 0; i < c->positions.size(); ++i)
      if (c->positions[i].z == 0 && c->positions[i].x == 1) {
        EXPECT_EQ(c->bakedSun[i], 0);
      }
    vertices += c->positions.size();
  }
  EXPECT_EQ(cells.size(), 6u) << "x from -10 to 10 in 4 m cells: -12..-8 up to 8..12";
  EXPECT_EQ(vertices, s.floor.mesh.positions.size());
}

}  // namespace
