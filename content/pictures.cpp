/*
 * Draws pictures in code instead of loading image files. RegisterPictures hands the resource store
 * one maker function per path; a maker builds a Canvas, paints shapes over one another from back
 * to front and returns ToPicture(). Shapes are given as signed distances, negative inside, so
 * max() intersects two shapes, min() joins them, and fabs(d) - w leaves an outline 2w thick.
 * Emblems and icons use fixed coordinates on a 128 x 128 canvas with y growing downwards, while
 * the road, ground and puff are computed texel by texel from hashed noise. The makers share
 * constants but no changing state, so they can run in any order and give the same picture each
 * time.
 */
#include "content/pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/canvas.h"
#include "content/track_files.h"
#include "content/track_geometry.h"

namespace content {

using engine::Color;
using engine::Vec2;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.08f, 0.09f, 0.12f, 1};

// Splits the hue circle into six sectors: i is the sector and f the position within it, and p, q
// and t are the low, falling and rising channel values. fmod drops whole turns, so a caller may
// pass a hue above 1: 1.25 gives the same colour as 0.25.
Color Hsv(float h, float s, float v) {
  h = std::fmod(h, 1.0f) * 6;
  int i = static_cast<int>(h);
  float f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i % 6) {
    case 0:
      return {v, t, p, 1};
    case 1:
      return {q, v, p, 1};
    case 2:
      return {p, v, t, 1};
    case 3:
      return {p, q, v, 1};
    case 4:
      return {t, p, v, 1};
    default:
      return {v, p, q, 1};
  }
}

// Returns points * 2 corners, alternating between the outer and inner radius. The - kPi / 2 puts
// the first tip straight up, since y grows downwards; a five-pointed star has ten corners 36
// degrees apart.
std::vector<Vec2> Star(float cx, float cy, float outer, float inner, int points, float turn = 0) {
  std::vector<Vec2> p;
  for (int i = 0; i < points * 2; ++i) {
    float a = turn + i * kPi / points - kPi / 2;
    float r = i % 2 ? inner : outer;
    p.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
  }
  return p;
}

// Takes the points by value and edits that copy, so the caller's list is untouched. Scaling is
// about the origin, before the offset is added.
std::vector<Vec2> Scaled(std::vector<Vec2> p, float s, float ox = 0, float oy = 0) {
  for (auto& v : p) v = {v.x * s + ox, v.y * s + oy};
  return p;
}

// ---- avatars: twenty emblems, each its own motif and colours ----

