#include "content/scenery.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace content {

namespace {

constexpr Color kTrunk{0.42f, 0.28f, 0.16f, 1};
constexpr Color kLeaf{0.22f, 0.5f, 0.18f, 1};
constexpr Color kPine{0.12f, 0.36f, 0.2f, 1};
constexpr Color kSnow{0.94f, 0.96f, 1.0f, 1};
constexpr Color kRock{0.5f, 0.48f, 0.45f, 1};
constexpr Color kMetal{0.55f, 0.57f, 0.6f, 1};
constexpr Color kLampGlow{1.0f, 0.9f, 0.6f, 1};
const Color kShirts[8] = {{0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.35f, 0.8f, 1}, {0.95f, 0.8f, 0.15f, 1},
                          {0.92f, 0.92f, 0.92f, 1}, {0.2f, 0.6f, 0.3f, 1},   {0.95f, 0.5f, 0.1f, 1},
                          {0.5f, 0.2f, 0.6f, 1},    {0.15f, 0.15f, 0.18f, 1}};
const Color kSkins[3] = {{0.92f, 0.75f, 0.6f, 1}, {0.7f, 0.5f, 0.35f, 1}, {0.45f, 0.3f, 0.2f, 1}};

// Zero means facing +z, and {1, 0, 0} gives about 1.57. The y part is ignored, so a sloping road
// direction still yields a level heading.
float Yaw(Vec3 forward) { return std::atan2(forward.x, forward.z); }
Quat YawRotation(float yaw) { return Quat::AxisAngle({0, 1, 0}, yaw); }

// Keeps props off the road: every prop is a circle that must stay clear of every wall and of other props.
class Placer {
 public:
  // Keeps every second sample, which halves the work of each distance test. The pointers lead into
  // the caller's path, so the path must outlive the placer and its sample list must not change
  // meanwhile.
  Placer(const TrackPath& path) : path_(path) {
    for (size_t i = 0; i < path.samples.size(); i += 2) road_.push_back(&path.samples[i]);
  }
  // Compares squared horizontal distances and ignores height, so a bridge blocks the ground
  // beneath it. It tests the whole track, not just the nearest stretch, because a spot beside one
  // stretch may lie on another. Circles that exactly touch count as clear.
  bool Clear(Vec3 p, float radius) const {
    for (const TrackSample* s : road_) {
      float need = s->width / 2 + kEdgeToWall + kWallThickness + radius + 1.0f;
      float dx = p.x - s->position.x, dz = p.z - s->position.z;
      if (dx * dx + dz * dz < need * need) return false;
    }
    for (const auto& [q, r] : taken_) {
      float dx = p.x - q.x, dz = p.z - q.z;
      if (dx * dx + dz * dz < (r + radius) * (r + radius)) return false;
    }
    return true;
  }
  // Records the circle without testing it, so call Clear first. The radius may differ from the one
  // tested.
  void Take(Vec3 p, float radius) { taken_.push_back({p, radius}); }
  /// A point beside the road at `distance`, `gap` metres beyond the wall on the given side (+1 right).
  Vec3 Beside(float distance, float side, float gap, float groundY, Vec3* forward = nullptr) const {
    TrackSample s = SampleAt(path_, distance);
    // On a banked road the right vector has a vertical part. Dropping it and normalising again
    // keeps the sideways offset at its full horizontal length.
    Vec3 flatRight = engine::Normalize(Vec3{s.right.x, 0, s.right.z});
    Vec3 p = s.position + flatRight * (side * (s.width / 2 + kEdgeToWall + kWallThickness + gap));
    // This direction keeps the road's slope; only the returned point is moved to groundY.
    if (forward) *forward = s.forward;
    return {p.x, groundY, p.z};
  }

