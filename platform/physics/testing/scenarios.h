// Small scenes for the physics and vehicle tests and benchmarks: flat ground, a closed test loop with
// walls and waypoint triggers, a test car, a pose hash, and running the engine for a while.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace engine::testing {

constexpr float kFrame = 1.0f / 60.0f;

/// Runs whole frames of kFrame for about this much game time.
inline void RunSeconds(Engine& e, float seconds) {
  int frames = static_cast<int>(std::lround(seconds / kFrame));
  for (int i = 0; i < frames; ++i) e.Tick(kFrame);
}

/// A static square of two triangles on the plane y = 0, halfSize metres each way.
inline Object& AddFlatGround(Engine& e, float halfSize = 3000) {
  Object& g = e.CreateObject("Ground");
  auto mesh = std::make_shared<Mesh>();
  float h = halfSize;
  mesh->positions = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
  mesh->indices = {0, 2, 1, 0, 3, 2};
  mesh->ComputeNormals();
  mesh->ComputeBounds();
  auto& mc = g.AddComponent<MeshCollider>();
  mc.mesh = mesh;
  mc.friction = 0.9f;
  return g;
}

/// A flat rounded rectangle: two straights along z joined by half circles, driven anticlockwise seen
/// from above (left turns), with walls on both edges and waypoint triggers spread along it.
struct LoopTrackSettings {
  float straight = 60;       ///< metres, each straight
  float radius = 25;         ///< metres, centre line of the bends
  float width = 12;          ///< metres, wall to wall
  float wallHeight = 1.2f;   ///< metres
  float segmentLength = 3;   ///< metres between cross-sections
  int lateralDivisions = 1;  ///< road strips across
  int waypoints = 8;
  Vec3 triggerSize{0, 5, 2};  ///< x 0: the road width plus a metre each side
};

inline float LoopLength(const LoopTrackSettings& s) {
  return 2 * s.straight + 2 * std::numbers::pi_v<float> * s.radius;
}

/// Centre-line point and heading at distance d along the loop (0: the middle of the right straight).
inline void LoopPose(const LoopTrackSettings& s, float d, Vec3& point, Vec3& heading) {
  float L = s.straight, R = s.radius, arc = std::numbers::pi_v<float> * R;
  float total = LoopLength(s);
  d = std::fmod(std::fmod(d, total) + total, total);
  // Start in the middle of the right straight (x = +R), heading +z.
  d += L / 2;
  if (d >= total) d -= total;
  if (d < L) {
    point = {R, 0, -L / 2 + d};
    heading = {0, 0, 1};
  } else if (d < L + arc) {
    float a = (d - L) / R;
    point = {R * std::cos(a), 0, L / 2 + R * std::sin(a)};
    heading = {-std::sin(a), 0, std::cos(a)};
  } else if (d < 2 * L + arc) {
    point = {-R, 0, L / 2 - (d - L - arc)};
    heading = {0, 0, -1};
  } else {
    float a = std::numbers::pi_v<float> + (d - 2 * L - arc) / R;
    point = {R * std::cos(a), 0, -L / 2 + R * std::sin(a)};
    heading = {-std::sin(a), 0, std::cos(a)};
  }
}

/// The loop's road and walls as one mesh (about segments × (2 × lateralDivisions + 4) triangles).
inline std::shared_ptr<Mesh> MakeLoopMesh(const LoopTrackSettings& s) {
  auto mesh = std::make_shared<Mesh>();
  int segments = std::max(8, static_cast<int>(std::ceil(LoopLength(s) / s.segmentLength)));
  int lat = std::max(1, s.lateralDivisions);
  int ring = lat + 1 + 4;  // road vertices, then wall bottom/top on each side
  for (int i = 0; i < segments; ++i) {
    Vec3 p, h;
    LoopPose(s, LoopLength(s) * i / segments, p, h);
    Vec3 right{h.z, 0, -h.x};
    for (int j = 0; j <= lat; ++j) mesh->positions.push_back(p + right * (-s.width / 2 + s.width * j / lat));
    for (int side = -1; side <= 1; side += 2) {
      Vec3 base = p + right * (side * s.width / 2);
      mesh->positions.push_back(base);
      mesh->positions.push_back(base + Vec3{0, s.wallHeight, 0});
    }
  }
  for (int i = 0; i < segments; ++i) {
    uint32_t a = i * ring, b = ((i + 1) % segments) * ring;
    for (int j = 0; j < lat; ++j)
      mesh->indices.insert(mesh->indices.end(), {a + j, b + j, a + j + 1, a + j + 1, b + j, b + j + 1});
    for (int w = 0; w < 2; ++w) {
      uint32_t o = lat + 1 + w * 2;
      mesh->indices.insert(mesh->indices.end(), {a + o, a + o + 1, b + o, b + o, a + o + 1, b + o + 1});
    }
  }
  mesh->ComputeNormals();
  mesh->ComputeBounds();
  return mesh;
}