void Motif(Canvas& c, int id, Color ink, Color accent) {
  // Coordinates below assume the 128 x 128 canvas that MakeAvatar creates; on another size the
  // emblems would sit off centre.
  const float m = 64;  // centre
  switch (id) {
    case 0:  // star
      c.Polygon(Star(m, m + 3, 40, 17, 5), ink);
      break;
    case 1:  // lightning bolt
      c.Polygon(Scaled({{58, 14}, {30, 70}, {56, 70}, {44, 114}, {96, 50}, {68, 50}, {84, 14}}, 1), ink);
      break;
    case 2:  // crown
      c.Polygon({{26, 90}, {22, 40}, {44, 62}, {64, 30}, {84, 62}, {106, 40}, {102, 90}}, ink);
      c.RoundedRect(26, 94, 102, 104, 3, ink);
      // The balls sit 2 above the crown's three tips: the middle tip is at y = 30 and the outer
      // ones at 40, hence 28 and 38.
      for (float x : {22.f, 64.f, 106.f}) c.Circle(x, x == 64 ? 28 : 38, 6, accent);
      break;
    case 3:  // racing helmet
      // Intersects a disc with the half-plane above y = 92, which cuts the helmet flat at the
      // bottom.
      c.Shape([](float x, float y) { return std::max(CircleDistance(x, y, 64, 66, 40), y - 92); }, ink);
      c.RoundedRect(50, 56, 108, 78, 10, accent);
      c.RoundedRect(24, 90, 92, 100, 4, ink);
      break;
    case 4:  // steering wheel
      c.Ring(m, m, 38, 10, ink);
      c.Circle(m, m, 10, ink);
      c.Line(m, m, 30, 58, 9, ink);
      c.Line(m, m, 98, 58, 9, ink);
      c.Line(m, m, m, 100, 9, ink);
      break;
    case 5:  // chequered flag
      c.Line(30, 20, 30, 112, 6, ink);
      // Cells are 13 wide and start at (33, 22), so five columns and four rows end at (98, 74),
      // the same box the tint below covers. Changing the cell size means changing that box too.
      for (int r = 0; r < 4; ++r)
        for (int q = 0; q < 5; ++q)
          if ((r + q) % 2 == 0) c.RoundedRect(33 + q * 13.f, 22 + r * 13.f, 46 + q * 13.f, 35 + r * 13.f, 1, ink);
      // Lays a 35% accent tint over the whole flag, dark cells included, so the gaps between them
      // read as coloured cloth.
      c.Shape([](float x, float y) { return RoundedRectDistance(x, y, 33, 22, 98, 74, 1) + 0.0f; },
              [&](float, float) {
                return Color{accent.r, accent.g, accent.b, 0.35f};
              });
      break;
    case 6:  // flame
      c.Polygon({{64, 14}, {84, 44}, {94, 36}, {98, 72}, {88, 100}, {64, 112}, {40, 100}, {30, 72}, {36, 46}, {46, 56}},
                ink);
      c.Polygon({{64, 52}, {76, 74}, {74, 96}, {64, 104}, {54, 96}, {52, 76}}, accent);
      break;
    case 7:  // mountain
      c.Polygon({{14, 100}, {50, 36}, {66, 62}, {80, 44}, {114, 100}}, ink);
      c.Polygon({{50, 36}, {60, 54}, {52, 50}, {44, 56}, {42, 50}}, accent);
      break;
    case 8:  // sun
      // Twelve rays, 30 degrees apart, run from radius 30 to 46. They start outside the disc of
      // radius 24, which leaves a gap between disc and rays.
      for (int i = 0; i < 12; ++i) {
        float a = i * kPi / 6;
        c.Line(m + std::cos(a) * 30, m + std::sin(a) * 30, m + std::cos(a) * 46, m + std::sin(a) * 46, 6, ink);
      }
      c.Circle(m, m, 24, ink);
      break;
    case 9:  // crescent moon and star
      // Negating the second disc's distance turns it inside out, so max() keeps the part of the
      // first disc that lies outside the second: the crescent.
      c.Shape([](float x,
                 float y) { return std::max(CircleDistance(x, y, 58, 64, 38), -CircleDistance(x, y, 74, 54, 32)); },
              ink);
      c.Polygon(Star(92, 80, 12, 5, 5), ink);
      break;
    case 10:  // diamond
      c.Polygon({{64, 16}, {104, 56}, {64, 112}, {24, 56}}, ink);
      c.Polygon({{64, 16}, {78, 56}, {64, 112}, {50, 56}}, accent);
      break;
    case 11: {  // heart
      // Two discs form the lobes and this triangle the point; min() joins them into one shape. It
      // is built outside the lambda so that it is not rebuilt for each distance query.
      const std::vector<Vec2> tip{{27, 58}, {101, 58}, {64, 104}};
      c.Shape(
          [&tip](float x, float y) {
            float a = CircleDistance(x, y, 46, 50, 21), b = CircleDistance(x, y, 82, 50, 21);
            return std::min({a, b, PolygonDistance(x, y, tip)});
          },
          ink);
      break;
    }
    case 12:  // chevrons
      for (int i = 0; i < 3; ++i) {
        float y = 34 + i * 22.f;
        c.Polygon({{24, y + 10}, {64, y - 10}, {104, y + 10}, {104, y + 24}, {64, y + 4}, {24, y + 24}},
                  i == 1 ? accent : ink);
      }
      break;
    case 13: {  // shield with a stripe
      const std::vector<Vec2> shield{{28, 22}, {100, 22}, {100, 60}, {64, 110}, {28, 60}};
      c.Polygon(shield, ink);
      // Intersects the shield with a band 9 to either side of x = 64, so the stripe is 18 wide and
      // ends exactly on the shield's slanted outline.
      c.Shape([&shield](float x, float y) { return std::max(PolygonDistance(x, y, shield), std::fabs(x - 64) - 9); },
              accent);
      break;
    }
    case 14:  // wings
      // One wing is listed and the other is its mirror image, x becoming 128 - x. Mirroring also
      // reverses the order in which the corners run round the wing.
      for (float s : {-1.f, 1.f}) {
        std::vector<Vec2> w;
        for (Vec2 v : std::vector<Vec2>{{6, 40}, {50, 34}, {54, 74}, {20, 62}, {34, 56}, {12, 50}})
          w.push_back({s < 0 ? v.x : 128 - v.x, v.y});
        c.Polygon(w, ink);
      }
      c.Circle(m, 60, 14, accent);
      break;
    case 15:  // wheel with spokes
      c.Ring(m, m, 40, 12, ink);
      c.Ring(m, m, 22, 4, ink);
      for (int i = 0; i < 5; ++i) {
        float a = i * 2 * kPi / 5;
        c.Line(m, m, m + std::cos(a) * 34, m + std::sin(a) * 34, 7, ink);
      }
      c.Circle(m, m, 7, accent);
      break;
    case 16:  // waves
      for (int i = 0; i < 3; ++i) {
        std::vector<Vec2> p;
        // k * kPi / 6 reaches 4 pi at k = 24, so each line holds two full waves between x = 18 and
        // x = 110.
        for (int k = 0; k <= 24; ++k) p.push_back({18 + k * 92 / 24.f, 44 + i * 20.f + std::sin(k * kPi / 6) * 7});
        c.Polyline(p, 7, i == 1 ? accent : ink, false);
      }
      break;
    case 17:  // smiling face
      c.Circle(m, m, 40, ink);
      c.Circle(50, 54, 6, accent);
      c.Circle(78, 54, 6, accent);
      // The mouth is a ring of radius 24, 8 thick, of which 70 - y keeps the part below y = 70.
      c.Shape([](float x, float y) { return std::max(std::fabs(CircleDistance(x, y, 64, 62, 24)) - 4, 70 - y); },
              accent);
      break;
    case 18:  // arrow through a ring
      c.Ring(m, m, 34, 8, ink);
      c.Line(20, 100, 96, 32, 8, accent);
      c.Polygon({{108, 20}, {84, 28}, {100, 44}}, accent);
      break;
    // Takes id 19 and also any number without a case of its own. Raising kAvatarCount without
    // adding a case would therefore repeat the trophy.
    default:  // trophy
      c.Shape([](float x, float y) { return std::max(CircleDistance(x, y, 64, 40, 30), y - 62); }, ink);
      c.RoundedRect(32, 26, 96, 44, 4, ink);
      c.Ring(34, 46, 12, 5, ink);
      c.Ring(94, 46, 12, 5, ink);
      c.RoundedRect(58, 60, 70, 92, 2, ink);
      c.RoundedRect(42, 92, 86, 104, 3, ink);
      c.Polygon(Star(64, 42, 11, 5, 5), accent);
      break;
  }
}

