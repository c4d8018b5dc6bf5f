#include "content/track_scene.h"

#include <algorithm>
#include <cmath>

#include "content/mesh_builder.h"
#include "content/pictures.h"
#include "content/race_hookup.h"
#include "content/scenery.h"
#include "content/sun_bake.h"
#include "content/track_files.h"
#include "data/object_names.h"
#include "data/player_settings.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace content {

using engine::Engine;
using engine::Object;

namespace {

constexpr float kWaypointDepth = 4;    // metres along the road
constexpr float kWaypointHeight = 7;   // metres
constexpr float kGroundDrop = 0.3f;    // the ground lies this far below the lowest road
constexpr float kSlotLift = 0.5f;      // slots stand above the road; cars settle onto it
constexpr float kBarrierExtra = 2.5f;  // metres the barrier's collision reaches above the visible wall
constexpr float kWallFriction = 0.2f;  // cars slide along walls rather than catching on them
// Metres: the track is drawn in square cells of this size, so that the renderer draws only those in view
// and samples the cars' shadows only in the cells around them. The ground's few big tiles take larger cells.
constexpr float kCellSize = 120;
constexpr float kGroundCellSize = 320;

struct Palette {
  Color asphalt, line, kerbA, kerbB, shoulder, wall, wallTop;
};

Palette PaletteFor(TrackTheme theme, Color ground) {
  Palette p{{0.22f, 0.22f, 0.24f, 1}, {0.92f, 0.92f, 0.9f, 1}, {0.85f, 0.12f, 0.1f, 1}, {0.95f, 0.95f, 0.95f, 1},
            Shade(ground, 0.9f),      {0.72f, 0.72f, 0.7f, 1}, {0.85f, 0.2f, 0.15f, 1}};
  switch (theme) {
    case TrackTheme::Night:
      p.asphalt = {0.13f, 0.13f, 0.16f, 1};
      p.wall = {0.3f, 0.3f, 0.36f, 1};
      p.wallTop = {0.95f, 0.75f, 0.1f, 1};
      break;
    case TrackTheme::Desert:
    case TrackTheme::Canyon:
      p.asphalt = {0.3f, 0.27f, 0.25f, 1};
      p.wall = {0.78f, 0.66f, 0.52f, 1};
      p.wallTop = {0.9f, 0.85f, 0.8f, 1};
      break;
    case TrackTheme::Snow:
      p.asphalt = {0.25f, 0.26f, 0.3f, 1};
      p.kerbA = {0.15f, 0.3f, 0.75f, 1};
      p.wall = {0.85f, 0.88f, 0.92f, 1};
      p.wallTop = {0.2f, 0.35f, 0.8f, 1};
      break;
    case TrackTheme::Forest:
      p.wall = {0.45f, 0.33f, 0.22f, 1};
      p.wallTop = {0.6f, 0.45f, 0.3f, 1};
      break;
    case TrackTheme::Coast:
      p.kerbA = {0.1f, 0.45f, 0.8f, 1};
      p.wall = {0.92f, 0.92f, 0.9f, 1};
      p.wallTop = {0.1f, 0.45f, 0.8f, 1};
      break;
    case TrackTheme::Stadium:
      p.kerbA = {0.1f, 0.3f, 0.85f, 1};
      p.wall = {0.9f, 0.9f, 0.92f, 1};
      p.wallTop = {0.1f, 0.3f, 0.85f, 1};
      break;
    case TrackTheme::City:
      break;
  }
  return p;
}

Object& AddMesh(Engine& e, Object& parent, const std::string& name, std::shared_ptr<const engine::Mesh> mesh,
                engine::Material material = {}) {
  Object& o = e.CreateObject(name, &parent);
  auto& r = o.AddComponent<engine::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material = material;
  r.isStatic = true;  // the track never moves
  return o;
}

// What a collider reads of a mesh: its points and triangles. The colours and normals stay with what is drawn.
std::shared_ptr<const engine::Mesh> CollisionCopy(const engine::Mesh& mesh) {
  auto copy = std::make_shared<engine::Mesh>();
  copy->positions = mesh.positions;
  copy->indices = mesh.indices;
  copy->ComputeBounds();
  return copy;
}

// One object of the name whose children ("Road 0", "Road 1"...) draw the mesh cell by cell. The cells are
// only drawn, so they keep just their packed vertices, half the size of the lists they are built from.
Object& AddCells(Engine& e, Object& parent, const char* name, const engine::Mesh& mesh, float cellSize,
                 engine::Material material = {}) {
  Object& o = e.CreateObject(name, &parent);
  int i = 0;
  for (auto& cell : SplitIntoCells(mesh, cellSize)) {
    AddMesh(e, o, name + (" " + std::to_string(i++)), engine::DrawOnly(*cell), material);
    cell.reset();
  }
  return o;
}

// Paint and kerbs under the road's picture, which darkens them by its bands' brightness.
Color PaintColour(Color c) { return Shade(c, 1 / kRoadBandLevel); }

// Metres of road per repeat of its picture: a whole number of repeats round the loop.
float RoadTileLength(const TrackPath& path) {
  if (path.length <= 0) return kRoadTileMetres;
  return path.length / std::max(1.0f, std::round(path.length / kRoadTileMetres));
}

// The centre line's dashes, 3 m at the start of every repeat of the road's picture, a hair above the
// asphalt. Only drawn: cars drive on the road beneath.
void BuildCentreDashes(const TrackPath& path, const Palette& pal, MeshBuilder& road) {
  constexpr float kDashLength = 3, kDashWidth = 0.25f, kLift = 0.015f;
  constexpr int kPieces = 3;  // follows bends
  const float tile = RoadTileLength(path);
  const int tiles = static_cast<int>(std::lround(path.length / tile));
  const Color paint = PaintColour(pal.line);
  const float u0 = kRoadLine.u0, u1 = kRoadLine.u1;
  for (int t = 0; t < tiles; ++t)
    for (int p = 0; p < kPieces; ++p) {
      float d0 = t * tile + kDashLength * p / kPieces, d1 = t * tile + kDashLength * (p + 1) / kPieces;
      TrackSample a = SampleAt(path, d0), b = SampleAt(path, d1);
      auto at = [&](const TrackSample& s, float lateral) { return s.position + s.right * lateral + s.up * kLift; };
      float va = d0 / tile, vb = d1 / tile;
      const engine::Vec2 uv[4] = {{u1, va}, {u0, va}, {u0, vb}, {u1, vb}};
      road.Quad(at(a, kDashWidth / 2), at(a, -kDashWidth / 2), at(b, -kDashWidth / 2), at(b, kDashWidth / 2), paint,
                uv);
    }
}

// Road, kerbs and shoulders as one drivable surface; walls and their outer faces down to the ground.
void BuildRoad(const TrackPath& path, const Palette& pal, float wallHeight, float groundY, MeshBuilder& road,
               MeshBuilder& walls, MeshBuilder& barrier) {
  const int n = static_cast<int>(path.samples.size());
  constexpr float kLine = 0.3f;
  const float vPerMetre = 1 / RoadTileLength(path);
  // Shapes without their own coordinates (the start line) take the plain painted band.
  road.plainUv = {(kRoadLine.u0 + kRoadLine.u1) / 2, 0.5f};
  for (int k = 0; k < n; ++k) {
    const TrackSample& a = path.samples[k];
    const TrackSample& b = path.samples[(k + 1) % n];
    auto at = [](const TrackSample& s, float lateral) { return s.position + s.right * lateral; };
    float ha = a.width / 2, hb = b.width / 2;
    // Lateral stations from the left wall to the right wall.
    const float sa[8] = {-ha - kEdgeToWall, -ha - kKerbWidth, -ha, -ha + kLine, ha - kLine, ha,
                         ha + kKerbWidth,   ha + kEdgeToWall};
    const float sb[8] = {-hb - kEdgeToWall, -hb - kKerbWidth, -hb, -hb + kLine, hb - kLine, hb,
                         hb + kKerbWidth,   hb + kEdgeToWall};
    bool stripe = (k / 2) % 2 == 0;
    float tint = 0.96f + 0.04f * ((k * 7919) % 5) / 4.0f;
    // The picture darkens what it covers by its bands' own brightness: the vertex colours make up for it.
    const Color kerb = PaintColour(stripe ? pal.kerbA : pal.kerbB);
    const Color colours[7] = {
        PaintColour(pal.shoulder), kerb, PaintColour(pal.line),    Shade(pal.asphalt, tint / kRoadAsphaltLevel),
        PaintColour(pal.line),     kerb, PaintColour(pal.shoulder)};
    const RoadBand bands[7] = {kRoadShoulder, kRoadKerb, kRoadLine, kRoadAsphalt, kRoadLine, kRoadKerb, kRoadShoulder};
    // Along the road the picture repeats a whole number of times round the loop, so it meets itself at the seam.
    const float va = a.distance * vPerMetre, vb = va + engine::Distance(a.position, b.position) * vPerMetre;
    for (int s = 0; s < 7; ++s) {
      const engine::Vec2 uv[4] = {{bands[s].u1, va}, {bands[s].u0, va}, {bands[s].u0, vb}, {bands[s].u1, vb}};
      road.Quad(at(a, sa[s + 1]), at(a, sa[s]), at(b, sb[s]), at(b, sb[s + 1]), colours[s], uv);
    }
    // Walls: inner face, top, outer face reaching down to the ground. Right and left mirror each other.
    for (int side = 0; side < 2; ++side) {
      float sign = side == 0 ? -1.f : 1.f;
      Vec3 a0 = at(a, sa[side == 0 ? 0 : 7]), b0 = at(b, sb[side == 0 ? 0 : 7]);
      Vec3 ra = engine::Normalize(Vec3{a.right.x, 0, a.right.z}) * sign;
      Vec3 rb = engine::Normalize(Vec3{b.right.x, 0, b.right.z}) * sign;
      Vec3 up{0, wallHeight, 0};
      Vec3 a1 = a0 + ra * kWallThickness, b1 = b0 + rb * kWallThickness;
      Vec3 aDown = a0 - Vec3{0, 0.4f, 0}, bDown = b0 - Vec3{0, 0.4f, 0};
      Vec3 ag{a1.x, groundY, a1.z}, bg{b1.x, groundY, b1.z};
      Vec3 mid = (a.position + b.position) * 0.5f;
      walls.QuadFacingAway(aDown, bDown, b0 + up, a0 + up, (a0 + b0) * 0.5f + ra * 10.f, pal.wall);
      walls.QuadFacingAway(a0 + up, b0 + up, b1 + up, a1 + up, mid - Vec3{0, 50, 0},
                           (k / 3) % 2 ? pal.wallTop : pal.wall);
      walls.QuadFacingAway(a1 + up, b1 + up, bg, ag, mid, Shade(pal.wall, 0.85f));
      // What cars hit: the inner face, reaching well above the wall, so a fast car that climbs the wall
      // slides along it instead of going over and off the road.
      Vec3 high{0, wallHeight + kBarrierExtra, 0};
      barrier.QuadFacingAway(aDown, bDown, b0 + high, a0 + high, (a0 + b0) * 0.5f + ra * 10.f, pal.wall);
    }
  }
}

// A chequered line across the road at the start, slightly above the asphalt.
void BuildStartLine(const TrackPath& path, MeshBuilder& road) {
  constexpr int kChecks = 10, kRows = 2;
  constexpr float kDepth = 1.0f;
  TrackSample s = SampleAt(path, path.startDistance);
  float w = s.width;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kChecks; ++c) {
      Color col = (r + c) % 2 ? Color{0.05f, 0.05f, 0.05f, 1} : Color{0.95f, 0.95f, 0.95f, 1};
      float x0 = -w / 2 + w * c / kChecks, x1 = -w / 2 + w * (c + 1) / kChecks;
      float z0 = (r - 1) * kDepth, z1 = r * kDepth;
      auto p = [&](float x, float z) { return s.position + s.right * x + s.forward * z + s.up * 0.02f; };
      road.Quad(p(x1, z0), p(x0, z0), p(x0, z1), p(x1, z1), col);
    }
}

