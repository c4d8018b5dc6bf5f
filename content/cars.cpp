#include "content/cars.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/mesh_builder.h"
#include "content/track_scene.h"
#include "data/object_names.h"
#include "data/player_settings.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "race/speed_effects.h"

namespace content {

using engine::Engine;
using engine::Object;
using engine::Weak;

namespace {

constexpr Color kGlass{0.12f, 0.16f, 0.24f, 1};
constexpr Color kTyre{0.07f, 0.07f, 0.08f, 1};
constexpr Color kRim{0.7f, 0.72f, 0.75f, 1};
constexpr Color kDark{0.1f, 0.1f, 0.11f, 1};
constexpr Color kHeadlight{1.0f, 0.97f, 0.85f, 1};
constexpr Color kTaillight{0.95f, 0.08f, 0.05f, 1};
constexpr Color kTailInner{1.0f, 0.45f, 0.35f, 1};
constexpr Color kAmber{1.0f, 0.6f, 0.1f, 1};
constexpr Color kGlassShine{0.32f, 0.4f, 0.52f, 1};
constexpr Color kSilhouette{0.03f, 0.03f, 0.04f, 1};
constexpr Color kWhite{0.95f, 0.95f, 0.93f, 1};

// How much of a car is modelled: the low preset leaves out what a small screen cannot show (spokes,
// racing numbers, the driver behind the glass) and rounds its wheels with fewer sides.
struct Detail {
  bool full = true;
  int tyreSides() const { return full ? 16 : 10; }
};

enum class Pattern { Plain, SideStripe, TwoTone, Sash };

// What is painted on a car besides its body colour: every model has its own, so that a rival reads at a glance.
struct Livery {
  Pattern pattern;
  Color accent;  // the side stripe, the lower half or the sash
  Color rim;
  int number;  // on the doors and the roof
};

Livery LiveryOf(int id, const CarLook& c) {
  constexpr Color kSilver{0.72f, 0.74f, 0.77f, 1}, kGold{0.85f, 0.68f, 0.25f, 1}, kBlack{0.12f, 0.12f, 0.13f, 1};
  switch (id) {
    case 0:
      return {Pattern::SideStripe, kWhite, kSilver, 1};
    case 1:
      return {Pattern::Plain, c.trim, kGold, 2};
    case 2:
      return {Pattern::Plain, c.stripe, kSilver, 3};
    case 3:
      return {Pattern::Sash, {0.1f, 0.1f, 0.1f, 1}, kBlack, 4};
    case 4:
      return {Pattern::TwoTone, {0.3f, 0.27f, 0.42f, 1}, kSilver, 5};
    case 5:
      return {Pattern::SideStripe, c.stripe, kBlack, 6};
    case 6:
      return {Pattern::Plain, c.stripe, kGold, 7};
    case 7:
      return {Pattern::Sash, kWhite, kBlack, 8};
    case 8:
      return {Pattern::TwoTone, c.trim, kSilver, 9};
    default:
      return {Pattern::SideStripe, c.stripe, kGold, id + 1};
  }
}

// The half width holds at the bottom edge; Hull narrows the top to 94% of it, so the sides lean
// inwards.
struct Section {
  float z, bottom, top, half;  // a cross-section of the hull
};

// The hull as a loft of cross-sections from tail to nose, each pair of them one hexahedron.
void Hull(MeshBuilder& b, const CarLook& c, std::vector<Section>& sections) {
  const float L = c.length / 2, W = c.width / 2, y0 = c.clearance, H = c.bodyHeight;
  // The sections must run in rising z, since TopAt searches them in pairs; cabinStart and cabinEnd
  // therefore belong between -0.85 and 0.8, in that order. The second and fifth tops lie halfway
  // to the full height: a tailHeight of 0.8 gives 0.9 of bodyHeight there.
  sections = {
      {-L, y0 + 0.12f, y0 + H * c.tailHeight, W * 0.92f},
      {-L * 0.85f, y0, y0 + H * (c.tailHeight + 1) / 2, W},
      {L * c.cabinStart, y0, y0 + H, W},
      {L * c.cabinEnd, y0, y0 + H, W},
      {L * 0.8f, y0, y0 + H * (c.noseHeight + 1) / 2, W * 0.98f},
      {L, y0 + 0.1f, y0 + H * c.noseHeight, W * 0.88f},
  };
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    const Section& a = sections[i];
    const Section& f = sections[i + 1];
    Vec3 k[8];
    // Corner bits: 1 picks the +x side, 2 the top, 4 the end nearer the nose, so corner 6 is top
    // front at -x. The other hexahedra here are filled in the same order.
    for (int j = 0; j < 8; ++j) {
      const Section& s = (j & 4) ? f : a;
      float x = (j & 1) ? s.half : -s.half;
      bool top = j & 2;
      k[j] = {top ? x * 0.94f : x, top ? s.top : s.bottom, s.z};
    }
    b.Hexahedron(k, c.paint);
    if (c.stripes) {
      float sw = 0.12f, gap = 0.16f;
      for (float side : {-1.f, 1.f}) {
        float x0 = side * gap, x1 = side * (gap + sw);
        // Lifted 0.012 above the paint, so that the stripe does not flicker against the surface it
        // lies on.
        Vec3 p0{x0, a.top + 0.012f, a.z}, p1{x1, a.top + 0.012f, a.z}, p2{x1, f.top + 0.012f, f.z},
            p3{x0, f.top + 0.012f, f.z};
        // The corners wind the other way on the other side of the car; a reference point at ground
        // level below the quad makes both stripes face up.
        b.QuadFacingAway(p0, p1, p2, p3, {0, 0, (a.z + f.z) / 2}, c.stripe);
      }
    }
  }
  // A dark sill and bumpers make the car sit.
  b.Box({0, y0 + 0.07f, 0}, {W * 1.005f, 0.07f, L * 0.8f}, c.trim);
  // Box takes half sizes, so this bumper reaches from L - 0.09 to L + 0.03, a little past the
  // nose.
  b.Box({0, y0 + 0.16f, L - 0.03f}, {W * 0.86f, 0.1f, 0.06f}, c.trim);
  b.Box({0, y0 + 0.2f, -L + 0.03f}, {W * 0.88f, 0.1f, 0.06f}, c.trim);
}

// The hull's top at z, interpolated between the two sections around it; any z outside the hull
// gets the nose height.
float TopAt(const std::vector<Section>& s, float z) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (z >= s[i].z && z <= s[i + 1].z)
      return s[i].top + (s[i + 1].top - s[i].top) * (z - s[i].z) / (s[i + 1].z - s[i].z);
  return s.back().top;
}

