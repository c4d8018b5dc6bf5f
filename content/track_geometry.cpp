/*
 * Turns a track's control points into an evenly spaced, closed path and answers questions about
 * it. SampleTrack comes first: it walks the spline in fine steps, measures their length, resamples
 * by distance and then gives each sample its banked frame. The other functions only read the
 * resulting TrackPath. CheckTrackShape judges that path through BendRadius and SampleAt, while
 * FindAcrossRoad works the other way, from a world position back to the road. Sample indices wrap
 * at the end of the list, so the seam behaves like any other stretch.
 */
#include "content/track_geometry.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace content {

using engine::Vec3;

namespace {

Vec3 PointOf(const TrackPoint& p) { return {p.x, p.height, p.z}; }

// Centripetal Catmull-Rom (Barry and Goldman's form) between p1 and p2 at u in 0..1.
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
  // Knots lie the square root of the distance apart, which makes the spline centripetal. The floor
  // of 1e-3 keeps the divisions below from dividing by zero when two control points coincide.
  auto knot = [](float t, Vec3 a, Vec3 b) { return t + std::max(std::sqrt(engine::Distance(a, b)), 1e-3f); };
  float t0 = 0, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
  float t = t1 + (t2 - t1) * u;
  Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
  Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
  Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
  Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
  Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
  return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

// Eases a per-point value (width, banking) from one control point to the next.
float Ease(float a, float b, float u) {
  // Smoothstep: the value is level at both control points, so width and banking show no kink
  // there. From 10 m to 14 m at u = 0.25, s is 0.156 and the width 10.6 m.
  float s = u * u * (3 - 2 * u);
  return a + (b - a) * s;
}

struct Dense {
  Vec3 position;
  float width, banking;
  int controlPoint;
};

float Heading(Vec3 v) { return std::atan2(v.x, v.z); }

// Brings a difference of headings back to the shorter turn: 350 degrees becomes -10. Without it, a
// road crossing the heading where atan2 jumps would seem to spin right round.
float WrapAngle(float a) {
  while (a > std::numbers::pi_v<float>) a -= 2 * std::numbers::pi_v<float>;
  while (a < -std::numbers::pi_v<float>) a += 2 * std::numbers::pi_v<float>;
  return a;
}

}  // namespace

TrackPath SampleTrack(const TrackData& track, float spacing) {
  TrackPath path;
  const auto& pts = track.points;
  const int n = static_cast<int>(pts.size());
  // Too few points give an empty path, which SampleAt and FindAcrossRoad accept but BendRadius
  // does not.
  if (n < 3) return path;
  constexpr int kSteps = 24;
  std::vector<Dense> dense;
  std::vector<float> along;
  dense.reserve(n * kSteps + 1);
  for (int i = 0; i < n; ++i) {
    const TrackPoint& a = pts[i];
    const TrackPoint& b = pts[(i + 1) % n];
    Vec3 p0 = PointOf(pts[(i + n - 1) % n]), p1 = PointOf(a), p2 = PointOf(b), p3 = PointOf(pts[(i + 2) % n]);
    for (int s = 0; s < kSteps; ++s) {
      float u = static_cast<float>(s) / kSteps;
      dense.push_back({CatmullRom(p0, p1, p2, p3, u), Ease(a.width, b.width, u), Ease(a.banking, b.banking, u), i});
    }
  }
  // Repeating the first point lets the stretch back to the start be measured like the rest.
  dense.push_back(dense.front());
  along.resize(dense.size());
  along[0] = 0;
  for (size_t i = 1; i < dense.size(); ++i)
    along[i] = along[i - 1] + engine::Distance(dense[i - 1].position, dense[i].position);
  path.length = along.back();
  // Control point i is dense entry i * kSteps, since each stretch begins at u = 0; point 2 is
  // entry 48.
  path.startDistance = along[std::min<size_t>(static_cast<size_t>(track.startPoint) * kSteps, dense.size() - 1)];

  int count = std::max(8, static_cast<int>(std::lround(path.length / spacing)));
  // The spacing is adjusted so that a whole number of samples fills the loop: 1001 m at 2 m gives
  // 501 samples, 1.998 m apart.
  path.spacing = path.length / count;
  path.samples.resize(count);
  // Distances only grow, so j moves forward once through the dense points and stops where j + 1 is
  // still valid.
  size_t j = 0;
  for (int k = 0; k < count; ++k) {
    float d = k * path.spacing;
    while (j + 2 < along.size() && along[j + 1] < d) ++j;
    float segLen = along[j + 1] - along[j];
    float u = segLen > 1e-6f ? (d - along[j]) / segLen : 0;
    const Dense& a = dense[j];
    const Dense& b = dense[j + 1];
    TrackSample& s = path.samples[k];
    s.position = engine::Lerp(a.position, b.position, u);
    s.width = engine::Lerp(a.width, b.width, u);
    s.right = {a.banking + (b.banking - a.banking) * u, 0, 0};  // banking held here until the frames are built
    s.distance = d;
    s.controlPoint = a.controlPoint;
  }
  // A second pass, because each direction needs the positions of both neighbours.
  for (int k = 0; k < count; ++k) {
    TrackSample& s = path.samples[k];
    Vec3 ahead = path.samples[(k + 1) % count].position;
    Vec3 behind = path.samples[(k + count - 1) % count].position;
    // Read the banking before s.right is overwritten with the real vector.
    float banking = s.right.x;
    s.forward = engine::Normalize(ahead - behind);
    Vec3 flat = engine::Normalize(Vec3{s.forward.x, 0, s.forward.z});
    Vec3 right = engine::Normalize(engine::Cross({0, 1, 0}, flat));
    s.right = engine::Quat::AxisAngle(flat, banking * engine::kDegToRad).Rotate(right);
    // On a road that both climbs and banks, forward and right are not quite perpendicular, so the
    // product needs normalizing.
    s.up = engine::Normalize(engine::Cross(s.forward, s.right));
  }
  return path;
}