// Where the ground's picture falls: fixed to the world, so that every piece of ground meets its neighbours.
void GroundQuad(MeshBuilder& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color colour) {
  auto uv = [](Vec3 p) { return engine::Vec2{p.x / kGroundTileMetres, p.z / kGroundTileMetres}; };
  const engine::Vec2 uvs[4] = {uv(a), uv(b), uv(c), uv(d)};
  mesh.Quad(a, b, c, d, Shade(colour, 1 / kGroundLevel), uvs);
}

void BuildGround(const TrackPath& path, Color ground, float groundY, MeshBuilder& mesh, Vec3& centre, Vec3& half) {
  Vec3 lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
  for (auto& s : path.samples) {
    lo = {std::min(lo.x, s.position.x), 0, std::min(lo.z, s.position.z)};
    hi = {std::max(hi.x, s.position.x), 0, std::max(hi.z, s.position.z)};
  }
  constexpr float kMargin = 700;
  lo = lo - Vec3{kMargin, 0, kMargin};
  hi = hi + Vec3{kMargin, 0, kMargin};
  constexpr int kTiles = 12;
  Dice d(7);
  for (int i = 0; i < kTiles; ++i)
    for (int j = 0; j < kTiles; ++j) {
      float x0 = engine::Lerp(lo.x, hi.x, float(i) / kTiles), x1 = engine::Lerp(lo.x, hi.x, float(i + 1) / kTiles);
      float z0 = engine::Lerp(lo.z, hi.z, float(j) / kTiles), z1 = engine::Lerp(lo.z, hi.z, float(j + 1) / kTiles);
      GroundQuad(mesh, {x0, groundY, z0}, {x0, groundY, z1}, {x1, groundY, z1}, {x1, groundY, z0},
                 Shade(ground, d.Range(0.94f, 1.04f)));
    }
  centre = (lo + hi) * 0.5f + Vec3{0, groundY - 1, 0};
  half = (hi - lo) * 0.5f + Vec3{0, 1, 0};
}