// ---- interface pictures ----

Canvas Button(Color top, Color bottom, int w = 192, int h = 64) {
  // Layers go from back to front: a translucent shadow reaching down to h - 1, a body that stops
  // at h - 4 so the shadow shows beneath it, then a pale rim. The corner radius follows the
  // height: 64 gives 19.2.
  Canvas c(w, h);
  float r = h * 0.3f;
  c.RoundedRect(1, 3, w - 1.f, h - 1.f, r, {0, 0, 0, 0.35f});
  c.Shape(
      [=](float x, float y) { return RoundedRectDistance(x, y, 1, 1, w - 1.f, h - 4.f, r); },
      [=](float, float y) {
        // Blends from top to bottom colour by height. The body ends at h - 4, so t stays just
        // short of 1 and the bottom colour is approached but not quite reached.
        float t = y / h;
        return Color{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1};
      });
  // The outline's box is one pixel inside the body's and its radius one smaller, so the 2-pixel
  // rim follows the same corners without spilling over the edge.
  c.Shape([=](float x, float y) { return std::fabs(RoundedRectDistance(x, y, 2, 2, w - 2.f, h - 5.f, r - 1)) - 1; },
          Color{1, 1, 1, 0.55f});
  return c;
}

void Speaker(Canvas& c, Color ink) { c.Polygon({{18, 48}, {36, 48}, {60, 26}, {60, 102}, {36, 80}, {18, 80}}, ink); }

