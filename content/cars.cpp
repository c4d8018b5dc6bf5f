#include "content/cars.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "content/mesh_builder.h"
#include "data/object_names.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "race/speed_effects.h"

namespace content {

using engine::Engine;
using engine::Object;

namespace {

constexpr Color kGlass{0.12f, 0.16f, 0.24f, 1};
constexpr Color kTyre{0.07f, 0.07f, 0.08f, 1};
constexpr Color kRim{0.7f, 0.72f, 0.75f, 1};
constexpr Color kDark{0.1f, 0.1f, 0.11f, 1};
constexpr Color kHeadlight{1.0f, 0.97f, 0.85f, 1};
constexpr Color kTaillight{0.95f, 0.08f, 0.05f, 1};

struct Section {
  float z, bottom, top, half;  // a cross-section of the hull
};

// The hull as a loft of cross-sections from tail to nose, each pair of them one hexahedron.
void Hull(MeshBuilder& b, const CarLook& c, std::vector<Section>& sections) {
  const float L = c.length / 2, W = c.width / 2, y0 = c.clearance, H = c.bodyHeight;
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
        Vec3 p0{x0, a.top + 0.012f, a.z}, p1{x1, a.top + 0.012f, a.z}, p2{x1, f.top + 0.012f, f.z},
            p3{x0, f.top + 0.012f, f.z};
        b.QuadFacingAway(p0, p1, p2, p3, {0, 0, (a.z + f.z) / 2}, c.stripe);
      }
    }
  }
  // A dark sill and bumpers make the car sit.
  b.Box({0, y0 + 0.07f, 0}, {W * 1.005f, 0.07f, L * 0.8f}, c.trim);
  b.Box({0, y0 + 0.16f, L - 0.03f}, {W * 0.86f, 0.1f, 0.06f}, c.trim);
  b.Box({0, y0 + 0.2f, -L + 0.03f}, {W * 0.88f, 0.1f, 0.06f}, c.trim);
}

float TopAt(const std::vector<Section>& s, float z) {
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (z >= s[i].z && z <= s[i + 1].z)
      return s[i].top + (s[i + 1].top - s[i].top) * (z - s[i].z) / (s[i + 1].z - s[i].z);
  return s.back().top;
}

void Cabin(MeshBuilder& b, const CarLook& c, const std::vector<Section>& s) {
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
    for (float x : {-W * 0.45f, W * 0.45f}) b.Prism({x, belt, z0 + 0.3f}, 0.14f, 0.1f, c.cabinHeight * 0.9f, 6, c.trim);
    b.Box({0, belt + 0.02f, (z0 + z1) / 2}, {W * 0.75f, 0.03f, (z1 - z0) / 2 * 0.8f}, kDark);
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
  // The roof in the paint, a little inside the glass.
  float rz0 = z0 + c.rakeRear + 0.05f, rz1 = z1 - c.rakeFront - 0.05f;
  if (rz1 > rz0 + 0.1f)
    b.Box({0, belt + c.cabinHeight + 0.025f, (rz0 + rz1) / 2}, {W * 0.7f, 0.03f, (rz1 - rz0) / 2}, c.paint);
  // Pillars between the windows.
  b.Box({0, belt + c.cabinHeight * 0.5f, (z0 + z1) / 2 + (c.rakeRear - c.rakeFront) / 4},
        {W * 0.82f, c.cabinHeight * 0.45f, 0.05f}, c.paint);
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
      float z = -L + chord * 0.5f + 0.05f;
      for (float x : {-W * 0.45f, W * 0.45f}) b.Box({x, tail + h / 2, z}, {0.04f, h / 2, 0.08f}, kDark);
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

std::vector<Vec3> Exhausts(const CarLook& c) {
  const float L = c.length / 2;
  float y = c.clearance + 0.16f;
  if (c.wing == Wing::High || c.wing == Wing::Huge)
    return {{-0.32f, y, -L}, {-0.14f, y, -L}, {0.14f, y, -L}, {0.32f, y, -L}};
  return {{-c.width * 0.3f, y, -L}, {c.width * 0.3f, y, -L}};
}

void Lamps(MeshBuilder& glow, const CarLook& c, const std::vector<Section>& s) {
  const float L = c.length / 2, W = c.width / 2;
  float nose = s.back().top, tail = s.front().top;
  for (float side : {-1.f, 1.f}) {
    glow.Box({side * W * 0.62f, nose - 0.08f, L - 0.01f}, {W * 0.2f, 0.05f, 0.03f}, kHeadlight);
    glow.Box({side * W * 0.66f, tail - 0.1f, -L + 0.01f}, {W * 0.2f, 0.05f, 0.03f}, kTaillight);
  }
}

std::shared_ptr<const engine::Mesh> WheelMesh(const CarLook& c) {
  MeshBuilder b;
  b.CylinderX({}, c.wheelRadius, c.wheelWidth / 2, 12, kTyre, kTyre);
  b.CylinderX({}, c.wheelRadius * 0.62f, c.wheelWidth / 2 + 0.01f, 8, kRim, kRim);
  return b.Finish();
}

// One exhaust's flame, from the origin backwards (-z), so that stretching it along z lengthens it.
std::shared_ptr<const engine::Mesh> FlameMesh() {
  MeshBuilder b;
  b.transform = engine::Mat4::TRS({}, Quat::AxisAngle({1, 0, 0}, -std::numbers::pi_v<float> / 2), {1, 1, 1});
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
    if (Object* wheels = object().FindChild("Display Wheels")) wheels->SetActive(!onCar);
  }
};

}  // namespace