// A verge along the outside of both walls: a darker, mown strip and a lighter one beyond, a hair above the
// ground, so that the road sits in its landscape instead of on a flat colour. Only drawn.
void BuildVerges(const TrackPath& path, Color ground, float groundY, MeshBuilder& mesh) {
  constexpr float kLift = 0.05f;
  const float widths[2] = {2.5f, 4.0f};
  const Color colours[2] = {Shade(ground, 0.82f), Shade(ground, 1.08f)};
  const int n = static_cast<int>(path.samples.size());
  for (int k = 0; k < n; ++k) {
    const TrackSample& a = path.samples[k];
    const TrackSample& b = path.samples[(k + 1) % n];
    for (float side : {-1.f, 1.f}) {
      Vec3 ra = engine::Normalize(Vec3{a.right.x, 0, a.right.z}) * side;
      Vec3 rb = engine::Normalize(Vec3{b.right.x, 0, b.right.z}) * side;
      auto foot = [&](const TrackSample& s, Vec3 r, float out) {
        Vec3 p = s.position + r * (s.width / 2 + kEdgeToWall + kWallThickness + out);
        return Vec3{p.x, groundY + kLift, p.z};
      };
      float out = 0;
      for (int strip = 0; strip < 2; ++strip) {
        Vec3 a0 = foot(a, ra, out), b0 = foot(b, rb, out);
        Vec3 a1 = foot(a, ra, out + widths[strip]), b1 = foot(b, rb, out + widths[strip]);
        // Facing up whichever way round the loop runs.
        if (engine::Cross(b0 - a0, a1 - a0).y > 0)
          GroundQuad(mesh, a0, b0, b1, a1, colours[strip]);
        else
          GroundQuad(mesh, a1, b1, b0, a0, colours[strip]);
        out += widths[strip];
      }
    }
  }
}