// The hull's cross-section at z, between the two sections about it.
Section SectionAt(const std::vector<Section>& s, float z) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (z >= s[i].z && z <= s[i + 1].z) {
      float t = (z - s[i].z) / (s[i + 1].z - s[i].z);
      auto lerp = [t](float a, float b) { return a + (b - a) * t; };
      return {z, lerp(s[i].bottom, s[i + 1].bottom), lerp(s[i].top, s[i + 1].top), lerp(s[i].half, s[i + 1].half)};
    }
  return z < s.front().z ? s.front() : s.back();
}

// A point on the hull's side (+1 right) at z, `up` of the way from its sill to its beltline, lifted off the paint.
Vec3 Flank(const std::vector<Section>& s, float z, float up, float side, float lift = 0.012f) {
  Section c = SectionAt(s, z);
  float x = c.half * (1 - 0.06f * up) + lift;
  return {side * x, c.bottom + (c.top - c.bottom) * up, z};
}

// Paint on the hull's sides from z0 to z1 between two heights, following its sections.
void FlankBand(MeshBuilder& b, const std::vector<Section>& s, float z0, float z1, float up0, float up1, Color c) {
  std::vector<float> cuts{z0};
  for (const Section& k : s)
    if (k.z > z0 && k.z < z1) cuts.push_back(k.z);
  cuts.push_back(z1);
  for (float side : {-1.f, 1.f})
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      float a = cuts[i], f = cuts[i + 1];
      b.QuadFacingAway(Flank(s, a, up0, side), Flank(s, f, up0, side), Flank(s, f, up1, side), Flank(s, a, up1, side),
                       {0, Flank(s, a, 0.5f, side).y, (a + f) / 2}, c);
    }
}

