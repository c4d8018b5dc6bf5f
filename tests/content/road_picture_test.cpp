/*
 * Judges the generated road picture by brightness statistics rather than exact pixels, and checks
 * how MeshBuilder fills in texture coordinates. A band is a strip of the picture between the
 * fractions u0 and u1 of its width, and the rows run along the road. Grain therefore shows as
 * spread within a band, and a seam as a jump between the last row and the first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "content/mesh_builder.h"
#include "content/pictures.h"

namespace {

using content::RoadBand;

struct Stats {
  double mean = 0, spread = 0;  // brightness, 0..1; spread is the standard deviation
};

// Reads only the first channel of each pixel as its brightness. The band must cover at least one
// pixel column, since the sums are divided by the number of pixels visited.
Stats BandStats(const engine::Picture& p, RoadBand band) {
  int x0 = static_cast<int>(band.u0 * p.width), x1 = static_cast<int>(band.u1 * p.width);
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = x0; x < x1; ++x) {
      double v = p.rgba[(static_cast<size_t>(y) * p.width + x) * p.channels] / 255.0;
      sum += v, squares += v * v, ++n;
    }
  Stats s;
  s.mean = sum / n;
  // Variance as the mean of squares less the square of the mean: pixels of 0.4 and 0.6 give 0.26 -
  // 0.25 = 0.01, a spread of 0.1. On a flat band rounding can push the difference just below zero,
  // which std::max keeps out of the square root.
  s.spread = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
  return s;
}

// Mean brightness difference between two rows of a band.
double RowDifference(const engine::Picture& p, RoadBand band, int ya, int yb) {
  int x0 = static_cast<int>(band.u0 * p.width), x1 = static_cast<int>(band.u1 * p.width);
  double d = 0;
  for (int x = x0; x < x1; ++x)
    d += std::abs(p.rgba[(static_cast<size_t>(ya) * p.width + x) * p.channels] -
                  p.rgba[(static_cast<size_t>(yb) * p.width + x) * p.channels]) /
         255.0;
  return d / (x1 - x0);
}

TEST(RoadPicture, AsphaltHasGrainAroundTheBrightnessTheRoadColoursCountOn) {
  engine::Picture p = content::MakeRoadPicture();
  ASSERT_EQ(p.width, content::kRoadPictureWidth);
  ASSERT_EQ(p.height, content::kRoadPictureHeight);
  Stats asphalt = BandStats(p, content::kRoadAsphalt);
  EXPECT_NEAR(asphalt.mean, content::kRoadAsphaltLevel, 0.02);
  EXPECT_GT(asphalt.spread, 0.03) << "grain, not a flat grey";
  for (RoadBand band : {content::kRoadLine, content::kRoadKerb, content::kRoadShoulder}) {
    Stats s = BandStats(p, band);
    EXPECT_NEAR(s.mean, content::kRoadBandLevel, 0.03) << band.u0;
    EXPECT_GT(s.spread, 0.005) << band.u0;
  }
}

TEST(RoadPicture, RepeatsAlongTheRoadWithoutASeam) {
  engine::Picture p = content::MakeRoadPicture();
  for (RoadBand band : {content::kRoadAsphalt, content::kRoadKerb, content::kRoadShoulder}) {
    // These two rows become neighbours where the picture repeats.
    double seam = RowDifference(p, band, p.height - 1, 0);
    double typical = 0;
    for (int y = 1; y < p.height; ++y) typical += RowDifference(p, band, y - 1, y);
    typical /= p.height - 1;
    // Measured against the picture's own grain: an average row step of 0.04 allows a seam of just
    // under 0.06.
    EXPECT_LT(seam, typical * 1.5) << "band at " << band.u0;
  }
}

TEST(MeshBuilder, ShapesWithoutTextureCoordinatesTakeThePlainOneOnceAnyShapeHasThem) {
  content::MeshBuilder b;
  b.plainUv = {0.5f, 0.25f};
  b.Quad({0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {1, 1, 1, 1});
  EXPECT_TRUE(b.mesh.uvs.empty()) << "untextured meshes carry none";
  const engine::Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  b.Quad({0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {1, 1, 1, 1}, uv);
  b.Box({0, 3, 0}, {1, 1, 1}, {1, 1, 1, 1});
  // The first quad was added without coordinates, so its four vertices must be filled in
  // afterwards, once the second quad brings some; otherwise the two lists would no longer line up
  // by index.
  ASSERT_EQ(b.mesh.uvs.size(), b.mesh.positions.size());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.mesh.uvs[i], b.plainUv);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.mesh.uvs[4 + i], uv[i]);
  EXPECT_EQ(b.mesh.uvs.back(), b.plainUv);
}

}  // namespace
