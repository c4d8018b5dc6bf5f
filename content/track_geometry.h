// The smooth road a track's control points describe: a closed centripetal Catmull-Rom spline resampled
// at even spacing, with a banked frame at every sample. Shared by the scene builder, the thumbnails and
// the shape checks.
#pragma once

#include <string>
#include <vector>

#include "content/track_data.h"
#include "platform/engine/math.h"

namespace content {

// Cross-section beyond the road's own width, metres.
inline constexpr float kKerbWidth = 1.2f;
inline constexpr float kShoulderWidth = 2.5f;
inline constexpr float kWallThickness = 0.6f;
/// Steepest climb or descent a road may have (rise over run).
inline constexpr float kMaxGradient = 0.12f;
/// Distance from the road's edge to the inner face of a wall.
inline constexpr float kEdgeToWall = kKerbWidth + kShoulderWidth;

// The start grid: two staggered columns behind the start line. Cars are turned to face waypoint 0 when
// they spawn, so the front row stands well back: the closer to the line, the more the outer slots would
// point across the road.
inline constexpr float kGridFirstRow = 14;      ///< metres behind the start line
inline constexpr float kGridRowSpacing = 7.5f;  ///< metres between rows
inline constexpr float kGridStagger = 3.5f;     ///< the right-hand column stands this much further back
/// Most the road may turn under the grid, degrees.
inline constexpr float kGridMaxTurn = 12;

/// How far behind the start line slot `slot` stands, metres along the road.
inline float GridDistance(int slot) { return kGridFirstRow + (slot / 2) * kGridRowSpacing + (slot % 2) * kGridStagger; }

struct TrackSample {
  engine::Vec3 position;  ///< centreline, on the road surface
  engine::Vec3 forward;   ///< unit, along the driving direction (climbs with the road)
  engine::Vec3 right;     ///< unit, across the road, tilted by the banking
  engine::Vec3 up;        ///< unit, the road surface's normal
  float width = 12;       ///< metres
  float distance = 0;     ///< metres along the centreline from control point 0
  int controlPoint = 0;   ///< index of the control point this sample follows
};

struct TrackPath {
  std::vector<TrackSample> samples;  ///< evenly spaced, closed (the last joins the first)
  float length = 0;                  ///< metres
  float startDistance = 0;           ///< where the start line lies, metres from control point 0
  float spacing = 2;                 ///< metres between samples
};

/// Samples the centreline roughly every `spacing` metres.
TrackPath SampleTrack(const TrackData& track, float spacing = 2.0f);

/// The road at any distance along it (wrapped into the loop), interpolated between samples.
TrackSample SampleAt(const TrackPath& path, float distance);

/// Signed horizontal radius of the bend at a sample (metres; huge on straights).
float BendRadius(const TrackPath& path, int sample);

/// Where a point lies across the road nearest to it (nearest in the level plane, among the parts of the road
/// within a few metres of its height, so that a bridge and the road under it are told apart).
struct AcrossRoad {
  bool found = false;
  float lateral = 0;    ///< metres from the centreline, + to the right
  float halfWidth = 0;  ///< the road's half width there, metres
  engine::Vec3 right;   ///< level, unit
};
AcrossRoad FindAcrossRoad(const TrackPath& path, engine::Vec3 point);

struct ShapeProblem {
  std::string field;    ///< the track file's field to blame
  std::string message;  ///< empty: no problem
};

/// No message when the loop is drivable; otherwise what is wrong and near which control point: bends
/// tighter than the road's width allows, slopes too steep to climb, two parts of the road running
/// into each other, or a start grid on a bend.
ShapeProblem CheckTrackShape(const TrackData& track, const TrackPath& path);

}  // namespace content