// Keeps the clouds round the camera, as a sky does: they never come nearer or fall behind.
class FollowCameraLevel : public engine::Component {
 protected:
  void OnFrame() override {
    if (engine::Camera* camera = camera_.Get(engine())) {
      Vec3 eye = camera->object().Position();
      object().localPosition = {eye.x, object().localPosition.y, eye.z};
    }
  }

 private:
  DrawingCamera camera_;
};

// A ring of low-poly clouds high round the camera, near enough that the fog leaves them white: flattened
// blobs, a shade greyer underneath. Drawn unlit in one call.
std::shared_ptr<const engine::Mesh> CloudMesh(const TrackData& t, uint32_t seed) {
  MeshBuilder b;
  Dice d(seed);
  const float reach = std::clamp(t.fogStart + 0.2f * (t.fogEnd - t.fogStart), 150.f, 600.f);
  const Color white = Mix(t.skyHorizon, {1, 1, 1, 1}, 0.85f), under = Mix(t.skyHorizon, {1, 1, 1, 1}, 0.45f);
  constexpr int kClouds = 16;
  for (int i = 0; i < kClouds; ++i) {
    float around = (i + d.Range(0.1f, 0.9f)) * 2 * std::numbers::pi_v<float> / kClouds;
    float distance = reach * d.Range(0.85f, 1.0f);
    float height = distance * std::tan(d.Range(9, 24) * engine::kDegToRad);
    Vec3 centre{std::sin(around) * distance, height, std::cos(around) * distance};
    Vec3 along{std::cos(around), 0, -std::sin(around)};
    float size = reach * d.Range(0.05f, 0.1f);
    int blobs = 3 + d.Below(4);
    for (int k = 0; k < blobs; ++k) {
      Vec3 at = centre + along * (size * d.Range(-1.5f, 1.5f)) + Vec3{0, size * d.Range(-0.05f, 0.25f), 0};
      float r = size * d.Range(0.6f, 1.0f);
      Vec3 radii{r * 1.3f, r * 0.7f, r};
      // A dome with a flat base: grey at the base, white at the top.
      constexpr int kAround = 9, kUp = 3;
      auto point = [&](int i, int j) {
        float a = i * 2 * std::numbers::pi_v<float> / kAround, e = j * (std::numbers::pi_v<float> / 2) / kUp;
        Vec3 unit{std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
        return Vec3{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
      };
      auto shade = [&](Vec3 q) { return Mix(under, white, std::clamp(0.25f + q.y / radii.y, 0.f, 1.f)); };
      auto vertex = [&](Vec3 q) {
        b.mesh.positions.push_back(at + q);
        b.mesh.normals.push_back(engine::Normalize(q));
        b.mesh.colors.push_back(shade(q));
        return static_cast<uint32_t>(b.mesh.positions.size() - 1);
      };
      std::vector<uint32_t> ids;
      for (int j = 0; j <= kUp; ++j)
        for (int i = 0; i < kAround; ++i) ids.push_back(vertex(point(i, j)));
      auto id = [&](int i, int j) { return ids[j * kAround + (i % kAround)]; };
      // Seen from below and from the side: the base and the dome, wound outwards.
      uint32_t base = vertex({0, 0, 0});
      for (int i = 0; i < kAround; ++i) {
        b.mesh.indices.insert(b.mesh.indices.end(), {base, id(i + 1, 0), id(i, 0)});
        for (int j = 0; j < kUp; ++j)
          b.mesh.indices.insert(b.mesh.indices.end(),
                                {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      }
    }
  }
  return b.Finish();
}

}  // namespace

engine::Camera* DrawingCamera::Get(Engine& e) {
  engine::Camera* camera = camera_.Get();
  if (camera && camera->IsActiveAndEnabled()) return camera;
  if ((lookups_++ % 30) != 0) return nullptr;
  camera = nullptr;
  for (engine::Camera* c : e.FindComponents<engine::Camera>())
    if (c->IsActiveAndEnabled() && (!camera || c->depth > camera->depth)) camera = c;
  camera_ = camera;
  return camera;
}

kalo::GroundAt TrackGround::At(Vec3 p) const {
  kalo::GroundAt g;
  g.dust = dust;
  AcrossRoad a = FindAcrossRoad(path, p);
  if (!a.found) {
    g.loose = true;  // off the road altogether: on the ground
    return g;
  }
  const float off = std::fabs(a.lateral);
  g.loose = off > a.halfWidth + kKerbWidth;
  g.wallGap = a.halfWidth + kEdgeToWall - off;
  g.wallOut = a.right * (a.lateral < 0 ? -1.f : 1.f);
  if (g.wallGap < -kWallThickness) g.wallGap = 1e9f;  // beyond the wall: no wall to scrape from here
  return g;
}

int WaypointCount(const TrackData& track, const TrackPath& path) {
  return std::max(8, static_cast<int>(std::lround(path.length / track.waypointSpacing)));
}

void BuildTrack(Engine& e, const TrackData& t) {
  TrackPath path = SampleTrack(t);
  float lowest = 1e9f;
  for (auto& s : path.samples) lowest = std::min(lowest, s.position.y);
  const float groundY = lowest - kGroundDrop;

  // Sky, fog and sun.
  engine::Environment& env = e.environment();
  env.skyTop = t.skyTop;
  env.skyHorizon = t.skyHorizon;
  env.ground = t.ground;
  env.ambient = t.ambient;
  env.fogColor = t.fog;
  env.fogStart = t.fogStart;
  env.fogEnd = t.fogEnd;

  Object& world = e.CreateObject(kalo::names::kTrack);
  auto& groundInfo = world.AddComponent<TrackGround>();
  groundInfo.dust =
      t.theme == TrackTheme::Snow ? Color{0.95f, 0.97f, 1.0f, 1} : Mix(t.ground, {0.85f, 0.8f, 0.7f, 1}, 0.55f);
  Palette pal = PaletteFor(t.theme, t.ground);
  MeshBuilder road, walls, barrier, ground, scenery, glow;
  BuildRoad(path, pal, t.wallHeight, groundY, road, walls, barrier);
  BuildStartLine(path, road);
  // What cars drive on: the road so far. The dashes on top are only seen.
  std::shared_ptr<const engine::Mesh> surface = CollisionCopy(road.mesh);
  BuildCentreDashes(path, pal, road);
  Vec3 groundCentre, groundHalf;
  BuildGround(path, t.ground, groundY, ground, groundCentre, groundHalf);
  BuildVerges(path, t.ground, groundY, ground);
  const bool lowPreset = kalo::PlayerSettings::Load(e).quality == 0;
  SceneryOut out{scenery, glow, {}, {}, !lowPreset};
  BuildScenery(t, path, groundY, out);
  float el = t.sunElevation * engine::kDegToRad, az = t.sunAzimuth * engine::kDegToRad;
  Vec3 towardsSun{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)};
  // The shadows walls and scenery cast on the road and the walls, for the presets that do not draw them
  // (nothing to bake when nobody looks).
  if (e.drawsFrames()) BakeSunlight({&road.mesh, &walls.mesh}, {&walls.mesh, &scenery.mesh}, towardsSun);
  scenery.Append(out.small.mesh);

  std::shared_ptr<const engine::Mesh> roadMesh = road.Finish();
  engine::Material asphalt;
  asphalt.texture = "Track/Road";
  AddCells(e, world, "Road", *roadMesh, kCellSize, asphalt).AddComponent<engine::MeshCollider>().mesh = surface;
  Object& wallObject = AddCells(e, world, "Walls", walls.mesh, kCellSize);
  auto& wallCollider = wallObject.AddComponent<engine::MeshCollider>();
  wallCollider.mesh = CollisionCopy(barrier.mesh);
  wallCollider.friction = kWallFriction;
  engine::Material grass;
  grass.texture = "Track/Ground";
  Object& groundObject = AddCells(e, world, "Ground", ground.mesh, kGroundCellSize, grass);
  auto& groundCollider = groundObject.AddComponent<engine::BoxCollider>();
  groundCollider.center = groundCentre;
  groundCollider.size = groundHalf * 2.f;
  if (!scenery.mesh.indices.empty()) AddCells(e, world, "Scenery", scenery.mesh, kCellSize);
  if (!glow.mesh.indices.empty()) {
    engine::Material m;
    m.unlit = true;
    AddCells(e, world, "Scenery Lights", glow.mesh, kCellSize, m);
  }
  if (!out.water.mesh.indices.empty()) {
    engine::Material m;
    m.color = {1, 1, 1, 0.85f};
    // On the low preset the water is one opaque layer: what lies under it is not drawn over twice.
    m.transparent = kalo::PlayerSettings::Load(e).quality != 0;
    m.shininess = 0.8f;
    AddMesh(e, world, "Water", engine::DrawOnly(*out.water.Finish()), m);
  }

  // Clouds, but not at night, nor on the low preset, whose sky is a single draw.
  if (t.theme != TrackTheme::Night && !lowPreset) {
    Object& clouds = e.CreateObject("Clouds", &world);
    clouds.localPosition = {0, path.samples.empty() ? 0 : path.samples[0].position.y, 0};
    auto& r = clouds.AddComponent<engine::MeshRenderer>();
    r.mesh = engine::DrawOnly(*CloudMesh(t, 99));
    r.material.unlit = true;
    r.castShadows = false;
    r.receiveShadows = false;
    clouds.AddComponent<FollowCameraLevel>();
  }

  Object& sun = e.CreateObject("Sun");
  sun.localRotation = Quat::LookRotation(-towardsSun);
  auto& light = sun.AddComponent<engine::Light>();
  light.color = t.sunColor;
  light.intensity = 1;

  // Waypoints: evenly along the loop from the start line, each a trigger across the whole road.
  Object& container = e.CreateObject(kalo::names::kWaypointsContainer);
  const int count = WaypointCount(t, path);
  Vec3 firstWaypoint{};
  for (int k = 0; k < count; ++k) {
    TrackSample s = SampleAt(path, path.startDistance + path.length * k / count);
    Object& w = e.CreateObject(kalo::names::WaypointName(k), &container);
    w.SetTag(kalo::names::kWaypointTag);
    w.localPosition = s.position;
    w.localRotation = Quat::LookRotation(s.forward, s.up);
    auto& volume = w.AddComponent<engine::TriggerVolume>();
    volume.center = {0, kWaypointHeight / 2 - 1, 0};
    volume.size = {s.width + 2 * kEdgeToWall, kWaypointHeight, kWaypointDepth};
    if (k == 0) firstWaypoint = s.position;
  }

  // The start grid: two staggered columns behind the start line, every slot facing waypoint 0.
  Object& grid = e.CreateObject(kalo::names::kStartPositions);
  for (int i = 0; i < t.startSlots; ++i) {
    int column = i % 2;
    TrackSample s = SampleAt(path, path.startDistance - GridDistance(i));
    float lateral = (column == 0 ? -1.f : 1.f) * s.width / 4;
    Object& slot = e.CreateObject("StartPosition " + std::to_string(i), &grid);
    slot.localPosition = s.position + s.right * lateral + s.up * kSlotLift;
    slot.localRotation = Quat::LookRotation(firstWaypoint - slot.localPosition);
  }

  groundInfo.path = std::move(path);
  // Last, so that everything the race looks up already stands when it arrives.
  AddRaceLoader(e.CreateObject(kalo::names::kRaceLoader));
}

namespace {

// Stands in a track scene whose file could not be read: hands over to the first scene on its first frame.
class ReturnToFirstScene : public engine::Component {
 protected:
  void OnStart() override { engine().LoadScene(0); }
};

}  // namespace

bool BuildTrackScene(Engine& e, std::string_view fileName, std::string_view text) {
  TrackParseResult parsed = ParseTrack(fileName, text);
  if (!parsed.ok()) {
    e.log().Error(parsed.error);
    e.CreateObject("Broken Track").AddComponent<ReturnToFirstScene>();
    return false;
  }
  BuildTrack(e, *parsed.track);
  return true;
}

const EmbeddedTrackFile* FindTrackFile(int trackNumber) {
  std::string name = "track" + std::to_string(trackNumber) + ".txt";
  for (const auto& f : EmbeddedTrackFiles())
    if (f.name == name) return &f;
  return nullptr;
}

void RegisterTrackScenes(Engine& e) {
  for (int n = 0;; ++n) {
    const EmbeddedTrackFile* file = FindTrackFile(n);
    if (!file) break;
    e.RegisterScene(kalo::names::TrackSceneName(n),
                    [file](Engine& engine) { BuildTrackScene(engine, file->name, file->text); });
  }
}

}  // namespace content