TrackSample SampleAt(const TrackPath& path, float distance) {
  const int n = static_cast<int>(path.samples.size());
  if (n == 0) return {};
  // fmod keeps the sign, so -14 on a 1000 m loop becomes 986 after the next line.
  float d = std::fmod(distance, path.length);
  if (d < 0) d += path.length;
  float f = d / path.spacing;
  // Rounding can bring f up to n itself; the remainder then wraps it to sample 0.
  int i = static_cast<int>(f) % n;
  float u = f - std::floor(f);
  const TrackSample& a = path.samples[i];
  const TrackSample& b = path.samples[(i + 1) % n];
  TrackSample s = a;
  s.position = engine::Lerp(a.position, b.position, u);
  s.forward = engine::Normalize(engine::Lerp(a.forward, b.forward, u));
  s.right = engine::Normalize(engine::Lerp(a.right, b.right, u));
  s.up = engine::Normalize(engine::Lerp(a.up, b.up, u));
  s.width = engine::Lerp(a.width, b.width, u);
  s.distance = d;
  return s;
}

// Arc length divided by the change of heading across three samples either side; positive bends
// right. At 2 m spacing the arc is 12 m, so a turn of 0.3 radians means a 40 m radius.
float BendRadius(const TrackPath& path, int sample) {
  const int n = static_cast<int>(path.samples.size());
  constexpr int kHalfWindow = 3;
  Vec3 a = path.samples[(sample + n - kHalfWindow) % n].forward;
  Vec3 b = path.samples[(sample + kHalfWindow) % n].forward;
  float turn = WrapAngle(Heading(b) - Heading(a));
  float arc = 2 * kHalfWindow * path.spacing;
  if (std::fabs(turn) < 1e-5f) return turn < 0 ? -1e9f : 1e9f;
  return arc / turn;
}