// Picks the drawing by comparing the whole path. A name that matches no branch gives back the
// blank canvas without an error, so a path added to InterfacePicturePaths needs a branch here or
// in MakeInterfacePicture.
Canvas Icon(const std::string& name) {
  Canvas c(128, 128);
  const float m = 64;
  if (name == "UI/Coin") {
    c.Circle(m, m, 58, {0.62f, 0.62f, 0.62f, 1});
    c.Circle(m, m - 3, 54, kWhite);
    c.Ring(m, m - 3, 42, 5, {0.75f, 0.75f, 0.75f, 1});
    c.Polygon(Star(m, m - 1, 24, 10, 5), {0.75f, 0.75f, 0.75f, 1});
  } else if (name == "UI/Lock") {
    // The ring must come before the body: the body covers it from y = 52 down, leaving the upper
    // half as the shackle.
    c.Ring(m, 50, 24, 10, {0.8f, 0.8f, 0.8f, 1});
    c.RoundedRect(28, 52, 100, 116, 10, kWhite);
    c.Circle(m, 78, 9, kInk);
    c.RoundedRect(60, 80, 68, 100, 3, kInk);
  } else if (name == "UI/SoundOn") {
    Speaker(c, kWhite);
    // Two arcs round (60, 64), at radii 26 and 44. The term 66 - x drops what lies left of x = 66,
    // so the waves stay clear of the speaker, which ends at x = 60.
    c.Shape([](float x, float y) { return std::max(std::fabs(CircleDistance(x, y, 60, 64, 26)) - 4, 66 - x); }, kWhite);
    c.Shape([](float x, float y) { return std::max(std::fabs(CircleDistance(x, y, 60, 64, 44)) - 4, 66 - x); }, kWhite);
  } else if (name == "UI/SoundOff") {
    Speaker(c, kWhite);
    c.Line(76, 44, 112, 84, 9, {0.95f, 0.25f, 0.2f, 1});
    c.Line(112, 44, 76, 84, 9, {0.95f, 0.25f, 0.2f, 1});
  } else if (name == "UI/Nitro") {
    c.Circle(m, m, 60, {0.35f, 0.35f, 0.35f, 1});
    c.Polygon({{64, 14}, {86, 46}, {94, 40}, {98, 76}, {86, 102}, {64, 114}, {42, 102}, {30, 76}, {36, 48}, {46, 58}},
              {0.85f, 0.85f, 0.85f, 1});
    c.Polygon({{64, 54}, {76, 76}, {74, 98}, {64, 106}, {54, 98}, {52, 78}}, kWhite);
  } else if (name == "UI/Camera") {
    c.RoundedRect(16, 40, 112, 104, 12, kWhite);
    c.RoundedRect(44, 28, 80, 44, 4, kWhite);
    c.Circle(m, 72, 22, kInk);
    c.Circle(m, 72, 14, kWhite);
  } else if (name == "UI/Reset") {
    // The second term works out to y - x, so the half of the ring above the falling diagonal
    // remains, and the arrowhead drawn next sits at its top end.
    c.Shape([](float x,
               float y) { return std::max(std::fabs(CircleDistance(x, y, 64, 66, 36)) - 7, -(x - 64) - (64 - y)); },
            kWhite);
    c.Polygon({{56, 14}, {84, 30}, {56, 46}}, kWhite);
  } else if (name == "UI/Pause") {
    c.RoundedRect(34, 24, 56, 104, 5, kWhite);
    c.RoundedRect(72, 24, 94, 104, 5, kWhite);
  } else if (name == "UI/Play") {
    c.Polygon({{40, 22}, {104, 64}, {40, 106}}, kWhite);
  } else if (name == "UI/Home") {
    c.Polygon({{64, 18}, {114, 62}, {14, 62}}, kWhite);
    c.RoundedRect(28, 58, 100, 110, 3, kWhite);
    c.RoundedRect(54, 78, 74, 110, 2, kInk);
  } else if (name == "UI/Restart") {
    c.Shape([](float x,
               float y) { return std::max(std::fabs(CircleDistance(x, y, 64, 64, 38)) - 8, std::min(x - 64, 40 - y)); },
            kWhite);
    c.Shape(
        [](float x, float y) {
          return std::max(std::fabs(CircleDistance(x, y, 64, 64, 38)) - 8, x < 64 && y < 64 ? 1.f : -1.f);
        },
        kWhite);
    c.Polygon({{60, 8}, {88, 26}, {60, 44}}, kWhite);
  } else if (name == "UI/Next") {
    c.Polygon({{24, 24}, {64, 64}, {24, 104}}, kWhite);
    c.Polygon({{64, 24}, {104, 64}, {64, 104}}, kWhite);
  } else if (name == "UI/Back") {
    c.Polygon({{20, 64}, {64, 22}, {64, 46}, {108, 46}, {108, 82}, {64, 82}, {64, 106}}, kWhite);
  } else if (name == "UI/Leaderboard") {
    c.RoundedRect(18, 60, 46, 110, 3, kWhite);
    c.RoundedRect(50, 30, 78, 110, 3, kWhite);
    c.RoundedRect(82, 76, 110, 110, 3, kWhite);
  } else if (name == "UI/Star") {
    c.Polygon(Star(m, m + 4, 56, 24, 5), kWhite);
  } else if (name == "UI/Rate") {
    const std::vector<Vec2> star = Star(m, m + 4, 54, 23, 5);  // made once, not for every texel
    c.Shape([&star](float x, float y) { return std::fabs(PolygonDistance(x, y, star)) - 4; }, kWhite);
  } else if (name == "UI/ArrowLeft" || name == "UI/ArrowRight") {
    bool left = name == "UI/ArrowLeft";
    // One set of corners serves both arrows: the right one mirrors x about the middle, so the tip
    // at 30 moves to 98.
    auto fx = [left](float x) { return left ? x : 128 - x; };
    c.Polygon({{fx(30), 64}, {fx(84), 16}, {fx(98), 30}, {fx(60), 64}, {fx(98), 98}, {fx(84), 112}}, kWhite);
  } else if (name == "UI/MoreGames") {
    // i % 2 is the column and i / 2 the row. Tiles 42 wide at a pitch of 50 leave gaps of 8 and
    // span 18 to 110, centred in the picture.
    for (int i = 0; i < 4; ++i)
      c.RoundedRect(18 + (i % 2) * 50.f, 18 + (i / 2) * 50.f, 60 + (i % 2) * 50.f, 60 + (i / 2) * 50.f, 8, kWhite);
  } else if (name == "UI/Shop") {
    c.RoundedRect(22, 44, 106, 114, 10, kWhite);
    c.Shape([](float x, float y) { return std::max(std::fabs(CircleDistance(x, y, 64, 44, 22)) - 5, y - 44); }, kWhite);
  } else if (name == "UI/Video") {
    c.RoundedRect(10, 28, 118, 100, 14, kWhite);
    c.Polygon({{50, 44}, {86, 64}, {50, 84}}, kInk);
  } else if (name == "UI/Highlight") {
    c.Shape([](float x, float y) { return std::fabs(RoundedRectDistance(x, y, 6, 6, 122, 122, 20)) - 4; }, kWhite);
    c.Shape([](float x, float y) { return std::fabs(RoundedRectDistance(x, y, 6, 6, 122, 122, 20)) - 9; },
            Color{1, 1, 1, 0.3f});
  } else if (name == "UI/Cart") {
    c.Polyline({{10, 24}, {28, 24}, {40, 84}, {102, 84}, {114, 38}, {34, 38}}, 9, kWhite, false);
    c.Circle(48, 104, 9, kWhite);
    c.Circle(94, 104, 9, kWhite);
  } else if (name == "UI/Gas") {
    c.RoundedRect(30, 10, 98, 118, 14, {1, 1, 1, 0.5f});
    for (int i = 0; i < 5; ++i) c.RoundedRect(40, 22 + i * 19.f, 88, 32 + i * 19.f, 4, {1, 1, 1, 0.6f});
  } else if (name == "UI/Brake") {
    c.RoundedRect(18, 40, 110, 100, 14, {1, 1, 1, 0.5f});
    for (int i = 0; i < 3; ++i) c.RoundedRect(28, 50 + i * 15.f, 100, 58 + i * 15.f, 3, {1, 1, 1, 0.6f});
  } else if (name == "UI/LightOff" || name == "UI/LightRed" || name == "UI/LightGreen") {
    Color on = name == "UI/LightRed"     ? Color{1, 0.15f, 0.1f, 1}
               : name == "UI/LightGreen" ? Color{0.2f, 1, 0.3f, 1}
                                         : Color{0.25f, 0.05f, 0.05f, 1};
    c.Circle(m, m, 60, kInk);
    c.Circle(m, m, 48, on);
    // The glint is left out for the unlit lamp, so it differs from the red one in more than its
    // shade.
    if (name != "UI/LightOff") c.Circle(48, 46, 14, {1, 1, 1, 0.45f});
  } else if (name == "UI/Check") {
    c.Polyline({{24, 66}, {52, 94}, {106, 34}}, 14, kWhite, false);
  } else if (name == "UI/Settings") {
    // A gear: eight teeth round a ring.
    for (int i = 0; i < 8; ++i) {
      float a = i * 3.14159265f / 4;
      // The teeth start at radius 30, inside the disc of 38 painted next, so they join it without
      // a gap; the dark centre goes on last.
      c.Line(m + std::cos(a) * 30, m + std::sin(a) * 30, m + std::cos(a) * 52, m + std::sin(a) * 52, 16, kWhite);
    }
    c.Circle(m, m, 38, kWhite);
    c.Circle(m, m, 16, kInk);
  } else if (name == "UI/Close") {
    c.Line(28, 28, 100, 100, 14, kWhite);
    c.Line(100, 28, 28, 100, 14, kWhite);
  }
  return c;
}

