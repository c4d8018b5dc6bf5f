// Physics on Bullet: one world per engine (emptied with each scene), rigid bodies, colliders and trigger volumes.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/engine.h"

namespace engine {

struct PhysicsWorldSettings {
  Vec3 gravity{0, -9.81f, 0};  ///< metres per second squared
  /// Bodies that fall below this height are put back by whoever listens (see RigidBody::onFellOut).
  float killHeight = -200;  ///< metres
};

/// The Bullet world behind the engine's physics-step phase. Install once per engine with Install().
class PhysicsWorld : public PhysicsSystem {
 public:
  static PhysicsWorld& Install(Engine& engine, PhysicsWorldSettings settings = {});
  /// The world installed on this engine, or null.
  static PhysicsWorld* Of(Engine& engine);

  explicit PhysicsWorld(Engine& engine, PhysicsWorldSettings settings);
  ~PhysicsWorld() override;
  void Step(float stepSeconds) override;

  struct RayHit {
    Object* object = nullptr;
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
  };
  /// Closest solid (non-trigger) hit along the segment, if any; `ignore` skips one object's bodies.
  bool Raycast(Vec3 from, Vec3 to, RayHit& hit, const Object* ignore = nullptr) const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Collision shape of an object. Static when the object has no RigidBody.
class Collider : public Component {
 public:
  bool isTrigger = false;
  float friction = 0.8f;
  float restitution = 0.1f;
};

class BoxCollider : public Collider {
 public:
  Vec3 center{};
  Vec3 size{1, 1, 1};  ///< metres
};

/// Convex hull of a mesh's points (cars' bodies).
class ConvexHullCollider : public Collider {
 public:
  std::shared_ptr<const Mesh> mesh;
};

/// Static triangle mesh (track geometry, walls, ground). Never on a moving body.
class MeshCollider : public Collider {
 public:
  std::shared_ptr<const Mesh> mesh;
};

/// A trigger volume: reports "entered" once per entry, to the components of the entering body's object,
/// passing the volume's object.
class TriggerVolume : public BoxCollider {
 public:
  TriggerVolume() { isTrigger = true; }
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

/// A dynamic body made from the colliders on its object and its children.
class RigidBody : public Component {
 public:
  float mass = 1;  ///< kilograms
  float linearDamping = 0.05f;
  float angularDamping = 0.1f;
  Vec3 centerOfMassOffset{};  ///< metres, in the object's space
  bool isKinematic = false;

  Vec3 velocity() const;  ///< metres per second, world
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;  ///< radians per second, world
  void SetAngularVelocity(Vec3 w);
  /// Force along a world direction.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// Force along the body's own axes (x right, y up, z forward).
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  /// Moves the body at once (resets, spawning); keeps or clears its motion.
  void Teleport(Vec3 position, Quat rotation, bool keepVelocity = false);
};

}  // namespace engine
