/*
 * Assembles a drivable car and gives its body a visual lean. BuildCarObject repairs unusable
 * settings, then puts the rigid body, collider and CarController on a root object, with the body
 * and four wheels as children. The wheels get a generated mesh when the settings bring none.
 * BodyLean later turns just the body child from the rigid body's change of velocity, so the lean
 * does not touch the physics.
 */
#include <algorithm>
#include <cmath>

#include "platform/physics/vehicle.h"

namespace engine {

// The wheel is centred on the origin with its axle along x. It has 4n + 6 vertices and 4n
// triangles for n segments: 30 and 24 at the minimum of 6.
std::shared_ptr<Mesh> MakeWheelMesh(float radius, float width, int segments) {
  auto mesh = std::make_shared<Mesh>();
  segments = std::max(segments, 6);
  float hw = width * 0.5f;
  // Tread (own vertices for sharp edges), then the two caps around a centre vertex each.
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * std::numbers::pi_v<float> * i / segments;
    Vec3 n{0, std::cos(a), std::sin(a)};
    mesh->positions.push_back({-hw, n.y * radius, n.z * radius});
    mesh->positions.push_back({hw, n.y * radius, n.z * radius});
    mesh->normals.push_back(n);
    mesh->normals.push_back(n);
  }
  for (int i = 0; i < segments; ++i) {
    // Two vertices were added per step, so segment 3 uses 6, 7, 8 and 9. The ring's first pair is
    // repeated at its end, so the last segment needs no wrap-around.
    uint32_t a = i * 2, b = a + 1, c = a + 2, d = a + 3;
    mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
  }
  for (int side = 0; side < 2; ++side) {
    float x = side ? hw : -hw;
    Vec3 n{side ? 1.0f : -1.0f, 0, 0};
    uint32_t center = static_cast<uint32_t>(mesh->positions.size());
    mesh->positions.push_back({x, 0, 0});
    mesh->normals.push_back(n);
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * std::numbers::pi_v<float> * i / segments;
      mesh->positions.push_back({x, std::cos(a) * radius, std::sin(a) * radius});
      mesh->normals.push_back(n);
    }
    for (int i = 0; i < segments; ++i) {
      uint32_t p = center + 1 + i, q = p + 1;
      // The caps face opposite ways, so the corner order is swapped for the one at -x.
      if (side)
        mesh->indices.insert(mesh->indices.end(), {center, p, q});
      else
        mesh->indices.insert(mesh->indices.end(), {center, q, p});
    }
  }
  mesh->ComputeBounds();
  return mesh;
}