namespace {

// A model's meshes, shared by every car of that model while any of them lives: built once, uploaded once,
// drawn with one instanced call for the whole field.
struct CarMeshes {
  std::shared_ptr<const engine::Mesh> hull, glow, wheel, flame;
};

CarMeshes MeshesOf(int id) {
  struct Kept {
    std::weak_ptr<const engine::Mesh> hull, glow, wheel, flame;
  };
  static std::map<int, Kept> kept;
  Kept& k = kept[id];
  CarMeshes m{k.hull.lock(), k.glow.lock(), k.wheel.lock(), k.flame.lock()};
  if (m.hull && m.glow && m.wheel && m.flame) return m;
  const CarLook& c = kalo::CarSpecOf(id).look;
  MeshBuilder hull, glow;
  std::vector<Section> sections;
  Hull(hull, c, sections);
  Cabin(hull, c, sections);
  Wings(hull, c, sections);
  for (Vec3 p : Exhausts(c)) hull.Box(p + Vec3{0, 0, 0.04f}, {0.055f, 0.055f, 0.08f}, kRim);
  Lamps(glow, c, sections);
  m = {hull.Finish(), glow.Finish(), WheelMesh(c), FlameMesh()};
  k = {m.hull, m.glow, m.wheel, m.flame};
  return m;
}

}  // namespace

Object& BuildCar(Engine& e, int id) {
  CarMeshes meshes = MeshesOf(id);
  engine::CarBuildSettings s = kalo::KitBuildFor(kalo::CarSpecOf(id));
  s.bodyMesh = meshes.hull;
  s.bodyMaterial.shininess = 0.7f;
  s.wheelMesh = meshes.wheel;
  s.wheelMaterial = engine::Material{};
  Object& car = engine::BuildCarObject(e, s);

  Object& body = *car.FindChild("Body");
  Object& lamps = e.CreateObject("Lamps", &body);
  auto& lampRenderer = lamps.AddComponent<engine::MeshRenderer>();
  lampRenderer.mesh = meshes.glow;
  lampRenderer.material.unlit = true;
  lampRenderer.castShadows = false;
  Object& shown = e.CreateObject("Display Wheels", &body);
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

Object& BuildTarget(Engine& e, bool player) {
  Object& marker = e.CreateObject(player ? "BlueTarget" : "RedTarget");
  MeshBuilder b;
  Color c = player ? Color{0.15f, 0.55f, 1.0f, 1} : Color{1.0f, 0.2f, 0.12f, 1};
  float size = player ? 0.45f : 0.32f;
  float height = player ? 2.6f : 2.3f;
  // A diamond pointing down at the car, with a flat collar so it reads from every side.
  b.transform = engine::Mat4::TRS({0, height, 0}, Quat::AxisAngle({1, 0, 0}, std::numbers::pi_v<float>), {1, 1, 1});
  b.Prism({}, size, 0, size * 1.6f, 4, c);
  b.transform = engine::Mat4{};
  b.Prism({0, height, 0}, size, 0, size * 0.7f, 4, Shade(c, 1.3f));
  auto& r = marker.AddComponent<engine::MeshRenderer>();
  r.mesh = b.Finish();
  r.material.unlit = true;
  r.castShadows = false;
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