/// The loop track's path object, for a computer driver's pathContainer.
inline constexpr const char* kLoopPathName = "Loop Path";

/// Builds "Track" (mesh collider) and kLoopPathName with "Waypoint 0".. children, each tagged
/// "waypoint" with a trigger volume across the road. Returns the container.
inline Object& BuildLoopTrack(Engine& e, const LoopTrackSettings& s = {}) {
  Engine::BuildScope scope(e);
  Object& track = e.CreateObject("Track");
  auto& mc = track.AddComponent<MeshCollider>();
  mc.mesh = MakeLoopMesh(s);
  mc.friction = 0.9f;
  Object& container = e.CreateObject(kLoopPathName);
  for (int k = 0; k < s.waypoints; ++k) {
    Vec3 p, h;
    LoopPose(s, LoopLength(s) * k / s.waypoints, p, h);
    Object& w = e.CreateObject("Waypoint " + std::to_string(k), &container);
    w.SetTag("waypoint");
    w.localPosition = p + Vec3{0, 1.5f, 0};
    w.localRotation = Quat::LookRotation(h);
    auto& t = w.AddComponent<TriggerVolume>();
    t.size = {s.triggerSize.x > 0 ? s.triggerSize.x : s.width + 2, s.triggerSize.y, s.triggerSize.z};
  }
  return container;
}

/// km/h to the kit's m/s.
constexpr float Kmh(float kmh) { return kmh / 3.6f; }

/// The settings a computer-driven test car gets: a top speed (km/h) and pull (m/s²), firm brakes, a
/// middling lock that shrinks with speed, front-wheel drive.
inline CarBuildSettings ComputerCar(float topSpeedKmh, float driveAcceleration) {
  CarBuildSettings s;
  s.controller.topSpeed = Kmh(topSpeedKmh);
  s.controller.driveAcceleration = driveAcceleration;
  s.controller.brakeDeceleration = 8.5f;
  s.controller.steerLock = 27.6f * kDegToRad;
  s.controller.speedSensitiveSteering = true;
  s.controller.drivenWheels = DrivenWheels::Front;
  return s;
}

/// A computer driver on a car, following the loop track.
inline ComputerDriver& AddLoopDriver(Object& car) {
  auto& d = car.AddComponent<ComputerDriver>();
  d.pathContainer = kLoopPathName;
  return d;
}

/// A plain test car (the builder's defaults plus these values), standing at position facing along rotation.
inline Object& BuildTestCar(Engine& e, Vec3 position, Quat rotation, CarBuildSettings settings = {}) {
  Object& car = BuildCarObject(e, settings);
  car.localPosition = position;
  car.localRotation = rotation;
  return car;
}

/// FNV-1a over the exact bits of every rigid body's object position and rotation, in hierarchy order.
inline uint64_t HashBodyPoses(Engine& e) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (i * 8)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (auto* b : e.FindComponents<RigidBody>()) {
    Object& o = b->object();
    mix(o.localPosition.x), mix(o.localPosition.y), mix(o.localPosition.z);
    mix(o.localRotation.x), mix(o.localRotation.y), mix(o.localRotation.z), mix(o.localRotation.w);
  }
  return h;
}

}  // namespace engine::testing