Object& BuildCarObject(Engine& engine, const CarBuildSettings& in, Object* parent) {
  CarBuildSettings s = in;
  CarBuildSettings defaults;
  // Written as a negation so that NaN is replaced as well, which mass <= 0 would let through.
  if (!(s.mass > 0)) {
    engine.log().Error("Car " + s.name + " has mass " + std::to_string(s.mass) + "; using " +
                       std::to_string(defaults.mass));
    s.mass = defaults.mass;
  }
  if (!(s.size.x > 0 && s.size.y > 0 && s.size.z > 0)) {
    engine.log().Error("Car " + s.name + " has a collision box without volume; using the default box");
    s.size = defaults.size;
    // The centre belongs to the size, so both are replaced together.
    s.boxCenter = defaults.boxCenter;
  }
  // Set before the wheel mesh is made from this radius; the controller's own check runs only at
  // the end of the build.
  if (!(s.controller.wheelRadius > 0)) s.controller.wheelRadius = defaults.controller.wheelRadius;
  if (!(s.controller.suspensionRestLength > 0))
    s.controller.suspensionRestLength = defaults.controller.suspensionRestLength;

  Engine::BuildScope scope(engine);
  Object& root = engine.CreateObject(s.name, parent);
  auto& body = root.AddComponent<RigidBody>();
  body.mass = s.mass;
  body.centerOfMassOffset = s.centerOfMass;
  body.linearDamping = 0;  // the engine's pull fading at top speed stands in for air drag
  body.angularDamping = 0.2f;
  // Fewer than four points cannot enclose a volume, so such a mesh falls back to the box.
  if (s.hullFromBodyMesh && s.bodyMesh && s.bodyMesh->positions.size() >= 4) {
    auto& hull = root.AddComponent<ConvexHullCollider>();
    hull.mesh = s.bodyMesh;
    hull.friction = 0.3f;
    hull.restitution = 0.05f;
  } else {
    auto& box = root.AddComponent<BoxCollider>();
    box.size = s.size;
    box.center = s.boxCenter;
    box.friction = 0.3f;  // sliding along walls rather than catching on them
    box.restitution = 0.05f;
  }
  auto& car = root.AddComponent<CarController>();
  car.settings = s.controller;

  Object& bodyObject = engine.CreateObject(CarController::kBodyName, &root);
  if (s.bodyMesh) {
    auto& r = bodyObject.AddComponent<MeshRenderer>();
    r.mesh = s.bodyMesh;
    r.material = s.bodyMaterial;
  }
  bodyObject.AddComponent<BodyLean>();
  car.bodyObject = Weak<Object>(&bodyObject);

  std::shared_ptr<const Mesh> wheelMesh =
      s.wheelMesh ? s.wheelMesh : MakeWheelMesh(s.controller.wheelRadius, s.wheelWidth);
  for (int i = 0; i < 4; ++i) {
    // CarController finds the wheels by these names and takes 0 and 1 as the front axle, 2 and 3
    // as the rear. The positions must keep that order and give the wheel's centre with the
    // suspension fully extended.
    Object& wheel = engine.CreateObject(CarController::kWheelNames[i], &root);
    wheel.localPosition = s.wheelPositions[i];
    auto& r = wheel.AddComponent<MeshRenderer>();
    r.mesh = wheelMesh;
    r.material = s.wheelMaterial;
  }
  // Needs car.settings filled in above, since the curves are computed from them.
  car.RebuildTorqueCurves();
  return root;
}

// ---- body lean ----

void BodyLean::OnStart() {
  // Kept as the rest pose that the lean is added to.
  base_ = object().localRotation;
  for (Object* o = object().parent(); o; o = o->parent())
    if (auto* b = o->GetComponent<RigidBody>()) {
      body_ = Weak<RigidBody>(b);
      break;
    }
}

void BodyLean::OnLateFrame() {
  if (!engine().drawsFrames()) return;  // only for the picture
  RigidBody* b = body_.Get();
  if (!b || !object().IsDescendantOf(b->object())) return;
  float dt = engine().clock().gameDelta;
  Vec3 v = b->velocity();
  // The first frame with time in it just stores the velocity; without that, a car already moving
  // would seem to have sped up from zero. A paused frame also ends here, before the division by
  // dt.
  if (!primed_ || dt <= 0) {
    primed_ = dt > 0 || primed_;
    lastVelocity_ = v;
    return;
  }
  Vec3 accel = (v - lastVelocity_) / dt;
  lastVelocity_ = v;
  Object& car = b->object();
  float side = Dot(accel, car.Right());
  float along = Dot(accel, car.Forward());
  float targetRoll = Clamp(side * rollPerAcceleration, -maxDegrees, maxDegrees);
  float targetPitch = Clamp(-along * pitchPerAcceleration, -maxDegrees, maxDegrees);
  // A frame of 0.02 s closes 12% of the gap to the target. The cap at 1 prevents overshoot on
  // frames longer than a sixth of a second.
  float k = std::min(1.0f, dt * 6);
  roll_ += (targetRoll - roll_) * k;
  pitch_ += (targetPitch - pitch_) * k;
  // Built from the rest pose again, so the lean does not add up from frame to frame.
  object().localRotation = Quat::Euler(pitch_, 0, roll_) * base_;
}

}  // namespace engine