// A racing number in seven-segment figures on a white roundel: centre, the way out of the surface, the way up
// the figures read (right is then out x up, as a viewer facing the surface sees it).
void Roundel(MeshBuilder& b, Vec3 centre, Vec3 out, Vec3 up, float radius, int number, Color ink) {
  out = engine::Normalize(out);
  up = engine::Normalize(up - out * Dot(up, out));
  Vec3 right = engine::Cross(out, up);
  std::vector<Vec3> disc;
  for (int i = 0; i < 12; ++i) {
    float a = i * 2 * std::numbers::pi_v<float> / 12;
    disc.push_back(centre + (right * std::cos(a) + up * std::sin(a)) * radius);
  }
  b.Polygon(disc, out, kWhite);
  // Segments a..g of each figure as bits 0..6.
  constexpr uint8_t kFigures[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  std::string text = std::to_string(number);
  const float h = radius * 1.1f, w = h * 0.5f, t = h * 0.09f, pitch = w * 1.45f;
  const Vec3 front = out * 0.004f;
  for (size_t n = 0; n < text.size(); ++n) {
    uint8_t bits = kFigures[(text[n] - '0') % 10];
    float x0 = (static_cast<float>(n) - (text.size() - 1) / 2.0f) * pitch - w / 2;
    auto bar = [&](float u0, float v0, float u1, float v1) {
      auto at = [&](float u, float v) { return centre + front + right * u + up * v; };
      b.Polygon({at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}, out, ink);
    };
    const float top = h / 2, mid = 0, bottom = -h / 2;
    if (bits & 1) bar(x0, top - t, x0 + w, top);
    if (bits & 2) bar(x0 + w - t, mid, x0 + w, top);
    if (bits & 4) bar(x0 + w - t, bottom, x0 + w, mid);
    if (bits & 8) bar(x0, bottom, x0 + w, bottom + t);
    if (bits & 16) bar(x0, bottom, x0 + t, mid);
    if (bits & 32) bar(x0, mid, x0 + t, top);
    if (bits & 64) bar(x0, mid - t / 2, x0 + w, mid + t / 2);
  }
}

void Paintwork(MeshBuilder& b, const CarLook& c, const Livery& l, const std::vector<Section>& s, Detail d) {
  const float L = c.length / 2;
  switch (l.pattern) {
    case Pattern::Plain:
      break;
    case Pattern::SideStripe:
      FlankBand(b, s, -L * 0.84f, L * 0.95f, 0.55f, 0.72f, l.accent);
      break;
    case Pattern::TwoTone:
      FlankBand(b, s, -L * 0.84f, L * 0.98f, 0.12f, 0.42f, l.accent);
      break;
    case Pattern::Sash:
      // A slanted band rising from the front wheel to the tail.
      for (float side : {-1.f, 1.f})
        for (int i = 0; i < 4; ++i) {
          float z0 = L * (0.5f - 0.3f * i), z1 = L * (0.5f - 0.3f * (i + 1));
          float u0 = 0.15f + 0.18f * i, u1 = 0.15f + 0.18f * (i + 1);
          auto at = [&](float z, float u) { return Flank(s, z, std::min(u, 0.98f), side); };
          b.QuadFacingAway(at(z0, u0), at(z1, u1), at(z1, u1 + 0.25f), at(z0, u0 + 0.25f),
                           {0, at(z0, 0.5f).y, (z0 + z1) / 2}, l.accent);
        }
      break;
  }
  if (!d.full) return;
  // The number on both doors.
  float door = L * (c.cabinStart + c.cabinEnd) / 2;
  float radius = std::min(0.2f, c.bodyHeight * 0.3f);
  for (float side : {-1.f, 1.f}) {
    Vec3 up = Flank(s, door, 0.8f, side, 0) - Flank(s, door, 0.2f, side, 0);
    Vec3 out = engine::Normalize(engine::Cross(up, Vec3{0, 0, 1}));
    if (out.x * side < 0) out = out * -1.f;
    Roundel(b, Flank(s, door, 0.48f, side, 0.016f), out, up, radius, l.number, kDark);
  }
}

// A window of the cabin: its corners (across at the bottom, then across at the top) and which way is out.
struct Pane {
  Vec3 c00, c10, c01, c11;
  Vec3 out;
  Vec3 At(float across, float up, float lift = 0.006f) const {
    Vec3 bottom = c00 + (c10 - c00) * across, top = c01 + (c11 - c01) * across;
    return bottom + (top - bottom) * up + out * lift;
  }
  float width() const { return engine::Distance(c00, c10); }
};

Pane MakePane(Vec3 c00, Vec3 c10, Vec3 c01, Vec3 c11, Vec3 inside) {
  Pane p{c00, c10, c01, c11, engine::Normalize(engine::Cross(c10 - c00, c01 - c00))};
  if (Dot(p.out, (c00 + c11) * 0.5f - inside) < 0) p.out = p.out * -1.f;
  return p;
}

// Head and shoulders of the driver seen through a window, darker than the glass; `across` is the head's
// place along the pane's bottom edge.
void DriverSilhouette(MeshBuilder& b, const Pane& p, float across) {
  float headAcross = 0.12f / std::max(p.width(), 0.3f);
  float shoulder = 0.24f / std::max(p.width(), 0.3f);
  b.Polygon({p.At(across - shoulder, 0), p.At(across + shoulder, 0), p.At(across + shoulder * 0.8f, 0.3f),
             p.At(across - shoulder * 0.8f, 0.3f)},
            p.out, kSilhouette);
  std::vector<Vec3> head;
  for (int i = 0; i < 10; ++i) {
    float a = i * 2 * std::numbers::pi_v<float> / 10;
    head.push_back(p.At(across + headAcross * std::cos(a), 0.56f + 0.24f * std::sin(a)));
  }
  b.Polygon(head, p.out, kSilhouette);
}

// The sky's light across the upper part of a window.
void Shine(MeshBuilder& b, const Pane& p) {
  b.Polygon(
      {p.At(0.06f, 0.62f, 0.008f), p.At(0.94f, 0.62f, 0.008f), p.At(0.9f, 0.86f, 0.008f), p.At(0.1f, 0.86f, 0.008f)},
      p.out, kGlassShine);
}

void Cabin(MeshBuilder& b, const CarLook& c, const Livery& l, const std::vector<Section>& s, Detail d) {
  const float L = c.length / 2, W = c.width / 2;
  float z0 = L * c.cabinStart, z1 = L * c.cabinEnd;
  float belt = std::min(TopAt(s, z0), TopAt(s, z1));
  if (c.openTop) {
    // Windscreen frame and two roll hoops behind the seats.
    Vec3 k[8];
    for (int j = 0; j < 8; ++j) {
      bool top = j & 2;
      float x = ((j & 1) ? 1 : -1) * W * (top ? 0.78f : 0.88f);
      float z = z1 - ((j & 4) ? 0.0f : 0.08f) - (top ? 0.35f : 0);
      k[j] = {x, belt + (top ? c.cabinHeight : 0), z};
    }
    b.Hexahedron(k, kGlass);
    b.Beam(k[2], k[3], 0.025f, c.trim);
    for (float x : {-W * 0.45f, W * 0.45f}) b.Prism({x, belt, z0 + 0.3f}, 0.14f, 0.1f, c.cabinHeight * 0.9f, 6, c.trim);
    b.Box({0, belt + 0.02f, (z0 + z1) / 2}, {W * 0.75f, 0.03f, (z1 - z0) / 2 * 0.8f}, kDark);
    // The driver: shoulders in the team's colour, a helmet with a dark visor, hands on the wheel.
    Vec3 seat{-W * 0.42f, belt, z0 + 0.52f};
    b.TaperedBox(seat + Vec3{0, 0.16f, 0}, {0.2f, 0.18f, 0.12f}, 0.8f, 0.8f, Shade(l.accent, 0.9f));
    b.Prism(seat + Vec3{0, 0.32f, 0}, 0.14f, 0.09f, 0.26f, d.full ? 8 : 6, kWhite);
    b.Box(seat + Vec3{0, 0.45f, 0.1f}, {0.1f, 0.04f, 0.04f}, kDark);
    if (d.full) b.Box(seat + Vec3{0, 0.26f, 0.32f}, {0.14f, 0.12f, 0.02f}, kDark, Quat::AxisAngle({1, 0, 0}, 0.4f));
    if (d.full) {
      // The number on the bonnet, tilted with it.
      float z = L * 0.55f;
      float slope = (TopAt(s, z + 0.1f) - TopAt(s, z - 0.1f)) / 0.2f;
      Roundel(b, {0, TopAt(s, z) + 0.02f, z}, {0, 1, -slope}, {0, slope, 1}, std::min(0.24f, W * 0.3f), l.number,
              kDark);
    }
    return;
  }
  Vec3 k[8];
  for (int j = 0; j < 8; ++j) {
    bool top = j & 2, front = j & 4;
    float x = ((j & 1) ? 1 : -1) * W * (top ? 0.72f : 0.9f);
    float z = front ? (top ? z1 - c.rakeFront : z1) : (top ? z0 + c.rakeRear : z0);
    k[j] = {x, belt + (top ? c.cabinHeight : -0.02f), z};
  }
  b.Hexahedron(k, kGlass);
  const Vec3 inside = (k[0] + k[7]) * 0.5f;
  // The roof in the paint, a little proud of the glass, and the pillars framing the windows.
  Vec3 r[8];
  for (int j = 0; j < 8; ++j) {
    Vec3 corner = k[(j & 5) | 2];
    r[j] = {corner.x * 1.03f, corner.y + ((j & 2) ? 0.045f : -0.005f), corner.z + ((j & 4) ? 0.02f : -0.02f)};
  }
  b.Hexahedron(r, c.paint);
  constexpr float kPillar = 0.04f;
  for (int side : {0, 1}) {
    b.Beam(k[4 | side], k[6 | side], kPillar, c.paint);                                                   // A
    b.Beam(k[side], k[2 | side], kPillar * 1.4f, c.paint);                                                // C
    b.Beam((k[side] + k[4 | side]) * 0.5f, (k[2 | side] + k[6 | side]) * 0.5f, kPillar * 0.8f, c.paint);  // B
    b.Beam(k[side], k[4 | side], 0.025f, c.trim);  // the window's sill
  }
  Pane rear = MakePane(k[0], k[1], k[2], k[3], inside);
  Pane front = MakePane(k[4], k[5], k[6], k[7], inside);
  Pane left = MakePane(k[0], k[4], k[2], k[6], inside), right = MakePane(k[1], k[5], k[3], k[7], inside);
  // The driver sits on the left.
  DriverSilhouette(b, rear, 0.3f);
  DriverSilhouette(b, front, 0.3f);
  if (!d.full) return;
  DriverSilhouette(b, left, 0.55f);
  DriverSilhouette(b, right, 0.55f);
  Shine(b, front);
  Shine(b, rear);
  // The number on the roof, read from behind.
  Vec3 roofMid = (r[2] + r[3] + r[6] + r[7]) * 0.25f;
  float roofHalf = std::min(engine::Distance(r[2], r[3]), engine::Distance(r[2], r[6])) / 2;
  Roundel(b, roofMid + Vec3{0, 0.006f, 0}, {0, 1, 0}, {0, 0, 1}, std::min(0.26f, roofHalf * 0.8f), l.number, kDark);
  // Door mirrors.
  for (float side : {-1.f, 1.f}) {
    Vec3 base = k[side > 0 ? 5 : 4];
    b.Box(base + Vec3{side * 0.09f, 0.08f, -0.12f}, {0.07f, 0.05f, 0.04f}, c.paint);
  }
}

void Wings(MeshBuilder& b, const CarLook& c, const std::vector<Section>& s) {
  const float L = c.length / 2, W = c.width / 2;
  float tail = s.front().top;
  switch (c.wing) {
    case Wing::None:
      break;
    case Wing::Lip:
      b.Box({0, tail + 0.04f, -L + 0.12f}, {W * 0.8f, 0.035f, 0.12f}, c.trim);
      break;
    case Wing::Duck: {
      Vec3 k[8];
      for (int j = 0; j < 8; ++j) {
        bool top = j & 2;
        // The upper rear edge goes back another 0.05, to -L - 0.03, so the spoiler overhangs the
        // tail.
        k[j] = {((j & 1) ? 1 : -1) * W * 0.85f, tail + (top ? 0.1f : 0),
                -L + ((j & 4) ? 0.35f : 0.02f) + (top && !(j & 4) ? -0.05f : 0)};
      }
      b.Hexahedron(k, c.paint);
      break;
    }
    case Wing::High:
    case Wing::Huge: {
      bool huge = c.wing == Wing::Huge;
      float h = huge ? 0.55f : 0.38f, span = W * (huge ? 1.02f : 0.9f), chord = huge ? 0.45f : 0.32f;
      // Before its tilt the blade ends 0.05 ahead of the tail, whatever its chord; the end plates
      // are 0.05 longer each way and so finish level with the tail.
      float z = -L + chord * 0.5f + 0.05f;
      for (float x : {-W * 0.45f, W * 0.45f}) b.Box({x, tail + h / 2, z}, {0.04f, h / 2, 0.08f}, kDark);
      // Tilted by 0.12 radians, about seven degrees.
      b.Box({0, tail + h, z}, {span, 0.04f, chord / 2}, c.trim, Quat::AxisAngle({1, 0, 0}, -0.12f));
      for (float x : {-span, span}) b.Box({x, tail + h, z}, {0.02f, 0.14f, chord / 2 + 0.05f}, c.paint);
      break;
    }
  }
  if (c.fins) {
    for (float side : {-1.f, 1.f}) {
      // Tail fins.
      Vec3 k[8];
      for (int j = 0; j < 8; ++j) {
        bool top = j & 2, front = j & 4;
        float x = side * W * 0.5f + ((j & 1) ? 0.03f : -0.03f);
        // Each fin is 0.35 high at the back and falls to 0.05 over a length of 1.
        k[j] = {x, tail + (top ? (front ? 0.05f : 0.35f) : 0), -L + (front ? 1.1f : 0.1f)};
      }
      b.Hexahedron(k, c.trim);
      // Side pods with an intake.
      b.TaperedBox({side * W * 0.98f, c.clearance + c.bodyHeight * 0.35f, -L * 0.1f},
                   {0.14f, c.bodyHeight * 0.3f, L * 0.35f}, 0.6f, 0.8f, c.paint);
      b.Box({side * W * 1.1f, c.clearance + c.bodyHeight * 0.4f, L * 0.22f}, {0.03f, c.bodyHeight * 0.18f, 0.18f},
            kDark);
    }
  }
}

// Used both for the pipes in the hull mesh and for the flames in BuildCar, so the two stay in
// line. The big wings bring four exhausts, other cars two.
std::vector<Vec3> Exhausts(const CarLook& c) {
  const float L = c.length / 2;
  float y = c.clearance + 0.16f;
  if (c.wing == Wing::High || c.wing == Wing::Huge)
    return {{-0.32f, y, -L}, {-0.14f, y, -L}, {0.14f, y, -L}, {0.32f, y, -L}};
  return {{-c.width * 0.3f, y, -L}, {c.width * 0.3f, y, -L}};
}

// Lamps: lenses glow (unlit) in dark housings on the hull; twin headlamps with amber indicators outboard,
// tail-light clusters with a brighter core.
void Lamps(MeshBuilder& hull, MeshBuilder& glow, const CarLook& c, const std::vector<Section>& s, Detail d) {
  const float L = c.length / 2, W = c.width / 2;
  float nose = s.back().top, tail = s.front().top;
  const float lw = W * 0.2f;
  for (float side : {-1.f, 1.f}) {
    Vec3 head{side * W * 0.62f, nose - 0.08f, L - 0.01f};
    hull.Box(head, {lw + 0.03f, 0.07f, 0.035f}, kDark);
    if (d.full) {
      glow.Box(head + Vec3{-side * lw * 0.5f, 0, 0.02f}, {lw * 0.42f, 0.045f, 0.02f}, kHeadlight);
      glow.Box(head + Vec3{side * lw * 0.45f, 0, 0.02f}, {lw * 0.42f, 0.045f, 0.02f}, kHeadlight);
    } else {
      glow.Box(head + Vec3{0, 0, 0.02f}, {lw, 0.045f, 0.02f}, kHeadlight);
    }
    glow.Box(head + Vec3{side * (lw + 0.02f), 0, 0.022f}, {0.03f, 0.035f, 0.02f}, kAmber);
    Vec3 back{side * W * 0.66f, tail - 0.1f, -L + 0.01f};
    hull.Box(back, {lw + 0.03f, 0.07f, 0.035f}, kDark);
    glow.Box(back + Vec3{0, 0, -0.02f}, {lw, 0.05f, 0.02f}, kTaillight);
    if (d.full) glow.Box(back + Vec3{-side * lw * 0.35f, 0, -0.03f}, {lw * 0.3f, 0.03f, 0.02f}, kTailInner);
  }
  // Grille and number plates.
  hull.Box({0, nose - 0.13f, L + 0.005f}, {W * 0.32f, 0.05f, 0.02f}, kDark);
  if (d.full) {
    hull.Box({0, c.clearance + 0.16f, L + 0.03f}, {0.22f, 0.05f, 0.01f}, kWhite);
    hull.Box({0, tail - 0.2f, -L - 0.02f}, {0.22f, 0.05f, 0.01f}, {0.95f, 0.85f, 0.2f, 1});
  }
}

std::shared_ptr<const engine::Mesh> WheelMesh(const CarLook& c, const Livery& l, Detail d) {
  MeshBuilder b;
  const float r = c.wheelRadius, hw = c.wheelWidth / 2;
  b.CylinderX({}, r, hw, d.tyreSides(), kTyre, Shade(kTyre, 1.6f));
  // The rim on both faces, so that one mesh serves either side: flat rings and spokes just proud of the tyre's
  // wall (what lies inside the tyre is never seen, so nothing is built there).
  auto disc = [&](float side, float radius, float out, int sides, Color colour) {
    std::vector<Vec3> ring;
    for (int i = 0; i < sides; ++i) {
      float a = i * 2 * std::numbers::pi_v<float> / sides;
      ring.push_back({side * (hw + out), std::sin(a) * radius, std::cos(a) * radius});
    }
    b.Polygon(ring, {side, 0, 0}, colour);
  };
  for (float side : {-1.f, 1.f}) {
    if (!d.full) {
      disc(side, r * 0.62f, 0.01f, 8, l.rim);
      continue;
    }
    // A bright lip, a dark well, five spokes and a hub cap.
    disc(side, r * 0.64f, 0.008f, 12, l.rim);
    disc(side, r * 0.54f, 0.012f, 12, kDark);
    for (int i = 0; i < 5; ++i) {
      float a = i * 2 * std::numbers::pi_v<float> / 5;
      Vec3 along{0, std::sin(a), std::cos(a)}, across{0, std::cos(a), -std::sin(a)};
      Vec3 face{side * (hw + 0.016f), 0, 0};
      const float w = r * 0.06f;
      b.Polygon({face + along * (r * 0.1f) - across * w, face + along * (r * 0.1f) + across * w,
                 face + along * (r * 0.56f) + across * w, face + along * (r * 0.56f) - across * w},
                {side, 0, 0}, l.rim);
    }
    disc(side, r * 0.16f, 0.02f, 8, Shade(l.rim, 1.15f));
  }
  return b.Finish();
}

// One exhaust's flame, from the origin backwards (-z), so that stretching it along z lengthens it.
std::shared_ptr<const engine::Mesh> FlameMesh() {
  MeshBuilder b;
  // Turns the prisms' upward axis to -z. It has to be set before they are added, as the builder
  // applies it to each solid on the way in.
  b.transform = engine::Mat4::TRS({}, Quat::AxisAngle({1, 0, 0}, -std::numbers::pi_v<float> / 2), {1, 1, 1});
  // End radius 0 makes a cone: a long blue one, with a shorter pale core inside it.
  b.Prism({}, 0.11f, 0, 0.95f, 6, {0.35f, 0.6f, 1.0f, 0.8f});
  b.Prism({}, 0.06f, 0, 0.55f, 6, {1.0f, 0.95f, 0.8f, 1});
  return b.Finish();
}

}  // namespace