// Reports the first problem found. `path` must have been sampled from `track`, whose start grid is
// checked against it.
ShapeProblem CheckTrackShape(const TrackData& track, const TrackPath& path) {
  const int n = static_cast<int>(path.samples.size());
  for (int k = 0; k < n; ++k) {
    const TrackSample& s = path.samples[k];
    // On a tighter bend the inner wall would fold over the bend's centre. A 12 m road needs 6 +
    // 3.7 + 1 = 10.7 m.
    float needed = s.width / 2 + kEdgeToWall + 1;
    float r = std::fabs(BendRadius(path, k));
    if (r < needed) {
      std::ostringstream o;
      o.precision(3);
      o << "the bend after point " << s.controlPoint << " is too tight (radius " << r << " m; this road needs "
        << needed << " m)";
      return {"points", o.str()};
    }
  }
  // Slopes a car can climb: measured over about 10 m of road.
  const int span = std::max(1, static_cast<int>(10 / path.spacing));
  for (int k = 0; k < n; ++k) {
    const TrackSample& a = path.samples[k];
    const TrackSample& b = path.samples[(k + span) % n];
    float rise = std::fabs(b.position.y - a.position.y);
    float run = std::hypot(b.position.x - a.position.x, b.position.z - a.position.z);
    if (run > 0 && rise / run > kMaxGradient) {
      std::ostringstream o;
      o.precision(3);
      o << "the road after point " << a.controlPoint << " is too steep (" << 100 * rise / run << " %; at most "
        << 100 * kMaxGradient << " %)";
      return {"points", o.str()};
    }
  }
  // Two stretches of road far apart along the loop must not meet (no crossings, no overlapping walls).
  const int stride = std::max(1, static_cast<int>(4 / path.spacing));
  for (int i = 0; i < n; i += stride) {
    const TrackSample& a = path.samples[i];
    for (int j = i + stride; j < n; j += stride) {
      const TrackSample& b = path.samples[j];
      float clearance = a.width / 2 + b.width / 2 + 2 * (kEdgeToWall + kWallThickness);
      float apart = std::fabs(a.distance - b.distance);
      // Takes the shorter way round: on a 1000 m loop, 10 m and 990 m are 20 m apart.
      apart = std::min(apart, path.length - apart);
      // Neighbouring stretches are naturally close, so they are skipped. Two 12 m roads have a
      // clearance of 20.6 m and are compared from 61.5 m apart along the loop.
      if (apart < clearance * 2.5f + 10) continue;
      // Height is left out, so a road passing over another is rejected too.
      float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
      if (dx * dx + dz * dz < clearance * clearance)
        return {"points", "the road runs into itself between point " + std::to_string(a.controlPoint) + " and point " +
                              std::to_string(b.controlPoint)};
    }
  }
  // The grid stands on a straight: cars are turned to face the start line, so on a bend they would
  // point into the walls.
  {
    // The last slot stands furthest back: with 12 slots, 55 m, plus 5 m to spare.
    float back = GridDistance(track.startSlots - 1) + 5;
    Vec3 frontRow = SampleAt(path, path.startDistance - kGridFirstRow).forward;
    float worst = 0;
    for (float d = kGridFirstRow; d <= back; d += path.spacing) {
      Vec3 f = SampleAt(path, path.startDistance - d).forward;
      worst = std::max(worst, std::fabs(WrapAngle(Heading(f) - Heading(frontRow))));
    }
    if (worst * engine::kRadToDeg > kGridMaxTurn) {
      std::ostringstream o;
      o.precision(3);
      o << "the start grid behind point " << track.startPoint << " lies on a bend (the road turns "
        << worst * engine::kRadToDeg << " degrees under it; at most " << kGridMaxTurn << ")";
      return {"start_point", o.str()};
    }
  }
  if (path.length < 400)
    return {"points",
            "the loop is " + std::to_string(static_cast<int>(path.length)) + " m long; a track needs at least 400 m"};
  return {};
}

// `found` only means that some road lies near in height; the level distance is not limited, so
// callers must compare `lateral` with the road's width.
AcrossRoad FindAcrossRoad(const TrackPath& path, Vec3 p) {
  AcrossRoad out;
  const int n = static_cast<int>(path.samples.size());
  if (n == 0) return out;
  constexpr float kHeightReach = 6;  // metres above or below the road that still count as on it
  auto planar = [&](int k) {
    const Vec3& q = path.samples[k].position;
    if (std::fabs(q.y - p.y) > kHeightReach) return 1e30f;
    float dx = q.x - p.x, dz = q.z - p.z;
    return dx * dx + dz * dz;
  };
  // Every eighth sample first, then the samples round the nearest of those.
  constexpr int kStride = 8;
  int best = -1;
  float bestD = 1e30f;
  for (int k = 0; k < n; k += kStride)
    if (float d = planar(k); d < bestD) bestD = d, best = k;
  if (best < 0) return out;
  // The centre of the fine search stays fixed while `best` moves.
  const int coarse = best;
  for (int j = -kStride; j <= kStride; ++j) {
    // The double remainder keeps the index positive: sample 0 less 8 becomes 492 of 500.
    int k = ((coarse + j) % n + n) % n;
    if (float d = planar(k); d < bestD) bestD = d, best = k;
  }
  if (bestD >= 1e30f) return out;
  const TrackSample& s = path.samples[best];
  out.found = true;
  // Levelled, so that banking does not shorten the lateral distance.
  out.right = engine::Normalize(Vec3{s.right.x, 0, s.right.z});
  out.lateral = engine::Dot(Vec3{p.x - s.position.x, 0, p.z - s.position.z}, out.right);
  out.halfWidth = s.width / 2;
  return out;
}

}  // namespace content