 private:
  const TrackPath& path_;
  std::vector<const TrackSample*> road_;
  std::vector<std::pair<Vec3, float>> taken_;
};

// ---- props; each stands on the ground at p ----

void Tree(MeshBuilder& b, Vec3 p, float s, Dice& d) {
  b.Prism(p, 0.3f * s, 0.2f * s, 2.2f * s, 5, kTrunk, false);
  b.Rock(p + Vec3{0, 3.2f * s, 0}, 1.9f * s, Shade(kLeaf, d.Range(0.8f, 1.2f)), d.Next());
}

void Pine(MeshBuilder& b, Vec3 p, float s, bool snowy, Dice& d) {
  b.Prism(p, 0.3f * s, 0.25f * s, 1.5f * s, 5, kTrunk, false);
  Color c = Shade(kPine, d.Range(0.85f, 1.15f));
  // Three overlapping cones: for s = 1 they start at 1.2, 2.8 and 4.4 m with radii 2.2, 1.65 and
  // 1.1, and each is 2.6 m tall, so the tip is at 7 m. The trunk's 1.5 m reaches into the lowest
  // cone.
  for (int i = 0; i < 3; ++i) {
    float r = (2.2f - 0.55f * i) * s;
    Color tier = snowy && i == 2 ? kSnow : c;
    b.Prism(p + Vec3{0, (1.2f + 1.6f * i) * s, 0}, r, 0, 2.6f * s, 7, tier);
  }
}

void Palm(MeshBuilder& b, Vec3 p, float s, Dice& d) {
  float lean = d.Range(-0.5f, 0.5f), yaw = d.Range(0, 6.28f);
  Vec3 dir{std::sin(yaw), 0, std::cos(yaw)};
  Vec3 q = p;
  // The trunk bends by shifting each upright segment a little further than the last. The shifts
  // add up to 1.5 * lean * s, so a lean of 0.5 at s = 1 moves the crown 0.75 m. Segments are 2.05
  // m tall but rise by 2 m, and the overlap hides the joints.
  for (int i = 0; i < 4; ++i) {
    Vec3 next = q + Vec3{0, 2.0f * s, 0} + dir * (lean * 0.6f * s * (i + 1) / 4);
    b.Prism(q, 0.28f * s, 0.24f * s, 2.05f * s, 5, Shade(kTrunk, 1.2f), false);
    q = {next.x, next.y, next.z};
  }
  Color leaf{0.2f, 0.55f, 0.2f, 1};
  // Six fronds, 60 degrees apart (1.047 radians), droop from the trunk's top, where q now stands.
  for (int i = 0; i < 6; ++i) {
    float a = i * 1.047f + yaw;
    Vec3 out{std::sin(a) * 3.6f * s, -1.2f * s, std::cos(a) * 3.6f * s};
    Vec3 side{std::cos(a) * 0.7f * s, 0.3f * s, -std::sin(a) * 0.7f * s};
    b.Triangle(q, q + out + side, q + out - side, leaf);
    // The same frond with its corners in reverse order, so it also shows from the other side, in a
    // darker shade.
    b.Triangle(q, q + out - side, q + out + side, Shade(leaf, 0.8f));
  }
}

void Building(MeshBuilder& b, MeshBuilder& glow, Vec3 p, float yaw, float w, float depth, float h, Color c, bool night,
              Dice& d) {
  Quat r = YawRotation(yaw);
  b.Box(p + Vec3{0, h / 2, 0}, {w / 2, h / 2, depth / 2}, c, r);
  b.Box(p + Vec3{0, h + 0.4f, 0}, {w / 2 - 0.8f, 0.4f, depth / 2 - 0.8f}, Shade(c, 0.7f), r);
  // Bands of windows all round; lit at night.
  Color pane = night ? Color{1.0f, 0.85f, 0.45f, 1} : Color{0.35f, 0.45f, 0.6f, 1};
  // By night the panes go to the glow mesh while the walls stay in the lit one.
  MeshBuilder& m = night ? glow : b;
  // One row of panes per 3.5 m storey. A building 10 m high gets rows at 2.5 and 6 m; the next, at
  // 8.5, fails the test.
  for (float y = 2.5f; y < h - 1.5f; y += 3.5f) {
    // Leaves some storeys dark. By day the test stops at night, so no random number is drawn.
    if (night && d.Unit() < 0.3f) continue;
    Vec3 c0 = p + Vec3{0, y + 0.8f, 0};
    // The extra 0.05 m holds the panes just in front of the walls; in the same plane the two would
    // flicker.
    Vec3 hw = r.Rotate({w / 2 + 0.05f, 0, 0}), hd = r.Rotate({0, 0, depth / 2 + 0.05f});
    Vec3 ax = r.Rotate({w / 2 - 1, 0, 0}), az = r.Rotate({0, 0, depth / 2 - 1});
    Vec3 up{0, 0.8f, 0};
    // The last point, c0, lies inside the building, so the pane faces outwards whichever way its
    // corners run.
    m.QuadFacingAway(c0 + hd - ax - up, c0 + hd + ax - up, c0 + hd + ax + up, c0 + hd - ax + up, c0, pane);
    m.QuadFacingAway(c0 - hd - ax - up, c0 - hd + ax - up, c0 - hd + ax + up, c0 - hd - ax + up, c0, pane);
    m.QuadFacingAway(c0 + hw - az - up, c0 + hw + az - up, c0 + hw + az + up, c0 + hw - az + up, c0, pane);
    m.QuadFacingAway(c0 - hw - az - up, c0 - hw + az - up, c0 - hw + az + up, c0 - hw - az + up, c0, pane);
  }
}

// A tower that steps back twice, with a mast or a plant room on top.
void Tower(MeshBuilder& b, MeshBuilder& glow, Vec3 p, float yaw, float w, float depth, float h, Color c, bool night,
           Dice& d) {
  float base = h * d.Range(0.35f, 0.5f);
  Building(b, glow, p, yaw, w, depth, base, c, night, d);
  Vec3 mid = p + Vec3{0, base + 0.8f, 0};
  Building(b, glow, mid, yaw, w * 0.7f, depth * 0.7f, h - base, Shade(c, 1.08f), night, d);
  Vec3 top = mid + Vec3{0, h - base + 0.8f, 0};
  if (d.Unit() < 0.5f)
    b.Prism(top, 0.25f, 0.08f, 6, 4, kMetal, false);
  else
    b.Box(top + Vec3{0, 1.2f, 0}, {w * 0.15f, 1.2f, depth * 0.15f}, Shade(c, 0.8f), YawRotation(yaw));
}

// A low house or shop: walls, a pitched roof, a door and a shop's awning on the side that faces the road.
void House(MeshBuilder& b, MeshBuilder& glow, Vec3 p, float yaw, Color c, bool night, Dice& d) {
  Quat r = YawRotation(yaw);
  float w = d.Range(7, 11), depth = d.Range(6, 9), h = d.Range(3.5f, 6.5f);
  b.Box(p + Vec3{0, h / 2, 0}, {w / 2, h / 2, depth / 2}, c, r);
  Vec3 k[8];
  for (int j = 0; j < 8; ++j) {
    bool top = j & 2;
    k[j] = p + r.Rotate({((j & 1) ? 1 : -1) * (w / 2 + 0.3f), top ? h + 2.5f : h,
                         ((j & 4) ? 1 : -1) * (top ? 0.1f : depth / 2 + 0.4f)});
  }
  const Color roofs[3] = {{0.6f, 0.25f, 0.18f, 1}, {0.3f, 0.32f, 0.36f, 1}, {0.45f, 0.35f, 0.25f, 1}};
  b.Hexahedron(k, night ? Shade(roofs[d.Below(3)], 0.5f) : roofs[d.Below(3)]);
  // The side towards the road is -z of the turned box when yaw follows the road: put the front on both long sides.
  const Color awnings[4] = {
      {0.85f, 0.2f, 0.2f, 1}, {0.2f, 0.55f, 0.3f, 1}, {0.2f, 0.4f, 0.8f, 1}, {0.9f, 0.7f, 0.2f, 1}};
  Color awning = awnings[d.Below(4)];
  for (float side : {-1.f, 1.f}) {
    Vec3 face = p + r.Rotate({0, 0, side * (depth / 2 + 0.02f)});
    b.Box(face + Vec3{0, 1.1f, 0} + r.Rotate({-w * 0.25f, 0, 0}), {0.5f, 1.1f, 0.03f}, {0.3f, 0.2f, 0.12f, 1}, r);
    (night ? glow : b)
        .Box(face + Vec3{0, 1.4f, 0} + r.Rotate({w * 0.15f, 0, 0}), {w * 0.22f, 0.7f, 0.03f},
             night ? Color{1.0f, 0.85f, 0.5f, 1} : Color{0.35f, 0.45f, 0.6f, 1}, r);
    b.Box(face + Vec3{0, 2.5f, 0} + r.Rotate({w * 0.15f, 0, side * 0.5f}), {w * 0.26f, 0.06f, 0.55f}, awning,
          r * Quat::AxisAngle({1, 0, 0}, side * 0.25f));
  }
}

// The direction must be level and of unit length, since it is scaled directly in metres.
void Lamp(MeshBuilder& b, MeshBuilder& glow, Vec3 p, Vec3 towardsRoad) {
  b.Prism(p, 0.15f, 0.1f, 7, 4, kMetal, false);
  Vec3 top = p + Vec3{0, 7, 0} + towardsRoad * 1.2f;
  b.Box(p + Vec3{0, 7, 0} + towardsRoad * 0.6f, {0.1f, 0.1f, 0.1f}, kMetal);
  b.Box((p + Vec3{0, 7, 0} + top) * 0.5f, {0.1f, 0.08f, 0.1f}, kMetal, Quat::LookRotation(towardsRoad));
  glow.Box(top - Vec3{0, 0.15f, 0}, {0.35f, 0.12f, 0.35f}, kLampGlow, Quat::LookRotation(towardsRoad));
}

void Cactus(MeshBuilder& b, Vec3 p, float s, Dice& d) {
  Color g{0.3f, 0.55f, 0.3f, 1};
  b.Prism(p, 0.4f * s, 0.35f * s, 4 * s, 6, g);
  float a = d.Range(0, 6.28f);
  // The single arm points in a random direction. It rises from 2.2 to 3.8 m at s = 1, just below
  // the 4 m top of the stem.
  Vec3 side{std::sin(a), 0, std::cos(a)};
  b.Box(p + side * 0.8f * s + Vec3{0, 2.2f * s, 0}, {0.3f * s, 0.25f * s, 0.3f * s}, g);
  b.Prism(p + side * 1.0f * s + Vec3{0, 2.2f * s, 0}, 0.28f * s, 0.25f * s, 1.6f * s, 6, g);
}

void Mesa(MeshBuilder& b, Vec3 p, float size, float h, Color c, Dice& d) {
  float yaw = d.Range(0, 3.14f);
  Quat r = YawRotation(yaw);
  // Layered rock: wide base, narrower bands above.
  float y = 0;
  for (int i = 0; i < 3; ++i) {
    float band = h * (i == 0 ? 0.45f : 0.3f - 0.05f * i);
    float half = size * (1.0f - 0.18f * i);
    Vec3 k[8];
    for (int j = 0; j < 8; ++j) {
      bool top = j & 2;
      float sx = ((j & 1) ? 1 : -1) * half * (top ? 0.85f : 1),
            sz = ((j & 4) ? 1 : -1) * half * 0.7f * (top ? 0.85f : 1);
      k[j] = p + r.Rotate({sx, y + (top ? band : 0), sz});
    }
    b.Hexahedron(k, Shade(c, 1.0f - 0.08f * i + d.Range(-0.05f, 0.05f)));
    y += band;
  }
}

void Stand(MeshBuilder& b, Vec3 p, Vec3 towardsRoad, float length, bool detailed, Dice& d) {
  Quat r = Quat::LookRotation(towardsRoad);
  constexpr int kSteps = 5;
  Color crowd[4] = {{0.85f, 0.2f, 0.2f, 1}, {0.2f, 0.4f, 0.85f, 1}, {0.95f, 0.85f, 0.2f, 1}, {0.9f, 0.9f, 0.9f, 1}};
  for (int i = 0; i < kSteps; ++i) {
    float back = (kSteps - i) * 1.6f, h = (i + 1) * 1.2f;
    b.Box(p + r.Rotate({0, h / 2, -back}), {length / 2, h / 2, 0.8f}, {0.6f, 0.6f, 0.62f, 1}, r);
    // The crowd on each step: a body and a head for every seat, facing the road, in every colour.
    (void)crowd;
    for (float x = -length / 2 + 0.6f; x < length / 2 - 0.5f; x += d.Range(0.6f, 0.9f)) {
      if (d.Unit() < (detailed ? 0.12f : 0.55f)) continue;  // an empty seat
      auto at = [&](float u, float v) { return p + r.Rotate({x + u, h + v, -back + 0.1f}); };
      Vec3 behind = p + r.Rotate({x, h + 0.3f, -back - 1});
      b.QuadFacingAway(at(-0.22f, 0), at(0.22f, 0), at(0.2f, 0.5f), at(-0.2f, 0.5f), behind, kShirts[d.Below(8)]);
      b.QuadFacingAway(at(-0.1f, 0.52f), at(0.1f, 0.52f), at(0.1f, 0.74f), at(-0.1f, 0.74f), behind,
                       kSkins[d.Below(3)]);
    }
  }
  b.Box(p + r.Rotate({0, kSteps * 1.2f + 4, -kSteps * 0.8f}), {length / 2 + 1, 0.2f, kSteps * 1.0f},
        {0.85f, 0.85f, 0.88f, 1}, r);
  for (float x : {-length / 2, length / 2})
    b.Box(p + r.Rotate({x, (kSteps * 1.2f + 4) / 2, -kSteps * 1.6f}), {0.2f, (kSteps * 1.2f + 4) / 2, 0.2f}, kMetal, r);
}

void FloodLight(MeshBuilder& b, MeshBuilder& glow, Vec3 p, Vec3 towardsRoad) {
  b.Prism(p, 0.5f, 0.3f, 22, 4, kMetal, false);
  Quat r = Quat::LookRotation(towardsRoad);
  b.Box(p + Vec3{0, 22.5f, 0}, {2.0f, 1.2f, 0.3f}, kMetal, r);
  // Moved 0.35 m forward so that the glowing panel, 0.05 m in half-depth, starts where the 0.3 m
  // housing ends.
  glow.Box(p + Vec3{0, 22.5f, 0} + towardsRoad * 0.35f, {1.8f, 1.0f, 0.05f}, {1, 1, 0.92f, 1}, r);
}

void Billboard(MeshBuilder& b, Vec3 p, Vec3 towardsRoad, Dice& d) {
  Quat r = Quat::LookRotation(towardsRoad);
  Color colours[5] = {{0.9f, 0.2f, 0.2f, 1},
                      {0.15f, 0.5f, 0.9f, 1},
                      {0.95f, 0.7f, 0.1f, 1},
                      {0.2f, 0.7f, 0.3f, 1},
                      {0.6f, 0.2f, 0.8f, 1}};
  for (float x : {-3.0f, 3.0f}) b.Box(p + r.Rotate({x, 2, 0}), {0.12f, 2, 0.12f}, kMetal, r);
  b.Box(p + r.Rotate({0, 4.5f, 0}), {4, 1.4f, 0.15f}, colours[d.Below(5)], r);
  b.Box(p + r.Rotate({-1.5f, 4.5f, 0.17f}), {1.6f, 0.6f, 0.02f}, {0.95f, 0.95f, 0.95f, 1}, r);
}

void TyreStack(MeshBuilder& b, Vec3 p) {
  for (int i = 0; i < 3; ++i) b.Prism(p + Vec3{0, i * 0.3f, 0}, 0.45f, 0.45f, 0.3f, 6, {0.08f, 0.08f, 0.08f, 1});
}

void Cabin(MeshBuilder& b, Vec3 p, float yaw, bool snowy) {
  Quat r = YawRotation(yaw);
  b.Box(p + Vec3{0, 1.5f, 0}, {3, 1.5f, 2.5f}, {0.5f, 0.32f, 0.2f, 1}, r);
  Vec3 k[8];
  for (int j = 0; j < 8; ++j) {
    bool top = j & 2;
    // The roof is a block whose top narrows to 0.2 m, forming a ridge along z. It rises from the
    // wall tops at 3 m to 5 m and overhangs the walls by 0.4 m on all four sides.
    k[j] = p + r.Rotate({((j & 1) ? 1 : -1) * (top ? 0.1f : 3.4f), top ? 5.0f : 3.0f, ((j & 4) ? 1 : -1) * 2.9f});
  }
  b.Hexahedron(k, snowy ? kSnow : Color{0.55f, 0.2f, 0.15f, 1});
}

void Lighthouse(MeshBuilder& b, MeshBuilder& glow, Vec3 p) {
  // Each ring's top radius equals the next ring's bottom radius, so the tower tapers without
  // steps: from 3.0 to 2.7 in the first and 1.8 to 1.5 in the last. The lamp room then continues
  // at 1.5, from 20 m up.
  for (int i = 0; i < 5; ++i) {
    Color c = i % 2 ? Color{0.85f, 0.15f, 0.1f, 1} : Color{0.95f, 0.95f, 0.95f, 1};
    b.Prism(p + Vec3{0, i * 4.0f, 0}, 3.0f - 0.3f * i, 2.7f - 0.3f * i, 4, 10, c);
  }
  glow.Prism(p + Vec3{0, 20, 0}, 1.5f, 1.5f, 2, 8, {1, 0.95f, 0.6f, 1});
  b.Prism(p + Vec3{0, 22, 0}, 1.8f, 0, 1.5f, 8, {0.85f, 0.15f, 0.1f, 1});
}

// The start gantry spans the road at the start line, with five red start lamps.
void Gantry(MeshBuilder& b, MeshBuilder& glow, const TrackPath& path) {
  TrackSample s = SampleAt(path, path.startDistance + 1.5f);
  float half = s.width / 2 + kEdgeToWall + kWallThickness + 0.5f;
  Vec3 flat = engine::Normalize(Vec3{s.right.x, 0, s.right.z});
  Quat r = Quat::LookRotation(Vec3{s.forward.x, 0, s.forward.z});
  constexpr float kHeight = 7;
  for (float side : {-1.f, 1.f})
    b.Box(s.position + flat * (side * half) + Vec3{0, kHeight / 2, 0}, {0.4f, kHeight / 2 + 1, 0.4f}, kMetal, r);
  b.Box(s.position + Vec3{0, kHeight, 0}, {half, 0.6f, 0.5f}, {0.15f, 0.15f, 0.18f, 1}, r);
  for (int i = 0; i < 5; ++i)
    glow.Box(s.position + flat * ((i - 2) * 1.2f) + Vec3{0, kHeight, 0} - s.forward * 0.55f, {0.3f, 0.3f, 0.05f},
             {0.9f, 0.1f, 0.08f, 1}, r);
}

// A spectator standing at p: legs, a shirt of any colour, a head; some wave an arm.
void Person(MeshBuilder& b, Vec3 p, float yaw, bool detailed, Dice& d) {
  Quat r = YawRotation(yaw);
  float h = d.Range(0.9f, 1.1f);
  Color shirt = kShirts[d.Below(8)];
  if (!detailed) {
    b.Box(p + Vec3{0, 0.7f * h, 0}, {0.2f, 0.7f * h, 0.12f}, shirt, r);
    b.Box(p + Vec3{0, 1.53f * h, 0}, {0.11f, 0.13f, 0.11f}, kSkins[d.Below(3)], r);
    return;
  }
  b.Box(p + Vec3{0, 0.42f * h, 0}, {0.17f, 0.42f * h, 0.1f}, {0.2f, 0.22f, 0.3f, 1}, r);
  b.TaperedBox(p + Vec3{0, 1.1f * h, 0}, {0.23f, 0.28f * h, 0.13f}, 0.85f, 0.9f, shirt);
  b.Box(p + Vec3{0, 1.53f * h, 0}, {0.11f, 0.13f, 0.11f}, kSkins[d.Below(3)], r);
  if (d.Unit() < 0.3f) b.Beam(p + r.Rotate({0.22f, 1.3f * h, 0}), p + r.Rotate({0.38f, 1.85f * h, 0}), 0.05f, shirt);
}

// A post-and-rail fence from a to b: wooden or metal.
void FenceRun(MeshBuilder& b, Vec3 a, Vec3 c, bool wooden, bool snowy, bool detailed) {
  Color post = wooden ? Color{0.45f, 0.32f, 0.2f, 1} : kMetal;
  Color rail = wooden ? Color{0.55f, 0.4f, 0.26f, 1} : Color{0.7f, 0.72f, 0.75f, 1};
  b.Prism(a, 0.07f, 0.07f, 1.25f, 4, post, detailed);
  if (!detailed) {
    b.Beam(a + Vec3{0, 1.0f, 0}, c + Vec3{0, 1.0f, 0}, 0.05f, snowy ? kSnow : rail);
    return;
  }
  for (float y : {0.55f, 1.05f}) b.Beam(a + Vec3{0, y, 0}, c + Vec3{0, y, 0}, 0.035f, rail);
  if (snowy) b.Beam(a + Vec3{0, 1.1f, 0}, c + Vec3{0, 1.1f, 0}, 0.045f, kSnow);
}

// A board of chevrons beside a bend, pointing the way the road goes.
void ChevronBoard(MeshBuilder& b, Vec3 p, Vec3 towardsRoad, Vec3 along) {
  Quat r = Quat::LookRotation(towardsRoad);
  for (float x : {-1.0f, 1.0f}) b.Box(p + along * x + Vec3{0, 0.6f, 0}, {0.06f, 0.6f, 0.06f}, kMetal, r);
  Vec3 centre = p + Vec3{0, 1.5f, 0};
  b.Box(centre, {1.5f, 0.45f, 0.05f}, {0.08f, 0.08f, 0.1f, 1}, r);
  const Vec3 up{0, 1, 0}, front = towardsRoad * 0.06f;
  const Color ink{0.98f, 0.85f, 0.1f, 1};
  for (int i = -1; i <= 1; ++i) {
    Vec3 tip = centre + front + along * (i * 0.85f + 0.3f);
    for (float v : {1.f, -1.f}) {
      Vec3 back = tip - along * 0.32f + up * (0.32f * v);
      b.Polygon({tip, tip - along * 0.2f, back - along * 0.2f, back}, towardsRoad, ink);
    }
  }
}

struct Prop {
  // Relative to the other props of the theme; the weights need not add up to a set total.
  float weight;
  float radius;  // metres, for keeping clear
  // The functions stored here capture BuildScenery's locals by reference, so they must not be kept
  // after it returns.
  std::function<void(Vec3 p, Vec3 towardsRoad, Dice& d)> make;
};

}  // namespace