namespace {

// Shows the body's own set of wheels when the body stands without its car, as the garage's display
// models do; on a car the kit's wheels, which steer and spin, are the ones seen.
class ShowWheelsWhenAlone : public engine::Component {
 protected:
  void OnStart() override {
    bool onCar = false;
    for (Object* o = object().parent(); o; o = o->parent())
      if (o->GetComponent<engine::CarController>()) onCar = true;
    if (Object* wheels = object().FindChild(kalo::names::kDisplayWheels)) wheels->SetActive(!onCar);
  }
};

}  // namespace

namespace {

// A model's meshes, shared by every car of that model while any of them lives: built once, uploaded once,
// drawn with one instanced call for the whole field.
struct CarMeshes {
  std::shared_ptr<const engine::Mesh> hull, glow, wheel, flame;
};

CarMeshes MeshesOf(int id, Detail d) {
  struct Kept {
    std::weak_ptr<const engine::Mesh> hull, glow, wheel, flame;
  };
  static std::map<std::pair<int, bool>, Kept> kept;
  Kept& k = kept[{id, d.full}];
  CarMeshes m{k.hull.lock(), k.glow.lock(), k.wheel.lock(), k.flame.lock()};
  if (m.hull && m.glow && m.wheel && m.flame) return m;
  const CarLook& c = kalo::CarSpecOf(id).look;
  MeshBuilder hull, glow;
  std::vector<Section> sections;
  const Livery livery = LiveryOf(id, c);
  Hull(hull, c, sections);
  Paintwork(hull, c, livery, sections, d);
  Cabin(hull, c, livery, sections, d);
  Wings(hull, c, sections);
  for (Vec3 p : Exhausts(c)) hull.Box(p + Vec3{0, 0, 0.04f}, {0.055f, 0.055f, 0.08f}, kRim);
  Lamps(hull, glow, c, sections, d);
  m = {hull.Finish(), glow.Finish(), WheelMesh(c, livery, d), FlameMesh()};
  k = {m.hull, m.glow, m.wheel, m.flame};
  return m;
}

}  // namespace