// Wraps a track's outline into a square picture, north up.
Canvas TrackMap(const TrackData& t, int size) {
  // Turns the track into samples, fits their bounding box into the square, then draws border,
  // road, start line and arrow in that order so that each covers the one before. The fit divides
  // by the larger extent, so the track must not shrink to a single point.
  TrackPath path = SampleTrack(t, 4.0f);
  Color bg = t.ground;
  Canvas c(size, size, {bg.r * 0.75f, bg.g * 0.75f, bg.b * 0.75f, 1});
  float loX = 1e9f, hiX = -1e9f, loZ = 1e9f, hiZ = -1e9f;
  for (auto& s : path.samples) {
    loX = std::min(loX, s.position.x);
    hiX = std::max(hiX, s.position.x);
    loZ = std::min(loZ, s.position.z);
    hiZ = std::max(hiZ, s.position.z);
  }
  const float margin = size * 0.1f;
  // One scale serves both axes, so the track keeps its proportions. At size 256 the margin is
  // 25.6, leaving 204.8; a track 400 by 200 gets scale 0.512, ox = 25.6 and oy = 76.8, which
  // centres its shorter side.
  float scale = (size - 2 * margin) / std::max(hiX - loX, hiZ - loZ);
  float ox = (size - (hiX - loX) * scale) / 2, oy = (size - (hiZ - loZ) * scale) / 2;
  // Seen from above with +z up the picture; +x lies to the right as the driver's right-hand side does.
  auto map = [&](engine::Vec3 p) { return Vec2{ox + (p.x - loX) * scale, size - (oy + (p.z - loZ) * scale)}; };
  std::vector<Vec2> outline;
  for (auto& s : path.samples) outline.push_back(map(s.position));
  float road = std::max(3.0f, size / 32.0f);
  // The dark stroke is 4 wider than the road and painted first, so 2 pixels of it stay visible on
  // each side. The final true closes the loop from the last sample back to the first.
  c.Polyline(outline, road + 4, kInk, true);
  c.Polyline(outline, road, {0.95f, 0.95f, 0.92f, 1}, true);
  TrackSample start = SampleAt(path, path.startDistance);
  // The line reaches 14 track units past each edge of the road. That is added before mapping, so
  // the overhang shrinks along with a larger track.
  Vec2 a = map(start.position - start.right * (start.width * 0.5f + 14));
  Vec2 b = map(start.position + start.right * (start.width * 0.5f + 14));
  c.Line(a.x, a.y, b.x, b.y, road * 0.8f, {0.9f, 0.15f, 0.1f, 1});
  // The direction of travel, a little after the line.
  TrackSample ahead = SampleAt(path, path.startDistance + 60);
  Vec2 tip = map(ahead.position + ahead.forward * 12), left = map(ahead.position - ahead.right * 9),
       right = map(ahead.position + ahead.right * 9);
  c.Polygon({tip, left, right}, {0.9f, 0.15f, 0.1f, 1});
  return c;
}

}  // namespace

// Hue uses the raw id while the motif uses id % kAvatarCount, so id 20 would show motif 0 again in
// another colour. Odd ids get a white emblem and even ones a dark one.
engine::Picture MakeAvatar(int id) {
  Canvas c(128, 128);
  // Steps of 0.137 keep neighbouring ids well apart in hue: id 7 gives 0.979, and id 8 comes to
  // 1.116 and wraps to 0.116. The accent lies half a turn away, on the opposite side of the
  // circle.
  float hue = std::fmod(id * 0.137f + 0.02f, 1.0f);
  Color back = Hsv(hue, 0.65f, 0.85f), dark = Hsv(hue, 0.8f, 0.35f), accent = Hsv(hue + 0.5f, 0.7f, 1.0f);
  c.Circle(64, 64, 63, dark);
  c.Shape([](float x, float y) { return CircleDistance(x, y, 64, 64, 57); },
          [&](float, float y) {
            // Shades from lighter at the top to darker at the bottom, passing the plain colour at
            // y = 30. The brightest channel of back is 0.85, so even the factor 1.1 keeps it below
            // 1.
            return Color{back.r * (1.1f - y / 300), back.g * (1.1f - y / 300), back.b * (1.1f - y / 300), 1};
          });
  c.Ring(64, 64, 57, 3, {1, 1, 1, 0.7f});
  Motif(c, id % kAvatarCount, id % 2 ? kWhite : kInk, accent);
  return c.ToPicture();
}