void BuildScenery(const TrackData& t, const TrackPath& path, float groundY, SceneryOut& out) {
  MeshBuilder& lit = out.lit;
  MeshBuilder& glow = out.glow;
  uint32_t seed = 17;
  for (char c : t.name) seed = seed * 31 + static_cast<unsigned char>(c);
  Dice d(seed);
  Placer placer(path);
  const bool night = t.theme == TrackTheme::Night;

  Gantry(lit, glow, path);

  std::vector<Prop> props;
  float meanGap = 25;
  auto buildingColour = [&](Dice& dd) {
    const Color day[5] = {{0.75f, 0.72f, 0.68f, 1},
                          {0.6f, 0.62f, 0.68f, 1},
                          {0.8f, 0.65f, 0.5f, 1},
                          {0.55f, 0.58f, 0.55f, 1},
                          {0.85f, 0.82f, 0.75f, 1}};
    Color c = day[dd.Below(5)];
    return night ? Shade(c, 0.35f) : c;
  };
  switch (t.theme) {
    case TrackTheme::City:
    case TrackTheme::Night:
      props.push_back({6, 14, [&](Vec3 p, Vec3 f, Dice& dd) {
                         float w = dd.Range(10, 20), dep = dd.Range(10, 20), h = dd.Range(10, night ? 45 : 35);
                         if (h > 24 && dd.Unit() < 0.5f)
                           Tower(lit, glow, p, Yaw(f), w, dep, h, buildingColour(dd), night, dd);
                         else
                           Building(lit, glow, p, Yaw(f), w, dep, h, buildingColour(dd), night, dd);
                       }});
      props.push_back(
          {2, 8, [&](Vec3 p, Vec3 f, Dice& dd) { House(lit, glow, p, Yaw(f), buildingColour(dd), night, dd); }});
      props.push_back({2, 4, [&](Vec3 p, Vec3, Dice& dd) { Tree(lit, p, dd.Range(1.2f, 1.8f), dd); }});
      props.push_back({1, 5, [&](Vec3 p, Vec3 f, Dice& dd) { Billboard(night ? glow : lit, p, f, dd); }});
      meanGap = 18;
      break;
    case TrackTheme::Desert:
      props.push_back({4, 2, [&](Vec3 p, Vec3, Dice& dd) { Cactus(lit, p, dd.Range(0.7f, 1.3f), dd); }});
      props.push_back({3, 4, [&](Vec3 p, Vec3, Dice& dd) {
                         lit.Rock(p, dd.Range(1.5f, 4), {0.75f, 0.55f, 0.38f, 1}, dd.Next());
                       }});
      props.push_back({2, 30, [&](Vec3 p, Vec3, Dice& dd) {
                         lit.Prism(p, dd.Range(18, 30), 0, dd.Range(3, 7), 7, Shade(t.ground, 1.05f));
                       }});
      props.push_back({1, 20, [&](Vec3 p, Vec3, Dice& dd) {
                         Mesa(lit, p, dd.Range(12, 20), dd.Range(15, 30), {0.78f, 0.5f, 0.32f, 1}, dd);
                       }});
      meanGap = 40;
      break;
    case TrackTheme::Snow:
      props.push_back({7, 3, [&](Vec3 p, Vec3, Dice& dd) { Pine(lit, p, dd.Range(0.9f, 1.6f), true, dd); }});
      props.push_back({2, 3, [&](Vec3 p, Vec3, Dice& dd) {
                         lit.Rock(p, dd.Range(1.5f, 3.5f), {0.55f, 0.56f, 0.6f, 1}, dd.Next());
                       }});
      props.push_back({2, 4, [&](Vec3 p, Vec3, Dice& dd) { lit.Rock(p, dd.Range(2.5f, 4), kSnow, dd.Next()); }});
      props.push_back({0.5f, 5, [&](Vec3 p, Vec3 f, Dice&) { Cabin(lit, p, Yaw(f), true); }});
      break;
    case TrackTheme::Forest:
      props.push_back({5, 3, [&](Vec3 p, Vec3, Dice& dd) { Pine(lit, p, dd.Range(1.0f, 1.8f), false, dd); }});
      props.push_back({5, 3, [&](Vec3 p, Vec3, Dice& dd) { Tree(lit, p, dd.Range(1.0f, 1.7f), dd); }});
      props.push_back({1, 3, [&](Vec3 p, Vec3, Dice& dd) { lit.Rock(p, dd.Range(1, 2.5f), kRock, dd.Next()); }});
      props.push_back({0.3f, 5, [&](Vec3 p, Vec3 f, Dice&) { Cabin(lit, p, Yaw(f), false); }});
      meanGap = 15;
      break;
    case TrackTheme::Coast:
      props.push_back({5, 4, [&](Vec3 p, Vec3, Dice& dd) { Palm(lit, p, dd.Range(0.9f, 1.3f), dd); }});
      props.push_back({2, 3, [&](Vec3 p, Vec3, Dice& dd) {
                         lit.Rock(p, dd.Range(1, 2.5f), {0.7f, 0.66f, 0.58f, 1}, dd.Next());
                       }});
      props.push_back({1, 5, [&](Vec3 p, Vec3 f, Dice&) { Cabin(lit, p, Yaw(f), false); }});
      break;
    case TrackTheme::Stadium:
      props.push_back({3, 4, [&](Vec3 p, Vec3, Dice& dd) { Tree(lit, p, dd.Range(1.2f, 1.8f), dd); }});
      props.push_back({2, 5, [&](Vec3 p, Vec3 f, Dice& dd) { Billboard(lit, p, f, dd); }});
      meanGap = 30;
      break;
    case TrackTheme::Canyon:
      props.push_back({4, 28, [&](Vec3 p, Vec3, Dice& dd) {
                         Mesa(lit, p, dd.Range(16, 32), dd.Range(25, 60), {0.72f, 0.38f, 0.22f, 1}, dd);
                       }});
      props.push_back({3, 4, [&](Vec3 p, Vec3, Dice& dd) {
                         lit.Rock(p, dd.Range(1.5f, 4), {0.65f, 0.36f, 0.22f, 1}, dd.Next());
                       }});
      props.push_back({1, 2, [&](Vec3 p, Vec3, Dice& dd) { Cactus(lit, p, dd.Range(0.7f, 1.1f), dd); }});
      meanGap = 20;
      break;
  }

  // Roadside rows: lamps in towns, stands and floodlights at the stadium, tyre stacks on bends.
  if (t.theme == TrackTheme::City || t.theme == TrackTheme::Night) {
    for (float s = 0; s < path.length; s += 35) {
      float side = (static_cast<int>(s / 35) % 2) ? 1.f : -1.f;
      Vec3 f;
      Vec3 p = placer.Beside(s, side, 1.0f, groundY, &f);
      TrackSample here = SampleAt(path, s);
      Vec3 towards = engine::Normalize(Vec3{here.position.x - p.x, 0, here.position.z - p.z});
      if (placer.Clear(p, 0.4f)) {
        Lamp(lit, glow, {p.x, SampleAt(path, s).position.y, p.z}, towards);
        placer.Take(p, 0.5f);
      }
    }
  }
  if (t.theme == TrackTheme::Stadium) {
    for (float s = 0; s < path.length; s += 48) {
      for (float side : {-1.f, 1.f}) {
        // A stand is 40 m long and 8 m deep: its front stands 3 m behind the wall, and the whole of it
        // must keep clear of the road, also where the road bends away.
        Vec3 f;
        Vec3 p = placer.Beside(s, side, 3.0f, groundY, &f);
        TrackSample here = SampleAt(path, s);
        Vec3 towards = engine::Normalize(Vec3{here.position.x - p.x, 0, here.position.z - p.z});
        Vec3 along = engine::Normalize(Vec3{f.x, 0, f.z});
        Vec3 centre = p - towards * 5.0f;
        bool clear = true;
        for (float k : {-15.f, 0.f, 15.f}) clear = clear && placer.Clear(centre + along * k, 6);
        if (clear) {
          Stand(lit, p, towards, 40, out.detailed, d);
          for (float k : {-15.f, 0.f, 15.f}) placer.Take(centre + along * k, 7);
        }
      }
    }
    for (float s = 20; s < path.length; s += 110) {
      Vec3 p = placer.Beside(s, 1, 3.0f, groundY);
      TrackSample here = SampleAt(path, s);
      Vec3 towards = engine::Normalize(Vec3{here.position.x - p.x, 0, here.position.z - p.z});
      if (placer.Clear(p, 1.0f)) {
        FloodLight(lit, glow, p, towards);
        placer.Take(p, 1.5f);
      }
    }
  }
  const int n = static_cast<int>(path.samples.size());
  for (int k = 0; k < n; k += 6) {
    if (std::fabs(BendRadius(path, k)) > 40 || t.theme == TrackTheme::Snow) continue;
    float side = BendRadius(path, k) > 0 ? 1.f : -1.f;  // outside of the bend
    Vec3 p = placer.Beside(path.samples[k].distance, side, 0.8f, path.samples[k].position.y - 0.4f);
    if (placer.Clear(p, 0.5f)) {
      TyreStack(lit, p);
      placer.Take(p, 0.6f);
    }
  }

  // Chevron boards on the outside of the tight bends, one where each bend begins.
  for (int k = 0; k < n; k += 3) {
    float radius = BendRadius(path, k);
    bool tight = std::fabs(radius) < 45;
    bool before = std::fabs(BendRadius(path, (k + n - 6) % n)) < 45;
    if (!tight || before) continue;
    float side = radius > 0 ? 1.f : -1.f;
    const TrackSample& at = path.samples[(k + 3) % n];
    Vec3 p = placer.Beside(at.distance, side, 1.6f, at.position.y - 0.3f);
    Vec3 towards = engine::Normalize(Vec3{at.position.x - p.x, 0, at.position.z - p.z});
    Vec3 along = engine::Normalize(Vec3{at.forward.x, 0, at.forward.z});
    if (placer.Clear(p, 1.0f)) {
      ChevronBoard(out.small, p, towards, along);
      placer.Take(p, 1.6f);
    }
  }

  // Fences along stretches of the verge: wooden in the country, metal in towns and at the stadium. Not in
  // the open desert and canyon.
  const bool fenced = t.theme != TrackTheme::Desert && t.theme != TrackTheme::Canyon;
  const bool wooden = t.theme == TrackTheme::Forest || t.theme == TrackTheme::Snow || t.theme == TrackTheme::Coast;
  constexpr float kFenceGap = 7, kFenceStep = 3;
  for (float side : fenced ? std::vector<float>{-1.f, 1.f} : std::vector<float>{}) {
    float s = d.Range(0, 40);
    while (s < path.length) {
      float runEnd = std::min(s + d.Range(30, 110), path.length);
      for (; s + kFenceStep <= runEnd; s += kFenceStep) {
        Vec3 a = placer.Beside(s, side, kFenceGap, groundY),
             c = placer.Beside(s + kFenceStep, side, kFenceGap, groundY);
        if (!placer.Clear(a, 0.3f) || !placer.Clear(c, 0.3f)) continue;
        FenceRun(out.small, a, c, wooden, t.theme == TrackTheme::Snow, out.detailed);
        placer.Take(a, 0.6f);
      }
      s = runEnd + d.Range(15, 60);
    }
  }

  // A line of pines behind the fences of the snowy and forest tracks, tall enough to show over the walls, and
  // snowy mountains round the snow track's horizon.
  if (t.theme == TrackTheme::Snow || t.theme == TrackTheme::Forest) {
    const float spacing = out.detailed ? 6.5f : 11.0f;
    for (float side : {-1.f, 1.f})
      for (float s = d.Range(0, spacing); s < path.length; s += spacing * d.Range(0.7f, 1.3f)) {
        Vec3 p = placer.Beside(s, side, kFenceGap + d.Range(2.5f, 6.0f), groundY);
        if (d.Unit() < 0.2f || !placer.Clear(p, 1.8f)) continue;
        Pine(lit, p, d.Range(1.1f, 1.7f), t.theme == TrackTheme::Snow, d);
        placer.Take(p, 2.0f);
      }
  }
  if (t.theme == TrackTheme::Snow) {
    Vec3 middle{};
    for (auto& sample : path.samples) middle += sample.position;
    middle = middle * (1.0f / std::max<size_t>(path.samples.size(), 1));
    constexpr int kPeaks = 14;
    for (int i = 0; i < kPeaks; ++i) {
      float around = (i + d.Range(0.1f, 0.9f)) * 2 * std::numbers::pi_v<float> / kPeaks;
      float reach = d.Range(480, 620);
      Vec3 p{middle.x + std::sin(around) * reach, groundY, middle.z + std::cos(around) * reach};
      float h = d.Range(45, 95), r = h * d.Range(1.4f, 2.0f);
      lit.Prism(p, r, 0, h, 6, {0.5f, 0.53f, 0.6f, 1});
      lit.Prism(p + Vec3{0, h * 0.6f, 0}, r * 0.4f + 0.5f, 0, h * 0.4f + 0.3f, 6, kSnow);
    }
  }

  // Spectators: a crowd either side of the start and small groups at a few bends, behind the fences.
  auto crowd = [&](float from, float to, float side, float density) {
    for (float s = from; s < to; s += d.Range(0.6f, 1.1f) / density)
      for (int row = 0; row < 2; ++row) {
        Vec3 f;
        Vec3 p = placer.Beside(s, side, kFenceGap + 1.2f + row * 0.9f + d.Range(-0.2f, 0.2f), groundY, &f);
        if (d.Unit() < (out.detailed ? 0.25f : 0.6f) || !placer.Clear(p, 0.3f)) continue;
        Person(out.small, p, Yaw(f) + side * std::numbers::pi_v<float> / 2 + d.Range(-0.4f, 0.4f), out.detailed, d);
        placer.Take(p, 0.35f);
      }
  };
  const bool lively = t.theme != TrackTheme::Desert && t.theme != TrackTheme::Canyon;
  for (float side : {-1.f, 1.f}) crowd(path.startDistance - 40, path.startDistance + 40, side, lively ? 1.0f : 0.4f);
  for (int group = 0; group < 5; ++group) {
    float s = d.Range(0, path.length);
    crowd(s, s + d.Range(8, 18), d.Unit() < 0.5f ? -1.f : 1.f, lively ? 0.8f : 0.4f);
  }

  // Free props, more where the designer asked for denser scenery.
  float total = 0;
  for (auto& p : props) total += p.weight;
  const int count = static_cast<int>(t.scenery * path.length / 5);
  for (int i = 0, tries = 0; i < count && tries < count * 4; ++tries) {
    float pick = d.Range(0, total);
    const Prop* prop = &props.back();
    for (auto& p : props) {
      if (pick < p.weight) {
        prop = &p;
        break;
      }
      pick -= p.weight;
    }
    float s = d.Range(0, path.length);
    float side = d.Unit() < 0.5f ? -1.f : 1.f;
    float gap = prop->radius + 2 - meanGap * std::log(1 - d.Range(0, 0.98f));
    Vec3 f;
    Vec3 p = placer.Beside(s, side, std::min(gap, 220.f), groundY, &f);
    if (!placer.Clear(p, prop->radius)) continue;
    placer.Take(p, prop->radius);
    TrackSample here = SampleAt(path, s);
    Vec3 towards = engine::Normalize(Vec3{here.position.x - p.x, 0, here.position.z - p.z});
    prop->make(p, t.theme == TrackTheme::Stadium ? towards : f, d);
    ++i;
  }

  if (t.theme == TrackTheme::Coast) {
    // The sea lies east of the road, with a lighthouse on the shore.
    float maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (auto& s : path.samples) {
      maxX = std::max(maxX, s.position.x);
      minZ = std::min(minZ, s.position.z);
      maxZ = std::max(maxZ, s.position.z);
    }
    float shore = maxX + 45, y = groundY + 0.08f;
    Color sea{0.12f, 0.45f, 0.7f, 0.85f};
    out.water.Quad({shore, y, minZ - 800}, {shore, y, maxZ + 800}, {shore + 2500, y, maxZ + 800},
                   {shore + 2500, y, minZ - 800}, sea);
    Vec3 lh{shore - 12, groundY, (minZ + maxZ) / 2};
    if (placer.Clear(lh, 4)) Lighthouse(lit, glow, lh);
  }
}

}  // namespace content