Object& BuildCar(Engine& e, int id) {
  // The low preset's cars are modelled with less detail (the stored choice, as the race's effects read it).
  CarMeshes meshes = MeshesOf(id, {.full = kalo::PlayerSettings::Load(e).quality != 0});
  engine::CarBuildSettings s = kalo::KitBuildFor(kalo::CarSpecOf(id));
  s.bodyMesh = meshes.hull;
  s.bodyMaterial.shininess = 0.7f;
  s.wheelMesh = meshes.wheel;
  s.wheelMaterial = engine::Material{};
  Object& car = engine::BuildCarObject(e, s);

  Object& body = *car.FindChild(engine::CarController::kBodyName);
  Object& lamps = e.CreateObject("Lamps", &body);
  auto& lampRenderer = lamps.AddComponent<engine::MeshRenderer>();
  lampRenderer.mesh = meshes.glow;
  lampRenderer.material.unlit = true;
  lampRenderer.castShadows = false;
  Object& shown = e.CreateObject(kalo::names::kDisplayWheels, &body);
  for (int i = 0; i < 4; ++i) {
    Object& w = e.CreateObject(engine::CarController::kWheelNames[i], &shown);
    w.localPosition = s.wheelPositions[i];
    w.AddComponent<engine::MeshRenderer>().mesh = s.wheelMesh;
  }
  shown.SetActive(false);
  body.AddComponent<ShowWheelsWhenAlone>();

  // Nitro: a flame out of every exhaust, stretched by the push while it burns.
  Object& nos = e.CreateObject(kalo::names::kNitroFlames, &car);
  int n = 0;
  for (Vec3 p : Exhausts(kalo::CarSpecOf(id).look)) {
    Object& one = e.CreateObject("Flame " + std::to_string(n++), &nos);
    one.localPosition = p - Vec3{0, 0, 0.05f};
    auto& flame = one.AddComponent<engine::MeshRenderer>();
    flame.mesh = meshes.flame;
    flame.material.color = {1, 1, 1, 0.9f};
    flame.material.unlit = true;
    flame.material.transparent = true;
    flame.material.additive = true;
    flame.castShadows = false;
    flame.receiveShadows = false;
  }
  nos.AddComponent<kalo::NitroFlame>();
  nos.SetActive(false);
  return car;
}