engine::Picture MakeTrackThumbnail(const TrackData& track) { return TrackMap(track, 256).ToPicture(); }

std::vector<std::string> InterfacePicturePaths() {
  return {"UI/Button",  "UI/ButtonRound", "UI/Window",     "UI/BarBack",     "UI/BarFill", "UI/White",
          "UI/Coin",    "UI/Lock",        "UI/SoundOn",    "UI/SoundOff",    "UI/Nitro",   "UI/Camera",
          "UI/Reset",   "UI/Pause",       "UI/Play",       "UI/Home",        "UI/Restart", "UI/Next",
          "UI/Back",    "UI/ArrowLeft",   "UI/ArrowRight", "UI/Leaderboard", "UI/Rate",    "UI/MoreGames",
          "UI/Shop",    "UI/Video",       "UI/Highlight",  "UI/Star",        "UI/Cart",    "UI/Gas",
          "UI/Brake",   "UI/LightOff",    "UI/LightRed",   "UI/LightGreen",  "UI/Check",   "UI/Close",
          "UI/Settings"};
}

// Handles the pictures that need their own canvas size or shading first and leaves the remaining
// paths to Icon, whose canvas is always 128 x 128.
engine::Picture MakeInterfacePicture(const std::string& path) {
  if (path == "UI/Button") return Button({1, 1, 1, 1}, {0.72f, 0.72f, 0.75f, 1}).ToPicture();
  if (path == "UI/ButtonRound") {
    Canvas c(128, 128);
    c.Circle(64, 67, 60, {0, 0, 0, 0.35f});
    c.Shape([](float x, float y) { return CircleDistance(x, y, 64, 62, 60); },
            [](float, float y) {
              float v = 1.0f - 0.28f * (y / 128);
              return Color{v, v, v, 1};
            });
    c.Ring(64, 62, 59, 3, {0.65f, 0.65f, 0.68f, 1});
    return c.ToPicture();
  }
  if (path == "UI/Window") {
    Canvas c(256, 256);
    c.RoundedRect(0, 0, 256, 256, 28, kWhite);
    c.Shape([](float x, float y) { return std::fabs(RoundedRectDistance(x, y, 4, 4, 252, 252, 24)) - 2; },
            Color{0.7f, 0.7f, 0.75f, 1});
    return c.ToPicture();
  }
  if (path == "UI/BarBack") {
    Canvas c(256, 32);
    c.RoundedRect(0, 0, 256, 32, 16, kWhite);
    c.Shape([](float x, float y) { return std::fabs(RoundedRectDistance(x, y, 1, 1, 255, 31, 15)) - 1; },
            Color{0.6f, 0.6f, 0.6f, 1});
    return c.ToPicture();
  }
  if (path == "UI/BarFill") {
    Canvas c(256, 32);
    // The fill is inset by 3 on a canvas the same size as UI/BarBack, so with the two drawn over
    // each other the back's border stays visible around it.
    c.Shape([](float x, float y) { return RoundedRectDistance(x, y, 3, 3, 253, 29, 13); },
            [](float, float y) {
              float s = 1.0f - 0.35f * (y / 32);
              return Color{s, s, s, 1};
            });
    return c.ToPicture();
  }
  if (path == "UI/White") return Canvas(8, 8, {1, 1, 1, 1}).ToPicture();
  return Icon(path).ToPicture();
}

namespace {

// Unsigned arithmetic wraps by definition, so overflow here is intended and gives the same result
// on each platform. The shifts fold high bits into the low ones, which matters because callers
// test or keep the low bits.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps 24 bits because a float holds those exactly; the result is at least 0 and stays below 1,
// with no rounding up to 1.
float Unit(uint32_t h) { return (h & 0xFFFFFF) / static_cast<float>(0x1000000); }

// Smooth value noise in 0..1 on a lattice of `cell` pixels, repeating every `periodY` cells down the picture
// and, where periodX is given, every `periodX` cells across it too.
float Noise(float x, float y, float cell, int periodY, uint32_t seed, int periodX = 0) {
  // Finds the lattice cell, then blends the hashed values at its four corners, first across and
  // then down.
  float fx = x / cell, fy = y / cell;
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  // Smoothstep weights have zero slope at 0 and 1, so the blend passes from cell to cell without
  // visible creases along the lattice.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](int cx, int cy) {
    // Adding the period before the second modulo makes negative cells wrap too: with a period of
    // 8, cell -1 becomes 7 and cell 8 becomes 0. The last row thus blends into the first. periodY
    // must be above zero, while periodX = 0 leaves x unwrapped.
    int wy = ((cy % periodY) + periodY) % periodY;
    int wx = periodX > 0 ? ((cx % periodX) + periodX) % periodX : cx;
    return Unit(Hash(static_cast<uint32_t>(wx), static_cast<uint32_t>(wy), seed));
  };
  float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return a + (b - a) * ty;
}

}  // namespace

engine::Picture MakeRoadPicture() {
  constexpr int W = kRoadPictureWidth, H = kRoadPictureHeight;
  Canvas c(W, H, {1, 1, 1, 1});
  // Grain that repeats down the picture: every lattice's cell count divides the height.
  auto grain = [](float x, float y, uint32_t seed) {
    float coarse = Noise(x, y, 32, H / 32, seed) - 0.5f;
    float mid = Noise(x, y, 8, H / 8, seed + 1) - 0.5f;
    float fine = Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y) % H, seed + 2)) - 0.5f;
    // Each part is centred on zero, so grain varies the brightness around a band's level without
    // moving its mean much. The weights limit the sum to about 0.55 either way.
    return coarse * 0.2f + mid * 0.35f + fine * 0.55f;
  };
  // Band limits here must agree with the RoadBand constants, whose u ranges lie slightly inside.
  // They come out at 384, 416 and 464 texels; the line's own range is 388 to 412, so 4 texels on
  // each side keep filtering from picking up a neighbouring band.
  const float asphaltX1 = kRoadAsphalt.u1 * W + 2;
  // A hugely negative distance counts as deep inside everywhere, so the colour function paints the
  // whole canvas.
  auto all = [](float, float) { return -1e9f; };
  c.Shape(all, [&](float x, float y) -> Color {
    float v;
    if (x < asphaltX1) {
      // Asphalt: dark grain with light stones and dark pits here and there.
      v = kRoadAsphaltLevel * (1 + 0.9f * grain(x, y, 11));
      uint32_t speck = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 17);
      // Around one texel in 64 becomes a light stone and another one in 64 a dark pit. Being this
      // rare, they leave the asphalt's mean close to kRoadAsphaltLevel.
      if ((speck & 63) == 0) v += 0.12f;
      if ((speck & 63) == 1) v -= 0.08f;
    } else if (x < kRoadKerb.u0 * W - 4) {
      v = kRoadBandLevel * (1 + 0.08f * grain(x, y, 31));  // painted line
    } else if (x < kRoadShoulder.u0 * W - 4) {
      // Kerb: ribs across it every half metre, a whole number of them down the picture.
      float rib = std::cos(2 * kPi * y / (H / (2 * kRoadTileMetres)));
      v = kRoadBandLevel * (1 + 0.1f * rib + 0.1f * grain(x, y, 41));
    } else {
      v = kRoadBandLevel * (1 + 0.4f * grain(x, y, 51));  // gravel and grass
    }
    v = std::clamp(v, 0.0f, 1.0f);
    return {v, v, v, 1};
  });
  engine::Picture pic = c.ToPicture();
  return pic;
}

engine::Picture MakeGroundPicture() {
  constexpr int N = kGroundPictureSize;
  Canvas c(N, N, {1, 1, 1, 1});
  // Value noise whose lattice wraps both ways, so that the picture tiles without a seam.
  auto wrapped = [](float x, float y, int cells, uint32_t seed) {
    // The cell size follows from the count: 4 cells are 64 texels wide, 128 cells only 2. The same
    // count is passed as both periods, which closes the lattice across and down.
    return Noise(x, y, static_cast<float>(N) / cells, cells, seed, cells);
  };
  c.Shape([](float, float) { return -1e9f; },
          [&](float x, float y) -> Color {
            // Patches a few metres across, clumps, then single blades and grains; darker tufts here and there.
            float patches = wrapped(x, y, 4, 71) - 0.5f;
            float clumps = wrapped(x, y, 16, 72) - 0.5f;
            // Multiplying x by 4 squeezes the noise into upright strokes. It still tiles because
            // the factor is whole: 256 texels then span 512 cells, exactly four periods of 128.
            float blades = wrapped(x * 4, y, 128, 73) - 0.5f;
            float fine = Unit(Hash(static_cast<uint32_t>(x) % N, static_cast<uint32_t>(y) % N, 74)) - 0.5f;
            float v = kGroundLevel * (1 + 0.28f * patches + 0.22f * clumps + 0.2f * blades + 0.16f * fine);
            // Dividing by 3 before hashing gives neighbouring texels the same value, so a tuft is
            // a block about 3 x 3. Roughly one block in 32 is darkened by a fifth.
            if ((Hash(static_cast<uint32_t>(x) / 3 % N, static_cast<uint32_t>(y) / 3 % N, 75) & 31) == 0) v *= 0.8f;
            // The noise terms can add up to 0.43, which would lift 0.8 to about 1.14, so the upper
            // clamp does take effect.
            v = std::clamp(v, 0.0f, 1.0f);
            return {v, v, v, 1};
          });
  return c.ToPicture();
}

engine::Picture MakePuffPicture() {
  constexpr int N = 64;
  Canvas c(N, N);
  // Denser in the middle, ragged at the rim.
  c.Shape([](float, float) { return -1e9f; },
          [](float x, float y) -> Color {
            float dx = (x - N / 2.0f) / (N / 2.0f), dy = (y - N / 2.0f) / (N / 2.0f);
            // Noise stretches or shrinks the radius by up to 17.5%, which makes the rim uneven;
            // near the centre r is small, so the middle hardly changes.
            float r = std::sqrt(dx * dx + dy * dy) * (1 + 0.35f * (Noise(x, y, 8, N / 8, 61) - 0.5f));
            float a = std::clamp(1 - r, 0.0f, 1.0f);
            // The colour stays white throughout and alpha alone shapes the puff. The smoothstep
            // fades it softly: halfway out alpha is 0.5, and at r = 0.8 about 0.1.
            return {1, 1, 1, a * a * (3 - 2 * a)};
          });
  return c.ToPicture();
}