namespace {

// A rival's marker is shown only while its car is far from the camera, where a car is a few pixels and
// the player looks for it; near, the car speaks for itself and a marker would hide the road and the HUD.
class ShowWhenFar : public engine::Component {
 public:
  float nearest = 35;  ///< metres from the camera within which the marker hides
  Weak<Object> shown;

 protected:
  void OnFrame() override {
    Object* arrow = shown.Get();
    if (!arrow || !engine().drawsFrames()) return;
    engine::Camera* camera = camera_.Get(engine());
    bool far = camera && engine::Distance(camera->object().Position(), object().Position()) > nearest;
    if (arrow->activeSelf() != far) arrow->SetActive(far);
  }

 private:
  DrawingCamera camera_;
};

}  // namespace

Object& BuildTarget(Engine& e, bool player) {
  Object& marker = e.CreateObject(player ? "BlueTarget" : "RedTarget");
  // The player's car is always in front of the camera: it needs no marker.
  if (player) return marker;
  Object& arrow = e.CreateObject("Arrow", &marker);
  MeshBuilder b;
  const Color c{1.0f, 0.2f, 0.12f, 1};
  // A flat chevron over the roof pointing down at the car, with a thin dark rim so that it reads against the sky.
  constexpr float kHeight = 2.4f, kSize = 0.55f;
  for (float side : {-1.f, 1.f}) {
    std::vector<Vec3> wing = {{0, kHeight, 0},
                              {side * kSize, kHeight + kSize, 0},
                              {side * kSize * 0.55f, kHeight + kSize, 0},
                              {0, kHeight + kSize * 0.45f, 0}};
    b.Polygon(wing, {0, 0, -1}, c);
    b.Polygon(wing, {0, 0, 1}, c);
  }
  auto& r = arrow.AddComponent<engine::MeshRenderer>();
  r.mesh = b.Finish();
  r.material.unlit = true;
  r.castShadows = false;
  arrow.SetActive(false);
  marker.AddComponent<ShowWhenFar>().shown = &arrow;
  return marker;
}

void RegisterCarTemplates(Engine& e) {
  for (const kalo::CarSpec& car : kalo::CarCatalog())
    e.resources().RegisterTemplate("Cars/" + std::to_string(car.id),
                                   [id = car.id](Engine& en) -> Object& { return BuildCar(en, id); });
  e.resources().RegisterTemplate("Misc/BlueTarget", [](Engine& en) -> Object& { return BuildTarget(en, true); });
  e.resources().RegisterTemplate("Misc/RedTarget", [](Engine& en) -> Object& { return BuildTarget(en, false); });
}

}  // namespace content