// Stores makers rather than finished pictures, so no drawing is done in this function. The lambdas
// capture by value what they need, since the loop variables are gone by the time a maker runs.
void RegisterPictures(engine::Resources& resources) {
  resources.RegisterPicture("Track/Road", [] { return MakeRoadPicture(); });
  resources.RegisterPicture("Effects/Puff", [] { return MakePuffPicture(); });
  resources.RegisterPicture("Track/Ground", [] { return MakeGroundPicture(); });
  for (int id = 0; id < kAvatarCount; ++id)
    resources.RegisterPicture("Avatars/" + std::to_string(id), [id] { return MakeAvatar(id); });
  // Track files are looked up from 0 until one is not found, so their numbers must be consecutive;
  // a gap would leave later tracks without a thumbnail.
  for (int n = 0;; ++n) {
    const EmbeddedTrackFile* file = FindTrackFile(n);
    if (!file) break;
    // Captures just the pointer, so the embedded file must outlive the registered maker. Parsing
    // waits until the picture is made.
    resources.RegisterPicture("TrackThumbnails/" + std::to_string(n), [file] {
      TrackParseResult r = ParseTrack(file->name, file->text);
      // A track that cannot be read still gets a picture: a plain grey square.
      return r.ok() ? MakeTrackThumbnail(*r.track) : Canvas(256, 256, {0.3f, 0.3f, 0.3f, 1}).ToPicture();
    });
  }
  for (const std::string& path : InterfacePicturePaths())
    resources.RegisterPicture(path, [path] { return MakeInterfacePicture(path); });
}

// Coordinates are fractions of the drawing area, passed through at(), and stroke widths are scaled
// by n * k, so the same drawing fits different sizes and both kinds of icon.
engine::Picture MakeAppIcon(int size, bool maskable) {
  using engine::Color;
  const float n = static_cast<float>(size);
  Canvas c(size, size);
  const Color night{0.06f, 0.09f, 0.13f, 1}, asphalt{0.22f, 0.25f, 0.30f, 1}, kerb{1.0f, 0.77f, 0.0f, 1};
  if (maskable)
    c.RoundedRect(0, 0, n, n, 0, night);
  else
    c.RoundedRect(n * 0.02f, n * 0.02f, n * 0.98f, n * 0.98f, n * 0.2f, night);
  // The drawing sits in the middle 80% of a maskable icon, which a phone may cut to a circle.
  const float k = maskable ? 0.8f : 1.0f, o = n * (1 - k) / 2;
  auto at = [&](float x, float y) { return engine::Vec2{o + x * n * k, o + y * n * k}; };
  // A bend of road sweeping up from the lower left, with a kerb on its outside.
  std::vector<engine::Vec2> road;
  for (int i = 0; i <= 24; ++i) {
    float t = static_cast<float>(i) / 24;
    // x advances evenly while y rises with the square of t, so the road starts level at the lower
    // left and steepens towards the upper right.
    road.push_back(at(0.2f + 0.62f * t, 0.84f - 0.6f * t * t));
  }
  // The wider kerb stroke goes under the asphalt; half the difference in width, 0.0175 of the
  // drawing, shows along each side.
  c.Polyline(road, n * k * 0.17f, kerb, false);
  c.Polyline(road, n * k * 0.135f, asphalt, false);
  // A low car seen from the side, nose to the right.
  const Color body{0.13f, 0.72f, 0.86f, 1}, glass{0.05f, 0.08f, 0.12f, 1}, wheel{0.03f, 0.03f, 0.04f, 1};
  c.Polygon({at(0.16f, 0.62f), at(0.2f, 0.52f), at(0.36f, 0.5f), at(0.46f, 0.38f), at(0.66f, 0.38f), at(0.78f, 0.5f),
             at(0.88f, 0.53f), at(0.88f, 0.63f)},
            body);
  c.Polygon({at(0.42f, 0.5f), at(0.49f, 0.42f), at(0.6f, 0.42f), at(0.6f, 0.5f)}, glass);
  c.Polygon({at(0.63f, 0.5f), at(0.63f, 0.42f), at(0.66f, 0.42f), at(0.73f, 0.5f)}, glass);
  for (float x : {0.3f, 0.74f}) {
    engine::Vec2 w = at(x, 0.63f);
    c.Circle(w.x, w.y, n * k * 0.075f, wheel);
    c.Circle(w.x, w.y, n * k * 0.032f, Color{0.8f, 0.82f, 0.85f, 1});
  }
  // Two short strokes behind the tail suggest speed. They end at 0.14 and 0.13, just short of the
  // body, which begins at 0.16.
  c.Line(at(0.06f, 0.52f).x, at(0.06f, 0.52f).y, at(0.14f, 0.52f).x, at(0.14f, 0.52f).y, n * k * 0.025f, kerb);
  c.Line(at(0.03f, 0.58f).x, at(0.03f, 0.58f).y, at(0.13f, 0.58f).x, at(0.13f, 0.58f).y, n * k * 0.025f, kerb);
  return c.ToPicture();
}

}  // namespace content
